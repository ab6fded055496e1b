// The recipe file: written with nlohmann's JSON (sorted keys, 2-space indent,
// one touched dot a line), read back with a check of every key and value;
// SHA-256 from gnulib's sha256.c.
#include "job/recipe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "job/logo_job.h"

// gnulib's header is C: its `restrict` is what C++ compilers call __restrict.
#define restrict __restrict
#include "sha256.h"
#undef restrict

namespace emblemix {

namespace {

using Json = nlohmann::json;

constexpr const char* kPlacementNames[] = {"fit", "fill", "center"};  // in the order of Placement
constexpr char kNoDither[] = "none";

const char* ProblemWord(RecipeProblem problem) {
  switch (problem) {
    case RecipeProblem::TooLarge:
      return "too large";
    case RecipeProblem::NotJson:
      return "not JSON";
    case RecipeProblem::UnknownKey:
      return "unknown key";
    case RecipeProblem::MissingKey:
      return "missing key";
    case RecipeProblem::WrongType:
      return "wrong type";
    case RecipeProblem::OutOfRange:
      return "out of range";
    case RecipeProblem::UnknownValue:
      return "unknown value";
    case RecipeProblem::Excluded:
      return "excluded";
    case RecipeProblem::NotTheSource:
      return "not the source";
    case RecipeProblem::NotTheFont:
      return "not the font";
  }
  return "";
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

bool IsSha256Hex(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

[[noreturn]] void Refuse(RecipeProblem problem, const std::string& key) {
  throw RecipeError(problem, key);
}

std::string Joined(const std::string& prefix, const std::string& key) {
  return prefix.empty() ? key : prefix + "." + key;
}

// The object `value` at `path` with exactly `keys`: an unknown key or a
// missing one (the first in sorted order) is refused.
const Json& ObjectWith(const Json& value, const std::string& path,
                       std::initializer_list<const char*> keys) {
  if (!value.is_object()) {
    Refuse(path.empty() ? RecipeProblem::NotJson : RecipeProblem::WrongType, path);
  }
  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; })) {
      Refuse(RecipeProblem::UnknownKey, Joined(path, key));
    }
  }
  std::set<std::string> missing;
  for (const char* key : keys) {
    if (!value.contains(key)) missing.insert(key);
  }
  if (!missing.empty()) Refuse(RecipeProblem::MissingKey, Joined(path, *missing.begin()));
  return value;
}

// A whole number from low to high (a JSON integer; 2.0 is no whole number).
int WholeNumber(const Json& value, const std::string& key, int low, int high) {
  if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(high) || (low > 0 && n < static_cast<std::uint64_t>(low))) {
      Refuse(RecipeProblem::OutOfRange, key);
    }
    return static_cast<int>(n);
  }
  if (!value.is_number_integer()) Refuse(RecipeProblem::WrongType, key);
  const std::int64_t n = value.get<std::int64_t>();
  if (n < low || n > high) Refuse(RecipeProblem::OutOfRange, key);
  return static_cast<int>(n);
}

bool Boolean(const Json& value, const std::string& key) {
  if (!value.is_boolean()) Refuse(RecipeProblem::WrongType, key);
  return value.get<bool>();
}

const std::string& String(const Json& value, const std::string& key) {
  if (!value.is_string()) Refuse(RecipeProblem::WrongType, key);
  return value.get_ref<const std::string&>();
}

RecipeFile FileOf(const Json& value, const std::string& path) {
  const Json& file = ObjectWith(value, path, {"name", "sha256"});
  RecipeFile named{String(file["name"], path + ".name"), String(file["sha256"], path + ".sha256")};
  if (!IsSha256Hex(named.sha256)) Refuse(RecipeProblem::UnknownValue, path + ".sha256");
  return named;
}

// Refuses a key twice in one object, which a JSON reader would otherwise
// take the last of without a word.
class DuplicateKeys {
 public:
  bool operator()(int depth, Json::parse_event_t event, const Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_.back().insert(parsed.get<std::string>()).second) {
          Refuse(RecipeProblem::NotJson, parsed.get<std::string>());
        }
        break;
      default:
        break;
    }
    static_cast<void>(depth);
    return true;
  }

 private:
  std::vector<std::set<std::string>> open_;
};

