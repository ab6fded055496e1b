// Filling "%1"-style marks: a value is put in as it is, even when it holds
// a mark itself (a file named "50%2.bmp").
#include "base/fill_in.h"

#include <gtest/gtest.h>

namespace emblemix {
namespace {

TEST(FillIn, PutsEachValueInItsMarkOnce) {
  const struct {
    std::string text;
    std::initializer_list<std::string> values;
    std::string filled;
  } cases[] = {
      {"Сейчас в слоте %1", {"12"}, "Сейчас в слоте 12"},
      {"%1 x %2 точек", {"4000", "3000"}, "4000 x 3000 точек"},
      {"%2 before %1", {"a", "b"}, "b before a"},
      {"%1 was not found.", {"C:\\50%2 off\\%1.dat", "x"}, "C:\\50%2 off\\%1.dat was not found."},
      {"100% sure, %3 unfilled", {"a"}, "100% sure, %3 unfilled"},
      {"ends in %", {"a"}, "ends in %"},
  };
  for (const auto& c : cases) EXPECT_EQ(FillIn(c.text, c.values), c.filled) << c.text;
}

}  // namespace
}  // namespace emblemix
