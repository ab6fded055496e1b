// The recipe file: SHA-256 against the standard's vectors, the exact text
// written, round trips of every option, and a table of recipes refused,
// each naming its key.
#include "job/recipe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "job/plain_texts.h"
#include "tools/sample_files.h"

namespace emblemix {
namespace {

using Json = nlohmann::json;

// The span points into the string's own storage and copies nothing. A literal such as
// BytesOf("abc") makes a temporary string that lives only to the end of the full expression, so
// pass the result straight to a call and don't keep it in a variable.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Returns the font object and, when asked, the very bytes it was made from. A caller needs both: a
// recipe identifies its font by the bytes' SHA-256, while the options carry the object. The path
// is absolute, so the tests that call this need DejaVu Sans installed there.
std::shared_ptr<const TextFont> DejaVu(std::vector<std::uint8_t>* bytes = nullptr) {
  const std::vector<std::uint8_t> file =
      ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (bytes != nullptr) *bytes = file;
  return std::make_shared<const TextFont>(file);
}

// The lengths matter as well as the digests, because SHA-256 works in 64-byte blocks and pads with
// at least 9 bytes. The 56-byte message needs 65 and so spills into a second block. The million
// bytes fill 15625 blocks exactly, which leaves the padding a block of its own.
TEST(Recipe, Sha256GivesTheStandardsDigests) {
  const struct {
    std::string message;
    const char* digest;
  } vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& v : vectors) {
    // The length stands for the message in a failure, since one message is a million characters
    // long.
    EXPECT_EQ(Sha256Hex(BytesOf(v.message)), v.digest) << v.message.size() << " bytes";
  }
}

TEST(Recipe, ItsPathReplacesTheLogosExtension) {
  // Only the last extension of the last path part goes: "весы.1.bmp" keeps its ".1", and the dot
  // in the folder "/a.b" is not taken for one. A name that is nothing but ".bmp" has no extension,
  // so the suffix is added to it whole.
  const struct {
    const char* bmp;
    const char* recipe;
  } cases[] = {
      {"logo.bmp", "logo.emblemix.json"},
      {"/a.b/logo.BMP", "/a.b/logo.emblemix.json"},
      {"C:\\Логотипы\\весы.1.bmp", "C:\\Логотипы\\весы.1.emblemix.json"},
      {"/a.b/logo", "/a.b/logo.emblemix.json"},
      {"dir/.bmp", "dir/.bmp.emblemix.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(RecipePathFor(c.bmp), c.recipe) << c.bmp;
}

// The file as the converters write it: keys sorted, 2-space indent, a
// dither's recipe without a threshold, each dot once (its last setting) on
// a line of its own.
TEST(Recipe, IsWrittenWithSortedKeysAndOneDotALine) {
  ConversionOptions options;
  options.placement = Placement::Fill;
  options.method = TwoLevelMethod::Jarvis;
  options.threshold = 90;  // kept by a front end, unused with a dither
  options.shape = {270, true, true, true};
  options.tone = {2.2, -15, 40};
  options.serpentine = true;
  // The caption's font pointer may be null here: the recipe's font entry is made from the name and
  // bytes given to WriteRecipe.
  options.caption = Caption{"Весна \"1\"", nullptr, 12, true};
  // The dot (1, 2) is set first to true and then to false. The text below holds it once, as [1, 2,
  // 0], and after [127, 0, 0]: it takes the place of its last setting, not of its first.
  options.touched = {{1, 2, true}, {127, 0, false}, {1, 2, false}};
  const std::string font = "font bytes";
  // The source's digest is spelled out because it is the standard's for "abc", checked above. The
  // font's digest is computed and spliced in between two raw strings. The comparison is byte for
  // byte, including the line break after the closing brace.
  EXPECT_EQ(WriteRecipe(options, "фото.jpg", BytesOf("abc"), "DejaVuSans.ttf", BytesOf(font)),
            R"({
  "brightness": 40,
  "caption": {
    "bold": true,
    "font": {
      "name": "DejaVuSans.ttf",
      "sha256": ")" +
                Sha256Hex(BytesOf(font)) +
                R"("
    },
    "size": 12,
    "text": "Весна \"1\""
  },
  "contrast": -15,
  "dither": "jarvis",
  "emblemix_recipe": 1,
  "gamma": 2.2,
  "invert": false,
  "mirror": [
    "horizontal",
    "vertical"
  ],
  "placement": "fill",
  "rotate": 270,
  "serpentine": true,
  "source": {
    "name": "фото.jpg",
    "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
  },
  "threshold": null,
  "touched": [
    [127, 0, 0],
    [1, 2, 0]
  ],
  "trim": true
}
)");
}

// Compares field by field because two differences are expected: a threshold doesn't survive a
// dither, and the caption's font is left for the caller to compare.
void ExpectSameOptions(const ConversionOptions& read, const ConversionOptions& written) {
  EXPECT_EQ(read.placement, written.placement);
  EXPECT_EQ(read.method, written.method);
  // With a dither the recipe holds a null threshold, so a written 128 must come back as no value,
  // not as 128.
  EXPECT_EQ(read.threshold,
            written.method == TwoLevelMethod::Threshold ? written.threshold : std::nullopt);
  EXPECT_EQ(read.invert, written.invert);
  EXPECT_EQ(read.shape, written.shape);
  EXPECT_EQ(read.tone, written.tone);
  EXPECT_EQ(read.serpentine, written.serpentine);
  EXPECT_EQ(read.touched, written.touched);
  // Fatal, unlike the checks above: if only one side had a caption, the lines below would
  // dereference an empty optional. It leaves this helper only, and the calling test goes on.
  ASSERT_EQ(read.caption.has_value(), written.caption.has_value());
  if (read.caption) {
    EXPECT_EQ(read.caption->text, written.caption->text);
    EXPECT_EQ(read.caption->size, written.caption->size);
    EXPECT_EQ(read.caption->bold, written.caption->bold);
  }
}

TEST(Recipe, ReadsBackEveryOptionWritten) {
  std::vector<std::uint8_t> fontBytes;
  const std::shared_ptr<const TextFont> font = DejaVu(&fontBytes);
  // Starts from default options and lets the lambda change a few, so each case shows just what it
  // sets.
  const auto with = [](auto change) {
    ConversionOptions options;
    change(options);
    return options;
  };
  // Between them the cases take both ends of the ranges: thresholds 0 and 255, gamma 0.1 and 10,
  // contrast and brightness -100 and 100. The first case is all defaults.
  std::vector<ConversionOptions> cases = {
      {},
      with([](ConversionOptions& o) {
        o.placement = Placement::Center;
        o.threshold = 0;
        o.invert = true;
        o.shape = {90, true, false, true};
        o.tone = {0.1, -100, 100};
      }),
      with([](ConversionOptions& o) {
        o.placement = Placement::Fill;
        o.threshold = 255;
        o.shape = {180, false, true, false};
        o.tone = {10, 100, -100};
      }),
      with([](ConversionOptions& o) {
        o.tone.gamma = 0.30000000000000004;  // the shortest text that reads back exactly
        // The dots are neither sorted nor repeated. The lists are compared whole, so their order
        // must survive; a repeated dot would be written once and fail the comparison.
        o.touched = {{0, 0, true}, {127, 127, false}, {64, 3, true}};
        // This text holds a backslash and the letter n, not a line break. The next case has a real
        // line break and quotes, so an escape lost or applied twice on either side shows up.
        o.caption = Caption{"Весна\\nМосква", nullptr, std::nullopt, false};
      }),
      with([](ConversionOptions& o) {
        o.caption = Caption{"ООО \"Весы\"\nг. Тула", nullptr, TEXT_MAX_SIZE, true};
        o.serpentine = true;
      }),
  };
  // Runs over the table of names itself, so a dither added there is tested without a change here.
  for (const DitherName& dither : kDitherNames) {
    cases.push_back(with([&](ConversionOptions& o) {
      o.method = dither.method;
      o.threshold = 128;  // not written with a dither
      o.serpentine = true;
    }));
  }
  for (const ConversionOptions& written : cases) {
    const std::string text =
        WriteRecipe(written, "logo.png", BytesOf("picture"), "DejaVuSans.ttf", fontBytes);
    SCOPED_TRACE(text);
    const Recipe recipe = ReadRecipe(text);
    // The recipe keeps the picture's name and digest, not its bytes, so the picture has to be
    // given again for the check on the next line.
    EXPECT_EQ(recipe.source, (RecipeFile{"logo.png", Sha256Hex(BytesOf("picture"))}));
    EXPECT_NO_THROW(CheckRecipeSource(recipe, BytesOf("picture")));
    const ConversionOptions read = RecipeOptions(recipe, font, fontBytes);
    ExpectSameOptions(read, written);
    if (written.caption) {
      EXPECT_EQ(recipe.captionFont, (RecipeFile{"DejaVuSans.ttf", Sha256Hex(fontBytes)}));
      // Compares pointers: the options must hold the font object that was passed in, not another
      // one loaded from the same bytes.
      EXPECT_EQ(read.caption->font, font);
    } else {
      EXPECT_FALSE(recipe.captionFont);
    }
    // What is read writes the same text again.
    EXPECT_EQ(WriteRecipe(read, "logo.png", BytesOf("picture"), "DejaVuSans.ttf", fontBytes), text);
  }
}

// The writer has to drop such a caption, because the reader refuses a blank caption.text as an
// unknown value (see the table below) and would reject the file just written.
TEST(Recipe, ABlankCaptionIsWrittenAsNone) {
  ConversionOptions options;
  options.caption = Caption{" \n\t", nullptr, std::nullopt, false};
  EXPECT_FALSE(ReadRecipe(WriteRecipe(options, "a.png", BytesOf("a"))).options.caption);
}

// Each case puts one option outside its range, several by a single step: contrast -101 against
// -100, threshold 256 against 255, dot column 128 against 127. The writer raises
// std::invalid_argument, where the reader raises RecipeError for the same values.
TEST(Recipe, OptionsOutOfRangeAreNotWritten) {
  const auto with = [](auto change) {
    ConversionOptions options;
    change(options);
    return options;
  };
  const ConversionOptions cases[] = {
      with([](ConversionOptions& o) { o.shape.rotate = 45; }),
      with([](ConversionOptions& o) { o.tone.gamma = 10.5; }),
      with([](ConversionOptions& o) { o.tone.contrast = -101; }),
      with([](ConversionOptions& o) { o.threshold = 256; }),
      with([](ConversionOptions& o) {
        o.touched = {{128, 0, true}};
      }),
      with([](ConversionOptions& o) {
        o.caption = Caption{"A", nullptr, 7, false};
      }),
  };
  for (const ConversionOptions& options : cases) {
    EXPECT_THROW(WriteRecipe(options, "a.png", BytesOf("a")), std::invalid_argument);
  }
}

// A recipe with every part, to spoil one key at a time.
Json GoodRecipe() {
  // The caption and the dot are there so that the table's pointers, such as /caption/font/sha256
  // and /touched/0, have something to change. The text is parsed back into JSON so that one key
  // can be edited.
  ConversionOptions options;
  options.caption = Caption{"Весна", nullptr, 20, false};
  options.touched = {{5, 6, true}};
  return Json::parse(
      WriteRecipe(options, "photo.jpg", BytesOf("photo"), "Sans.ttf", BytesOf("font")));
}

TEST(Recipe, RefusesEveryKeyOrValueItDoesNotKnow) {
  using P = RecipeProblem;
  // One change to the good recipe. The pointer is a JSON pointer, /caption/font/size, while the
  // error names the key with dots, caption.font.size, and a list element as touched[0].
  struct Edit {
    const char* pointer;
    // A string value carries its own quotes, as in "\"left\"". The text "null" is a JSON null put
    // in place of the value, which is not the same as nullptr.
    const char* value;  // JSON; nullptr: the key removed
  };
  // Near neighbours get different verdicts. Rotate 360 is out of range, while 45 is in range but
  // not a value known. Contrast 5.0 is the wrong type, as only an integer will do. A dot with two
  // or four numbers counts as out of range, not as a wrong type. With gamma and contrast both
  // gone, contrast is the one named.
  const struct {
    std::vector<Edit> edits;
    RecipeProblem problem;
    const char* key;
  } cases[] = {
      {{{"/colour", "1"}}, P::UnknownKey, "colour"},
      {{{"/source/path", "\"a\""}}, P::UnknownKey, "source.path"},
      {{{"/caption/align", "\"left\""}}, P::UnknownKey, "caption.align"},
      {{{"/caption/font/size", "1"}}, P::UnknownKey, "caption.font.size"},
      {{{"/trim", nullptr}}, P::MissingKey, "trim"},
      {{{"/gamma", nullptr}, {"/contrast", nullptr}}, P::MissingKey, "contrast"},
      {{{"/source/sha256", nullptr}}, P::MissingKey, "source.sha256"},
      {{{"/caption/bold", nullptr}}, P::MissingKey, "caption.bold"},
      {{{"/emblemix_recipe", nullptr}}, P::MissingKey, "emblemix_recipe"},
      {{{"/trim", "1"}}, P::WrongType, "trim"},
      {{{"/invert", "null"}}, P::WrongType, "invert"},
      {{{"/gamma", "\"1\""}}, P::WrongType, "gamma"},
      {{{"/contrast", "5.0"}}, P::WrongType, "contrast"},
      {{{"/brightness", "18446744073709551616"}}, P::WrongType, "brightness"},
      {{{"/rotate", "\"90\""}}, P::WrongType, "rotate"},
      {{{"/mirror", "\"horizontal\""}}, P::WrongType, "mirror"},
      {{{"/mirror", "[1]"}}, P::WrongType, "mirror"},
      {{{"/threshold", "true"}}, P::WrongType, "threshold"},
      {{{"/placement", "0"}}, P::WrongType, "placement"},
      {{{"/source", "\"photo.jpg\""}}, P::WrongType, "source"},
      {{{"/source/name", "null"}}, P::WrongType, "source.name"},
      {{{"/caption", "\"Весна\""}}, P::WrongType, "caption"},
      {{{"/caption/size", "\"20\""}}, P::WrongType, "caption.size"},
      {{{"/touched", "{}"}}, P::WrongType, "touched"},
      {{{"/touched/0", "5"}}, P::WrongType, "touched[0]"},
      {{{"/touched/0", "[5, 6, true]"}}, P::WrongType, "touched[0]"},
      {{{"/emblemix_recipe", "\"1\""}}, P::WrongType, "emblemix_recipe"},
      {{{"/gamma", "0.09"}}, P::OutOfRange, "gamma"},
      {{{"/gamma", "10.000001"}}, P::OutOfRange, "gamma"},
      {{{"/gamma", "-1"}}, P::OutOfRange, "gamma"},
      {{{"/contrast", "101"}}, P::OutOfRange, "contrast"},
      {{{"/brightness", "-101"}}, P::OutOfRange, "brightness"},
      {{{"/threshold", "256"}}, P::OutOfRange, "threshold"},
      {{{"/threshold", "-1"}}, P::OutOfRange, "threshold"},
      {{{"/rotate", "360"}}, P::OutOfRange, "rotate"},
      {{{"/rotate", "-90"}}, P::OutOfRange, "rotate"},
      {{{"/caption/size", "7"}}, P::OutOfRange, "caption.size"},
      {{{"/caption/size", "201"}}, P::OutOfRange, "caption.size"},
      {{{"/touched/0", "[128, 6, 1]"}}, P::OutOfRange, "touched[0]"},
      {{{"/touched/1", "[5, -1, 1]"}}, P::OutOfRange, "touched[1]"},
      {{{"/touched/1", "[5, 6, 2]"}}, P::OutOfRange, "touched[1]"},
      {{{"/touched/0", "[5, 6]"}}, P::OutOfRange, "touched[0]"},
      {{{"/touched/0", "[5, 6, 1, 1]"}}, P::OutOfRange, "touched[0]"},
      {{{"/rotate", "45"}}, P::UnknownValue, "rotate"},
      {{{"/placement", "\"stretch\""}}, P::UnknownValue, "placement"},
      {{{"/placement", "\"Fit\""}}, P::UnknownValue, "placement"},
      {{{"/dither", "\"bayer16\""}}, P::UnknownValue, "dither"},
      {{{"/dither", "\"threshold\""}}, P::UnknownValue, "dither"},
      {{{"/mirror", "[\"diagonal\"]"}}, P::UnknownValue, "mirror"},
      {{{"/mirror", "[\"vertical\", \"vertical\"]"}}, P::UnknownValue, "mirror"},
      {{{"/emblemix_recipe", "2"}}, P::UnknownValue, "emblemix_recipe"},
      // A later version is refused as such, not by the keys it added.
      {{{"/emblemix_recipe", "2"}, {"/halftone", "true"}}, P::UnknownValue, "emblemix_recipe"},
      {{{"/source/sha256", "\"ABC\""}}, P::UnknownValue, "source.sha256"},
      {{{"/source/sha256", "\"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\""}},
       P::UnknownValue,
       "source.sha256"},
      {{{"/caption/font/sha256", "\"\""}}, P::UnknownValue, "caption.font.sha256"},
      {{{"/caption/text", "\" \\n \""}}, P::UnknownValue, "caption.text"},
      {{{"/threshold", "100"}, {"/dither", "\"atkinson\""}}, P::Excluded, "threshold"},
  };
  for (const auto& c : cases) {
    // A fresh recipe for each case, so that no edit carries over to the next.
    Json recipe = GoodRecipe();
    // A second, valid dot, so that the cases for /touched/1 have an element to replace and the
    // index in the reported key is put to the test.
    recipe["touched"].push_back({7, 8, 0});
    for (const Edit& edit : c.edits) {
      const Json::json_pointer at(edit.pointer);
      if (edit.value == nullptr) {
        // Erasing needs the parent object and the last name: for /source/sha256 these are /source
        // and sha256, and for /trim the parent is the whole recipe. at() throws if the parent
        // doesn't exist, so a mistyped path fails the test.
        recipe.at(at.parent_pointer()).erase(at.back());
      } else {
        // Unlike at(), operator[] creates a key that is absent, which is how /colour gets in; for
        // a key that exists it replaces the value.
        recipe[at] = Json::parse(edit.value);
      }
    }
    // The reader takes text, so it sees numbers as dump writes them. 18446744073709551616 is 2^64,
    // too large for a 64-bit integer; it was parsed as a double and comes out in exponent form,
    // hence the wrong type and not out of range. 5.0 keeps its fraction.
    const std::string text = recipe.dump(2);
    SCOPED_TRACE(text);
    // Both the problem and the key must match. A recipe that is accepted, or an exception of
    // another type, fails the matcher too.
    EXPECT_THAT([&] { ReadRecipe(text); },
                ::testing::Throws<RecipeError>(
                    ::testing::AllOf(::testing::Property(&RecipeError::problem, c.problem),
                                     ::testing::Property(&RecipeError::key, std::string(c.key)))));
  }
}

TEST(Recipe, RefusesWhatIsNoJsonObject) {
  const std::string good = GoodRecipe().dump(2);
  // The key is empty where no single key is at fault; the repeated "trim" is named although the
  // problem is NotJson. 1e400 is too large for a double, and the byte \xff can't occur in UTF-8.
  // The last case is valid JSON followed by spaces, so it is refused for its length alone.
  const struct {
    std::string text;
    RecipeProblem problem;
    std::string key;
  } cases[] = {
      {"", RecipeProblem::NotJson, ""},
      {"[]", RecipeProblem::NotJson, ""},
      {"\"recipe\"", RecipeProblem::NotJson, ""},
      {good.substr(0, good.size() - 1), RecipeProblem::NotJson, ""},
      {good + "x", RecipeProblem::NotJson, ""},
      {"// a recipe\n" + good, RecipeProblem::NotJson, ""},
      {"{\"gamma\": 1e400}", RecipeProblem::NotJson, ""},
      {"{\"trim\": false, \"trim\": true}", RecipeProblem::NotJson, "trim"},
      {"{\"source\": {\"name\": \"\xff.png\"}}", RecipeProblem::NotJson, ""},
      {good + std::string(kRecipeFileLimit, ' '), RecipeProblem::TooLarge, ""},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { ReadRecipe(c.text); },
                ::testing::Throws<RecipeError>(
                    ::testing::AllOf(::testing::Property(&RecipeError::problem, c.problem),
                                     ::testing::Property(&RecipeError::key, c.key))))
        << c.text.substr(0, 40);
  }
  // A byte order mark and the spaces up to the limit are no harm.
  EXPECT_NO_THROW(ReadRecipe("\xEF\xBB\xBF" + good));
  // The spaces bring the text to exactly kRecipeFileLimit bytes, which is still accepted: the
  // limit is inclusive. The subtraction is unsigned and relies on the good recipe being shorter
  // than the limit.
  EXPECT_NO_THROW(ReadRecipe(good + std::string(kRecipeFileLimit - good.size(), ' ')));
}

// The picture must be the recipe's, and so must a caption's font; each
// refusal names the recipe's file, in Russian and in the CLI's English.
TEST(Recipe, TakesOnlyItsOwnPictureAndFont) {
  std::vector<std::uint8_t> fontBytes;
  const std::shared_ptr<const TextFont> font = DejaVu(&fontBytes);
  ConversionOptions options;
  options.caption = Caption{"Весна", nullptr, std::nullopt, false};
  const Recipe recipe =
      ReadRecipe(WriteRecipe(options, "фото.jpg", BytesOf("photo"), "DejaVuSans.ttf", fontBytes));

  // A try block and not EXPECT_THROW, because the problem and both messages are read from the
  // exception. ADD_FAILURE catches the case where nothing is raised.
  try {
    CheckRecipeSource(recipe, BytesOf("photo!"));
    ADD_FAILURE() << "another picture was taken";
  } catch (const RecipeError& e) {
    EXPECT_EQ(e.problem(), RecipeProblem::NotTheSource);
    EXPECT_EQ(TextOf(e), "Рисунок не тот, из которого сделан рецепт: нужен фото.jpg");
    EXPECT_EQ(EnglishOf(e), "the picture is not the recipe's source фото.jpg");
  }
  // One bit of the last byte is flipped, so the length stays the same and only the digest can tell
  // the fonts apart.
  std::vector<std::uint8_t> otherBytes = fontBytes;
  otherBytes.back() ^= 1;
  // The empty span stands for no font bytes at all, which must give the same refusal as wrong
  // ones.
  for (const std::span<const std::uint8_t> bytes :
       {std::span<const std::uint8_t>(otherBytes), std::span<const std::uint8_t>()}) {
    try {
      // The font object is the right one in both rounds and only the bytes differ, so the verdict
      // has to come from the bytes.
      RecipeOptions(recipe, font, bytes);
      ADD_FAILURE() << "another font was taken";
    } catch (const RecipeError& e) {
      EXPECT_EQ(e.problem(), RecipeProblem::NotTheFont);
      EXPECT_EQ(TextOf(e), "Шрифт не тот, что в рецепте: нужен DejaVuSans.ttf");
      EXPECT_EQ(EnglishOf(e), "the font is not the recipe's DejaVuSans.ttf");
    }
  }
  // A recipe with a caption can't be turned into options without a font; the next line shows that
  // the same recipe is accepted with the right one.
  EXPECT_THROW(RecipeOptions(recipe), RecipeError);
  EXPECT_EQ(RecipeOptions(recipe, font, fontBytes).caption->font, font);
  // Without a caption no font is asked for.
  const Recipe plain = ReadRecipe(WriteRecipe({}, "фото.jpg", BytesOf("photo")));
  // Neither the writing nor this call was given a font, and nothing may be raised.
  EXPECT_FALSE(RecipeOptions(plain).caption);
}

}  // namespace
}  // namespace emblemix