Json FileJson(const std::string& name, std::span<const std::uint8_t> bytes) {
  return Json{{"name", name}, {"sha256", Sha256Hex(bytes)}};
}

void Require(bool holds, const char* what) {
  if (!holds) throw std::invalid_argument(std::string("recipe: ") + what + " out of range");
}

// The touched dots, each once, in the order of their last setting: what
// setting them all in order gives, however often a drag crossed a dot.
std::vector<TouchedDot> LastOfEachDot(const std::vector<TouchedDot>& touched) {
  std::vector<int> last(static_cast<std::size_t>(kLogoSide * kLogoSide), -1);
  for (std::size_t i = 0; i < touched.size(); ++i) {
    const TouchedDot& dot = touched[i];
    Require(dot.x >= 0 && dot.x < kLogoSide && dot.y >= 0 && dot.y < kLogoSide, "touched dot");
    last[static_cast<std::size_t>(dot.y * kLogoSide + dot.x)] = static_cast<int>(i);
  }
  std::vector<TouchedDot> kept;
  for (std::size_t i = 0; i < touched.size(); ++i) {
    const TouchedDot& dot = touched[i];
    if (last[static_cast<std::size_t>(dot.y * kLogoSide + dot.x)] == static_cast<int>(i)) {
      kept.push_back(dot);
    }
  }
  return kept;
}

}  // namespace

RecipeError::RecipeError(RecipeProblem problem, std::string key)
    : std::runtime_error(std::string("recipe: ") + ProblemWord(problem) + ": " + key),
      problem_(problem),
      key_(std::move(key)) {}

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  sha256_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) { return Hex(Sha256(bytes)); }

std::string RecipePathFor(const std::string& bmpPath) {
  const std::size_t folder = bmpPath.find_last_of("/\\");
  const std::size_t nameStart = folder == std::string::npos ? 0 : folder + 1;
  const std::size_t dot = bmpPath.rfind('.');
  // A dot that starts the name (".bmp") or lies in a folder is no extension.
  const bool extension = dot != std::string::npos && dot > nameStart;
  return (extension ? bmpPath.substr(0, dot) : bmpPath) + kRecipeSuffix;
}

