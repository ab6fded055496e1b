// Fuzzes the reading of a recipe file: the input is the file. It is refused
// (RecipeError, naming a problem of the file itself), or read into options
// within the recipe's ranges, which write a recipe that reads back to the
// same text again; nothing else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job/recipe.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace emblemix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<Recipe> recipe;
  try {
    recipe = ReadRecipe(text);
  } catch (const RecipeError& e) {
    FUZZ_CHECK(e.problem() != RecipeProblem::NotTheSource &&
               e.problem() != RecipeProblem::NotTheFont);
    FUZZ_CHECK(e.problem() != RecipeProblem::TooLarge || size > kRecipeFileLimit);
    return 0;
  }
  const ConversionOptions& options = recipe->options;
  FUZZ_CHECK(options.caption.has_value() == recipe->captionFont.has_value());
  FUZZ_CHECK(recipe->source.sha256.size() == 64);
  for (const TouchedDot& dot : options.touched) {
    FUZZ_CHECK(dot.x >= 0 && dot.x < kLogoSide && dot.y >= 0 && dot.y < kLogoSide);
  }
  // Whatever was read can be written (WriteRecipe raises for options out of
  // range), and what is written reads back as itself.
  const std::string fontName = recipe->captionFont ? recipe->captionFont->name : "";
  const std::string written = WriteRecipe(options, recipe->source.name, std::span(data, size),
                                          fontName, std::span(data, size));
  const Recipe again = ReadRecipe(written);
  FUZZ_CHECK(again.source.name == recipe->source.name);
  FUZZ_CHECK(again.options.touched.size() <= options.touched.size());
  FUZZ_CHECK(WriteRecipe(again.options, again.source.name, std::span(data, size), fontName,
                         std::span(data, size)) == written);
  return 0;
}
