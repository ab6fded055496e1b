// The one filling of "%1"-style marks.
#include "base/fill_in.h"

#include <vector>

namespace emblemix {

// Builds the result in one left-to-right pass and never rescans an inserted value, so a "%2"
// inside the first value stays plain text, and "%12" gives the first value followed by "2".
std::string FillIn(std::string text, std::initializer_list<std::string> values) {
  const std::vector<std::string> given(values);
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const std::size_t k = static_cast<std::size_t>(next - '1');
    if (text[i] == '%' && next >= '1' && next <= '9' && k < given.size()) {
      filled += given[k];
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace emblemix