std::string WriteRecipe(const ConversionOptions& options, const std::string& sourceName,
                        std::span<const std::uint8_t> source, const std::string& fontName,
                        std::span<const std::uint8_t> font) {
  const PictureShape& shape = options.shape;
  Require(shape.rotate == 0 || shape.rotate == 90 || shape.rotate == 180 || shape.rotate == 270,
          "rotate");
  Require(options.tone.gamma >= kMinGamma && options.tone.gamma <= kMaxGamma, "gamma");
  Require(std::abs(options.tone.contrast) <= kToneLimit, "contrast");
  Require(std::abs(options.tone.brightness) <= kToneLimit, "brightness");
  const bool thresholded = options.method == TwoLevelMethod::Threshold;
  Require(
      !thresholded || !options.threshold || (*options.threshold >= 0 && *options.threshold <= 255),
      "threshold");

  Json recipe = Json::object();
  recipe["emblemix_recipe"] = kRecipeVersion;
  recipe["source"] = FileJson(sourceName, source);
  recipe["rotate"] = shape.rotate;
  Json mirror = Json::array();
  if (shape.mirrorLeftRight) mirror.push_back("horizontal");
  if (shape.mirrorTopBottom) mirror.push_back("vertical");
  recipe["mirror"] = mirror;
  recipe["trim"] = shape.trim;
  recipe["placement"] = kPlacementNames[static_cast<int>(options.placement)];
  recipe["gamma"] = options.tone.gamma;
  recipe["contrast"] = options.tone.contrast;
  recipe["brightness"] = options.tone.brightness;
  // A threshold is used only without a dither; a dither's recipe has none.
  recipe["threshold"] = thresholded && options.threshold ? Json(*options.threshold) : Json();
  std::string dither = kNoDither;
  for (const DitherName& named : kDitherNames) {
    if (named.method == options.method) dither = named.name;
  }
  recipe["dither"] = dither;
  recipe["serpentine"] = options.serpentine;
  recipe["invert"] = options.invert;
  recipe["caption"] = nullptr;
  if (options.caption && !TextLines(options.caption->text).empty()) {
    const Caption& caption = *options.caption;
    Require(!caption.size || (*caption.size >= TEXT_MIN_SIZE && *caption.size <= TEXT_MAX_SIZE),
            "caption size");
    recipe["caption"] = Json{{"text", caption.text},
                             {"size", caption.size ? Json(*caption.size) : Json()},
                             {"bold", caption.bold},
                             {"font", FileJson(fontName, font)}};
  }
  recipe["touched"] = Json::array();

  // Every key sorted (nlohmann's objects are), 2-space indent; then the
  // touched dots one a line, in place of the empty list. Only the
  // top-level key can be this text: a caption's quotes are escaped.
  std::string text = recipe.dump(2, ' ', false, Json::error_handler_t::strict);
  const std::string empty = "\n  \"touched\": []";
  const std::size_t at = text.find(empty);
  std::string dots;
  const std::vector<TouchedDot> touched = LastOfEachDot(options.touched);
  if (!touched.empty()) {
    dots = "\n  \"touched\": [";
    for (std::size_t i = 0; i < touched.size(); ++i) {
      char line[40];
      std::snprintf(line, sizeof line, "%s\n    [%d, %d, %d]", i == 0 ? "" : ",", touched[i].x,
                    touched[i].y, touched[i].black ? 1 : 0);
      dots += line;
    }
    dots += "\n  ]";
    text.replace(at, empty.size(), dots);
  }
  return text + "\n";
}

