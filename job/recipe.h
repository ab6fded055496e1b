// The recipe of a converted logo: a small UTF-8 JSON file (NAME.emblemix.json,
// beside NAME.bmp) with every conversion option, the dots set by hand and
// the source picture's name and SHA-256, so that `convert --recipe` and the
// converters redo the same logo from the same picture, byte for byte, on
// every front end. Written with sorted keys and a 2-space indent; read back
// strictly: every key present and known, every value of its type and range
// (the ranges the CLI takes), nothing guessed. A caption's font is not in
// the file, only its name and SHA-256: the reader gives the font, and the
// recipe checks it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/file.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/text_logo.h"

namespace emblemix {

// The version a recipe names under "emblemix_recipe", the only one read.
inline constexpr int kRecipeVersion = 1;
// The most bytes a recipe file may have (a recipe with every dot of the
// logo touched stays far below).
inline constexpr std::uint64_t kRecipeFileLimit = 1ull << 20;
// What a recipe's name ends with: NAME.emblemix.json beside NAME.bmp.
inline constexpr char kRecipeSuffix[] = ".emblemix.json";

// The SHA-256 of `bytes`, and as 64 lowercase hex digits.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// The recipe's path for a logo saved at `bmpPath`: its extension (if any)
// replaced by kRecipeSuffix ("a/logo.bmp": "a/logo.emblemix.json").
std::string RecipePathFor(const std::string& bmpPath);

// Why a recipe is refused. key() names what it concerns, as the file writes
// it ("gamma", "caption.size", "touched[3]"); the front ends word it.
enum class RecipeProblem {
  TooLarge,      // the file is longer than kRecipeFileLimit
  NotJson,       // not a UTF-8 JSON object, or a key twice in one object (key: that key)
  UnknownKey,    // a key the recipe does not know
  MissingKey,    // a key the recipe must have
  WrongType,     // a value of another type (2.0 where a whole number is due)
  OutOfRange,    // a number outside its range
  UnknownValue,  // a name outside its list (placement, dither, mirror, version)
  Excluded,      // a threshold with a dither: they exclude each other
  NotTheSource,  // the picture's SHA-256 is not source.sha256 (key: the source's name)
  NotTheFont,    // the font's SHA-256 is not caption.font.sha256 (key: the font's name)
};

class RecipeError : public std::runtime_error {
 public:
  RecipeError(RecipeProblem problem, std::string key);
  RecipeProblem problem() const noexcept { return problem_; }
  const std::string& key() const noexcept { return key_; }

 private:
  RecipeProblem problem_;
  std::string key_;
};

// A file a recipe names: its name (no folder) and SHA-256 (64 lowercase hex).
struct RecipeFile {
  std::string name;
  std::string sha256;

  bool operator==(const RecipeFile&) const = default;
};

// A recipe as read. options.caption's font is none: RecipeOptions gives it.
struct Recipe {
  RecipeFile source;
  ConversionOptions options;
  std::optional<RecipeFile> captionFont;  // with a caption only
};

// The recipe of a logo converted from the picture `source` (named
// `sourceName`) with `options`; a caption's font file is `fontName` with the
// bytes `font` (not read otherwise). Raises std::invalid_argument for
// options out of the recipe's ranges (a front end's fault). A blank caption
// is written as none.
std::string WriteRecipe(const ConversionOptions& options, const std::string& sourceName,
                        std::span<const std::uint8_t> source, const std::string& fontName = {},
                        std::span<const std::uint8_t> font = {});

// The recipe of `text`. Raises RecipeError (NotJson to Excluded).
Recipe ReadRecipe(std::string_view text);

// The recipe file at `path` (ReadRecipe). Raises RecipeError (TooLarge for a
// file beyond kRecipeFileLimit, which is not read), FileError for a file
// that cannot be read.
Recipe ReadRecipeFile(const std::string& path, FileSystem& fs);

// Raises RecipeError(NotTheSource) unless `picture` is the recipe's source.
void CheckRecipeSource(const Recipe& recipe, std::span<const std::uint8_t> picture);

// The recipe's options, its caption drawn with `font` (the file's bytes
// `fontBytes`): raises RecipeError(NotTheFont) when the recipe has a caption
// and `fontBytes` are not its font (or no font is given). Without a caption
// the font is not used.
ConversionOptions RecipeOptions(const Recipe& recipe, std::shared_ptr<const TextFont> font = {},
                                std::span<const std::uint8_t> fontBytes = {});

}  // namespace emblemix