Recipe ReadRecipe(std::string_view text) {
  if (text.size() > kRecipeFileLimit) Refuse(RecipeProblem::TooLarge, "");
  Json json;
  try {
    json = Json::parse(text.begin(), text.end(), DuplicateKeys());
  } catch (const Json::exception&) {
    Refuse(RecipeProblem::NotJson, "");
  }
  // The version first: a later version's keys are not this one's to judge.
  if (json.is_object() && json.contains("emblemix_recipe")) {
    const Json& version = json["emblemix_recipe"];
    if (!version.is_number_integer()) Refuse(RecipeProblem::WrongType, "emblemix_recipe");
    if (version.get<std::int64_t>() != kRecipeVersion) {
      Refuse(RecipeProblem::UnknownValue, "emblemix_recipe");
    }
  }
  const Json& root = ObjectWith(
      json, "",
      {"emblemix_recipe", "source", "rotate", "mirror", "trim", "placement", "gamma", "contrast",
       "brightness", "threshold", "dither", "serpentine", "invert", "caption", "touched"});

  Recipe recipe;
  recipe.source = FileOf(root["source"], "source");
  ConversionOptions& options = recipe.options;
  PictureShape& shape = options.shape;

  const int rotate = WholeNumber(root["rotate"], "rotate", 0, 270);
  if (rotate % 90 != 0) Refuse(RecipeProblem::UnknownValue, "rotate");
  shape.rotate = rotate;
  const Json& mirror = root["mirror"];
  if (!mirror.is_array()) Refuse(RecipeProblem::WrongType, "mirror");
  for (const Json& axis : mirror) {
    const std::string& name = String(axis, "mirror");
    bool& flag = name == "horizontal" ? shape.mirrorLeftRight : shape.mirrorTopBottom;
    if ((name != "horizontal" && name != "vertical") || flag) {
      Refuse(RecipeProblem::UnknownValue, "mirror");  // unknown, or named twice
    }
    flag = true;
  }
  shape.trim = Boolean(root["trim"], "trim");

  const std::string& placement = String(root["placement"], "placement");
  const auto placed = std::find(std::begin(kPlacementNames), std::end(kPlacementNames), placement);
  if (placed == std::end(kPlacementNames)) Refuse(RecipeProblem::UnknownValue, "placement");
  options.placement = static_cast<Placement>(placed - std::begin(kPlacementNames));

  const Json& gamma = root["gamma"];
  if (!gamma.is_number()) Refuse(RecipeProblem::WrongType, "gamma");
  options.tone.gamma = gamma.get<double>();
  if (!(options.tone.gamma >= kMinGamma && options.tone.gamma <= kMaxGamma)) {
    Refuse(RecipeProblem::OutOfRange, "gamma");
  }
  options.tone.contrast = WholeNumber(root["contrast"], "contrast", -kToneLimit, kToneLimit);
  options.tone.brightness = WholeNumber(root["brightness"], "brightness", -kToneLimit, kToneLimit);

  if (!root["threshold"].is_null()) {
    options.threshold = WholeNumber(root["threshold"], "threshold", 0, 255);
  }
  const std::string& dither = String(root["dither"], "dither");
  if (dither != kNoDither) {
    const auto named = std::find_if(std::begin(kDitherNames), std::end(kDitherNames),
                                    [&](const DitherName& d) { return dither == d.name; });
    if (named == std::end(kDitherNames)) Refuse(RecipeProblem::UnknownValue, "dither");
    if (options.threshold) Refuse(RecipeProblem::Excluded, "threshold");
    options.method = named->method;
  }
  options.serpentine = Boolean(root["serpentine"], "serpentine");
  options.invert = Boolean(root["invert"], "invert");

  if (!root["caption"].is_null()) {
    const Json& caption = ObjectWith(root["caption"], "caption", {"text", "size", "bold", "font"});
    Caption& drawn = options.caption.emplace();
    drawn.text = String(caption["text"], "caption.text");
    // A blank caption is written as none; one read is a damaged recipe.
    if (TextLines(drawn.text).empty()) Refuse(RecipeProblem::UnknownValue, "caption.text");
    if (!caption["size"].is_null()) {
      drawn.size = WholeNumber(caption["size"], "caption.size", TEXT_MIN_SIZE, TEXT_MAX_SIZE);
    }
    drawn.bold = Boolean(caption["bold"], "caption.bold");
    recipe.captionFont = FileOf(caption["font"], "caption.font");
  }

  const Json& touched = root["touched"];
  if (!touched.is_array()) Refuse(RecipeProblem::WrongType, "touched");
  for (std::size_t i = 0; i < touched.size(); ++i) {
    const std::string key = "touched[" + std::to_string(i) + "]";
    const Json& dot = touched[i];
    if (!dot.is_array()) Refuse(RecipeProblem::WrongType, key);
    if (dot.size() != 3) Refuse(RecipeProblem::OutOfRange, key);
    options.touched.push_back({WholeNumber(dot[0], key, 0, kLogoSide - 1),
                               WholeNumber(dot[1], key, 0, kLogoSide - 1),
                               WholeNumber(dot[2], key, 0, 1) == 1});
  }
  return recipe;
}

Recipe ReadRecipeFile(const std::string& path, FileSystem& fs) {
  const std::optional<std::vector<std::uint8_t>> bytes = ReadFileWithin(path, kRecipeFileLimit, fs);
  if (!bytes) Refuse(RecipeProblem::TooLarge, "");
  return ReadRecipe(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void CheckRecipeSource(const Recipe& recipe, std::span<const std::uint8_t> picture) {
  if (Sha256Hex(picture) != recipe.source.sha256) {
    Refuse(RecipeProblem::NotTheSource, recipe.source.name);
  }
}

ConversionOptions RecipeOptions(const Recipe& recipe, std::shared_ptr<const TextFont> font,
                                std::span<const std::uint8_t> fontBytes) {
  ConversionOptions options = recipe.options;
  if (options.caption && recipe.captionFont) {
    if (font == nullptr || Sha256Hex(fontBytes) != recipe.captionFont->sha256) {
      Refuse(RecipeProblem::NotTheFont, recipe.captionFont->name);
    }
    options.caption->font = std::move(font);
  }
  return options;
}

}  // namespace emblemix
