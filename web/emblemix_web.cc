// The browser's door to the engine: the few calls that web/emblemix_api.js
// wraps as window.Emblemix and the page uses. Nothing here decides anything
// of its own: the firmware and the picture go into the in-memory file system
// of the WebAssembly runtime (MEMFS), and the very functions that the dialog
// and emblemix-cli call judge, convert, patch and verify them there, so the
// page's results are byte for byte the CLI's. This file only moves bytes in
// and out and words the outcomes in the dialog's texts.
//
// Every call returns a plain object; a refusal is {error: TEXT} (insert:
// {outcome: TEXT}), which the JavaScript wrapper turns into an Error.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fill_in.h"
#include "emblemix_texts.h"
#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "engine/logo_picture.h"
#include "engine/logo_slots.h"
#include "engine/picture/exif_orientation.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/picture_decoder.h"
#include "engine/picture/text_logo.h"
#include "job/edit_history.h"
#include "job/file_roles.h"
#include "job/logo_job.h"
#include "job/plain_texts.h"
#include "job/recipe.h"

namespace emblemix::web {

namespace {

using emscripten::val;
using Bytes = std::vector<std::uint8_t>;

// The job's folder in MEMFS; each call replaces its files.
constexpr char kFirmwarePath[] = "/job/firmware.dat";
constexpr char kPicturePath[] = "/job/picture.bmp";

// A refusal of the call's arguments (not of the files): a usage error.
struct BadArgument {
  std::string text;
};

Bytes BytesOf(const val& array) {
  return emscripten::convertJSArrayToNumberVector<std::uint8_t>(array);
}

// A picture's bytes to convert, as ReadPictureFile reads a file: one
// beyond kPictureFileLimit is too large, and is not copied.
Bytes PictureBytesOf(const val& array) {
  const val length = array["length"];
  if (length.typeOf().as<std::string>() == "number" &&
      length.as<double>() > static_cast<double>(kPictureFileLimit)) {
    throw PictureError(PictureProblem::TooLarge);
  }
  return BytesOf(array);
}

val ToJs(std::span<const std::uint8_t> bytes) {
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val Refused(const std::string& text) {
  val result = val::object();
  result.set("error", text);
  return result;
}

// Puts bytes into MEMFS as the file `path`, with the engine's own writer.
// The runtime starts with a umask of 0777, which would leave new files
// unreadable; a desktop's 022 gives them the modes the engine expects.
// (In MEMFS flock always succeeds, fsync does nothing and link fails, so
// only a backup, which the page never asks for, could not be made.)
void Put(const std::string& path, const Bytes& bytes) {
  ::umask(022);
  ::mkdir("/job", 0700);  // there already from the second call on
  WriteFileAtomically(path, bytes);
}

Bytes Get(const std::string& path) {
  File file;
  file.Open(path, OpenMode::Read);
  Bytes bytes(static_cast<std::size_t>(file.Length()));
  bytes.resize(file.ReadFull(bytes));
  return bytes;
}

// A string the caller gave; "" for any other value.
std::string StringOf(const val& given) {
  return given.typeOf().as<std::string>() == "string" ? given.as<std::string>() : std::string();
}

// A whole number from low to high the caller gave; nothing for any other value.
std::optional<int> WholeNumberOf(const val& given, int low, int high) {
  const double n = given.typeOf().as<std::string>() == "number" ? given.as<double>() : low - 1.0;
  if (!(n >= low && n <= high) || n != static_cast<int>(n)) return std::nullopt;
  return static_cast<int>(n);
}

// The value of one of `choices` that the caller named; raises BadArgument
// with `problem` for any other value.
template <typename Value>
Value ChoiceOf(const val& given, std::initializer_list<std::pair<const char*, Value>> choices,
               const char* problem) {
  const std::string name = StringOf(given);
  for (const auto& [text, value] : choices) {
    if (name == text) return value;
  }
  throw BadArgument{problem};
}

// A logo number given by the caller: a whole number from 1 to 12.
int CheckedNumber(const val& given) {
  const std::optional<int> n = WholeNumberOf(given, 1, LOGO_SLOT_COUNT);
  if (!n) throw BadArgument{NumberRangeText()};
  return *n;
}

// A number from low to high the caller gave; nothing for any other value.
std::optional<double> NumberOf(const val& given, double low, double high) {
  if (given.typeOf().as<std::string>() != "number") return std::nullopt;
  const double n = given.as<double>();
  if (!(n >= low && n <= high)) return std::nullopt;
  return n;
}

// The CLI's conversion options from {placement, threshold, dither, invert,
// rotate, mirror, trim, gamma, contrast, brightness, serpentine}, each
// optional with the CLI's default; mirror is "horizontal", "vertical" or an
// array of them (each mirrors once more).
ConversionOptions OptionsOf(const val& given) {
  ConversionOptions options;
  if (given.isUndefined() || given.isNull() || given.typeOf().as<std::string>() != "object") {
    return options;
  }
  const val placement = given["placement"];
  if (!placement.isUndefined()) {
    options.placement = ChoiceOf<Placement>(
        placement,
        {{"fit", Placement::Fit}, {"fill", Placement::Fill}, {"center", Placement::Center}},
        "placement takes fit, fill or center");
  }
  const val threshold = given["threshold"];
  const bool thresholdGiven = !threshold.isUndefined();
  if (thresholdGiven) {
    if (StringOf(threshold) != "auto") {
      options.threshold = WholeNumberOf(threshold, 0, 255);
      if (!options.threshold) throw BadArgument{ThresholdUsage("threshold")};
    }
  }
  const val dither = given["dither"];
  if (!dither.isUndefined()) {
    if (thresholdGiven) throw BadArgument{"threshold and dither exclude each other"};
    const std::string name = StringOf(dither);
    const auto named = std::find_if(std::begin(kDitherNames), std::end(kDitherNames),
                                    [&](const DitherName& d) { return name == d.name; });
    if (named == std::end(kDitherNames)) {
      throw BadArgument{DitherUsage("dither")};
    }
    options.method = named->method;
  }
  const val invert = given["invert"];
  if (!invert.isUndefined()) options.invert = invert.as<bool>();
  const val rotate = given["rotate"];
  if (!rotate.isUndefined()) {
    const std::optional<int> degrees = WholeNumberOf(rotate, 0, 270);
    if (!degrees || *degrees % 90 != 0) throw BadArgument{"rotate takes 90, 180 or 270"};
    options.shape.rotate = *degrees;
  }
  const val mirror = given["mirror"];
  if (!mirror.isUndefined()) {
    const auto mirrorBy = [&](const val& axis) {
      bool& flip = ChoiceOf<bool>(axis, {{"horizontal", true}, {"vertical", false}},
                                  "mirror takes horizontal or vertical, or an array of them")
                       ? options.shape.mirrorLeftRight
                       : options.shape.mirrorTopBottom;
      flip = !flip;
    };
    if (val::global("Array").call<bool>("isArray", mirror)) {
      const auto count = mirror["length"].as<unsigned>();
      for (unsigned i = 0; i < count; ++i) mirrorBy(mirror[i]);
    } else {
      mirrorBy(mirror);
    }
  }
  const val trim = given["trim"];
  if (!trim.isUndefined()) options.shape.trim = trim.as<bool>();
  const val gamma = given["gamma"];
  if (!gamma.isUndefined()) {
    const std::optional<double> g = NumberOf(gamma, kMinGamma, kMaxGamma);
    if (!g) throw BadArgument{GammaUsage("gamma")};
    options.tone.gamma = *g;
  }
  const auto toneLevel = [&](const char* key, int& level) {
    const val value = given[key];
    if (value.isUndefined()) return;
    const std::optional<int> n = WholeNumberOf(value, -kToneLimit, kToneLimit);
    if (!n) throw BadArgument{ToneUsage(key)};
    level = *n;
  };
  toneLevel("contrast", options.tone.contrast);
  toneLevel("brightness", options.tone.brightness);
  const val serpentine = given["serpentine"];
  if (!serpentine.isUndefined()) options.serpentine = serpentine.as<bool>();
  return options;
}

// A caption as the caller gave it: {caption: TEXT, font: a font file's
// bytes (the JavaScript wrapper gives the page's own when the caller gives
// none), size: N|"auto", bold}, as emblemix-cli convert --caption takes
// them; none for no caption or a blank one. Font, size and bold without a
// caption are refused, as the CLI's bad usage. The font is read when the
// caption is drawn (CaptionOf), so that an insert judges the firmware first.
struct CaptionRequest {
  std::string text;
  Bytes font;
  std::optional<int> size;
  bool bold = false;
};

std::optional<CaptionRequest> CaptionRequestOf(const val& given) {
  if (given.isUndefined() || given.isNull() || given.typeOf().as<std::string>() != "object") {
    return std::nullopt;
  }
  const val caption = given["caption"], font = given["font"], size = given["size"],
            bold = given["bold"];
  if (caption.isUndefined() || caption.isNull()) {
    if (!font.isUndefined() || !size.isUndefined() || !bold.isUndefined())
      throw BadArgument{"font, size and bold need caption"};
    return std::nullopt;
  }
  if (caption.typeOf().as<std::string>() != "string") {
    throw BadArgument{"caption takes a string of one or two lines"};
  }
  CaptionRequest request;
  request.text = caption.as<std::string>();
  if (!size.isUndefined() && StringOf(size) != "auto") {
    request.size = WholeNumberOf(size, TEXT_MIN_SIZE, TEXT_MAX_SIZE);
    if (!request.size) {
      throw BadArgument{"size takes a number from " + std::to_string(TEXT_MIN_SIZE) + " to " +
                        std::to_string(TEXT_MAX_SIZE) + ", or auto"};
    }
  }
  if (!bold.isUndefined()) request.bold = bold.as<bool>();
  if (TextLines(request.text).empty()) return std::nullopt;
  if (!font.isUndefined() && !font.isNull()) request.font = BytesOf(font);
  return request;
}

// The caption drawn with the font the request holds. Raises
// TextLogoError(NotAFont) for bytes that are no font.
Caption CaptionOf(const CaptionRequest& request) {
  if (request.font.size() > TEXT_FONT_FILE_LIMIT) throw TextLogoError(TextProblem::NotAFont);
  return {request.text, std::make_shared<const TextFont>(request.font), request.size, request.bold};
}

// The dots set by hand, {touched: [[x, y, b], ...]} (b 1 black, 0 white,
// in the order set), none when not given.
std::vector<TouchedDot> TouchedOf(const val& given) {
  std::vector<TouchedDot> dots;
  if (given.isUndefined() || given.isNull() || given.typeOf().as<std::string>() != "object") {
    return dots;
  }
  const val touched = given["touched"];
  if (touched.isUndefined()) return dots;
  const char* problem = "touched takes an array of [x, y, b]: x and y from 0 to 127, b 0 or 1";
  const auto isArray = [](const val& v) { return val::global("Array").call<bool>("isArray", v); };
  if (!isArray(touched)) throw BadArgument{problem};
  const auto count = touched["length"].as<unsigned>();
  for (unsigned i = 0; i < count; ++i) {
    const val dot = touched[i];
    if (!isArray(dot) || dot["length"].as<unsigned>() != 3) throw BadArgument{problem};
    const std::optional<int> x = WholeNumberOf(dot[0], 0, kLogoSide - 1);
    const std::optional<int> y = WholeNumberOf(dot[1], 0, kLogoSide - 1);
    const std::optional<int> b = WholeNumberOf(dot[2], 0, 1);
    if (!x || !y || !b) throw BadArgument{problem};
    dots.push_back({*x, *y, *b == 1});
  }
  return dots;
}

// Runs `body`, turning the refusals it raises into {error: TEXT}.
template <typename Body>
val Guarded(Body body) {
  try {
    return body();
  } catch (const BadArgument& e) {
    return Refused(e.text);
  } catch (const PictureError& e) {
    return Refused(TextOf(e));
  } catch (const TextLogoError& e) {
    return Refused(TextOf(e));
  } catch (const FileError& e) {
    return Refused(e.what());
  }
}

// A firmware handed over as bytes, loaded as the CLI loads it.
FirmwareSlots Load(const val& bytes) {
  Put(kFirmwarePath, BytesOf(bytes));
  return LoadFirmwareSlots(kFirmwarePath, NativeFileSystem());
}

// Collects InsertLogo's reports.
class PageHost final : public IPatchHost {
 public:
  void Started(int n) override { number = n; }
  void Refused(Rejection why) override { rejection = why; }
  void Written(Destination where, int next) override {
    destination = where;
    number = next;
  }

  std::optional<Rejection> rejection;
  std::optional<Destination> destination;
  int number = 0;
};

// The lines `emblemix-cli check FIRMWARE N` prints.
val Check(const val& bytes, const val& number) {
  return Guarded([&] {
    const int n = CheckedNumber(number);
    Put(kFirmwarePath, BytesOf(bytes));
    File file;
    file.Open(kFirmwarePath, OpenMode::Read);
    const FirmwareCheck check = ValidateFirmware(file, n);
    file.Close();
    const std::string text = CheckReport(check, n);
    val result = val::object();
    result.set("text", text);
    result.set("valid", check.nVerdict == FirmwareVerdict::Valid);
    return result;
  });
}

// The lines `emblemix-cli slots FIRMWARE` prints, and for the page each
// slot's dots (2,048 bytes, a set bit a printed dot) and whether it is empty.
val Slots(const val& bytes) {
  return Guarded([&] {
    const FirmwareSlots firmware = Load(bytes);
    val slots = val::array();
    if (firmware.slots) {
      for (const LogoSlotImage& slot : *firmware.slots) {
        val entry = val::object();
        entry.set("empty", SummarizeSlot(slot).state == SlotState::Empty);
        entry.set("dots", ToJs(slot));
        slots.call<void>("push", entry);
      }
    }
    val result = val::object();
    result.set("text", SlotsReport(firmware));
    result.set("valid", firmware.verdict == FirmwareVerdict::Valid);
    if (firmware.verdict != FirmwareVerdict::Valid) {
      result.set("refusal", std::string(RefusalOf(firmware.verdict)));
    }
    result.set("slots", slots);
    return result;
  });
}

// Slot n as the 2,110-byte picture `emblemix-cli extract` writes.
val Extract(const val& bytes, const val& number) {
  return Guarded([&] {
    const int n = CheckedNumber(number);
    const FirmwareSlots firmware = Load(bytes);
    if (!firmware.slots) throw BadArgument{RefusalOf(firmware.verdict)};
    val result = val::object();
    result.set("bytes", ToJs(MakeLogoPicture((*firmware.slots)[static_cast<std::size_t>(n - 1)])));
    return result;
  });
}

// Any picture as the 2,110-byte logo `emblemix-cli convert` writes, with
// the caption and the touched dots of the options too.
val Convert(const val& bytes, const val& options) {
  return Guarded([&] {
    ConversionOptions conversion = OptionsOf(options);
    const std::optional<CaptionRequest> caption = CaptionRequestOf(options);
    conversion.touched = TouchedOf(options);
    val result = val::object();
    try {
      if (caption) conversion.caption = CaptionOf(*caption);
      result.set("bytes", ToJs(MakeLogoPicture(ConvertPicture(PictureBytesOf(bytes), conversion))));
    } catch (const TextLogoError& e) {
      return Refused(CaptionTextOf(e));
    }
    return result;
  });
}

// A text logo's options, as emblemix-cli text's: {size: N|"auto" for every
// line, or an array of one for each line; align: "left"|"center"|"right";
// bold: true|false; frame: 0 to 4}, each optional.
TextLogoOptions TextOptionsOf(const val& given, std::size_t lines) {
  TextLogoOptions options;
  if (given.isUndefined() || given.isNull()) return options;
  const auto sizeOf = [](const val& size) -> std::optional<int> {
    if (StringOf(size) == "auto") return std::nullopt;
    if (const std::optional<int> n = WholeNumberOf(size, TEXT_MIN_SIZE, TEXT_MAX_SIZE)) return n;
    throw BadArgument{"size takes a number from " + std::to_string(TEXT_MIN_SIZE) + " to " +
                      std::to_string(TEXT_MAX_SIZE) +
                      ", or auto, or an array of one for each line"};
  };
  const val size = given["size"];
  if (!size.isUndefined()) {
    if (val::global("Array").call<bool>("isArray", size)) {
      const auto count = size["length"].as<unsigned>();
      for (unsigned i = 0; i < count; ++i) options.sizes.push_back(sizeOf(size[i]));
      if (options.sizes.size() != lines) {
        throw BadArgument{"size gives " + std::to_string(count) + " sizes for " +
                          std::to_string(lines) + (lines == 1 ? " line" : " lines")};
      }
    } else {
      options.sizes.push_back(sizeOf(size));
    }
  }
  const val align = given["align"];
  if (!align.isUndefined()) {
    options.align = ChoiceOf<TextAlign>(
        align,
        {{"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}},
        "align takes left, center or right");
  }
  const val bold = given["bold"];
  if (!bold.isUndefined()) options.bold = bold.as<bool>();
  const val frame = given["frame"];
  if (!frame.isUndefined()) {
    const std::optional<int> n = WholeNumberOf(frame, 0, TEXT_MAX_FRAME);
    if (!n) throw BadArgument{"frame takes a number from 0 to " + std::to_string(TEXT_MAX_FRAME)};
    options.frame = *n;
  }
  return options;
}

// Text drawn with a font file (the JavaScript wrapper gives the page's own
// when the caller gives none) as the 2,110-byte logo `emblemix-cli text
// --font` writes: {bytes, dots, sizes} (the logo, its dots and each line's
// size in dots), or {error}.
val Text(const val& font, const std::string& text, const val& options) {
  return Guarded([&] {
    const TextLogoOptions textOptions = TextOptionsOf(options, TextLines(text).size());
    Bytes bytes = BytesOf(font);
    if (bytes.size() > TEXT_FONT_FILE_LIMIT) throw TextLogoError(TextProblem::NotAFont);
    const TextFont face(std::move(bytes));
    const TextLogo logo = RenderTextLogo(face, text, textOptions);
    val sizes = val::array();
    for (const int size : logo.sizes) sizes.call<void>("push", size);
    val result = val::object();
    result.set("bytes", ToJs(MakeLogoPicture(logo.dots)));
    result.set("dots", ToJs(logo.dots));
    result.set("sizes", sizes);
    return result;
  });
}

// What a picture would write ("Будет записано"): fits only when the OK
// command accepts it; then its dots and whether its palette is reversed.
val PictureView(const val& bytes) {
  return Guarded([&] {
    Put(kPicturePath, BytesOf(bytes));
    const PictureLook look = LookAtLogoPicture(kPicturePath, NativeFileSystem());
    val result = val::object();
    const bool fits = look.state == PictureLook::State::Fits;
    result.set("fits", fits);
    if (fits) {
      result.set("dots", ToJs(look.logo));
      result.set("inverted", look.invertedPalette);
    }
    return result;
  });
}

// The OK command on the bytes in hand: {outcome: "ok", bytes, next} with the
// patched firmware and the number that follows, or {outcome: TEXT}. With
// `convert` (an object of conversion options), the picture is converted
// first, as `insert --convert` does (its caption's font read after the
// firmware's verdict).
val Insert(const val& firmware, const val& picture, const val& number, const val& convert) {
  val result = val::object();
  try {
    const int n = CheckedNumber(number);
    const bool converting =
        !convert.isUndefined() && !convert.isNull() &&
        !(convert.typeOf().as<std::string>() == "boolean" && !convert.as<bool>());
    ConversionOptions conversion = OptionsOf(convert);
    const std::optional<CaptionRequest> caption = CaptionRequestOf(convert);
    conversion.touched = TouchedOf(convert);
    Put(kFirmwarePath, BytesOf(firmware));
    Put(kPicturePath, BytesOf(picture));
    PageHost host;
    if (converting) {
      InsertLogoMadeBy(kFirmwarePath, n, host, NativeFileSystem(), InsertOptions{}, [&] {
        if (caption) conversion.caption = CaptionOf(*caption);
        return ConvertPicture(ReadPictureFile(kPicturePath, NativeFileSystem()), conversion);
      });
    } else {
      InsertLogo(kFirmwarePath, kPicturePath, n, host);
    }
    if (host.rejection) {
      result.set("outcome", std::string(TextOf(*host.rejection)));
    } else if (host.destination != Destination::OverSource) {
      // MEMFS lets the job's firmware be written: anything else is no result.
      result.set("outcome", std::string(TextOf(Rejection::NoOutputFile)));
    } else {
      result.set("outcome", std::string("ok"));
      result.set("bytes", ToJs(Get(kFirmwarePath)));
      result.set("next", host.number);
    }
  } catch (const BadArgument& e) {
    result.set("outcome", e.text);
  } catch (const PictureError& e) {
    result.set("outcome", TextOf(e));
  } catch (const TextLogoError& e) {
    result.set("outcome", CaptionTextOf(e));
  } catch (const FileError& e) {
    result.set("outcome", std::string(e.what()));
  }
  return result;
}

// The converter's picture, decoded as the CLI's conversion decodes it and
// placed once for each placement, as the dialog's converter does, so that
// each change of options only redoes the two levels: a placement that the
// first decoding did not give is decoded when it is first asked for, and a
// turn or trim is placed again from the levels decoded (ReshapeDecoding).
struct ConverterPicture {
  Bytes encoded;
  ConverterDecoding decoded;  // its view as decoded (not turned)
};
std::optional<ConverterPicture> converter;

// Opens a picture for the converter: {width, height, view: {width, height,
// rgb}} (the size its header states, and the picture fitted into side x
// side for showing), or {error}.
val ConverterOpen(const val& bytes, int side) {
  return Guarded([&] {
    converter.reset();
    Bytes encoded = PictureBytesOf(bytes);
    ConverterDecoding decoded = DecodeForConverter(encoded, Placement::Fit, side);
    const StatedSize size = StatedPictureSize(encoded);
    val result = val::object();
    result.set("width", size.width);
    result.set("height", size.height);
    val shown = val::object();
    shown.set("width", decoded.view.width);
    shown.set("height", decoded.view.height);
    shown.set("rgb", ToJs({decoded.view.pixels.data(), decoded.view.pixels.size()}));
    result.set("view", shown);
    converter = ConverterPicture{std::move(encoded), std::move(decoded)};
    return result;
  });
}

// The open picture's view turned and mirrored as `options` (as
// Emblemix.convert takes them) place the picture, its EXIF orientation
// first and its trim aside: {width, height, rgb}, or {error}.
val ConverterView(const val& options) {
  return Guarded([&] {
    if (!converter) throw BadArgument{"no picture is open in the converter"};
    const RgbaImage view = ShapedView(converter->decoded.view,
                                      UprightShape(converter->encoded, OptionsOf(options).shape));
    val result = val::object();
    result.set("width", view.width);
    result.set("height", view.height);
    result.set("rgb", ToJs({view.pixels.data(), view.pixels.size()}));
    return result;
  });
}

// --- The page's converter: its caption and touched dots -----------------

// The font the converter's captions are drawn with (the page's own), set
// once by the page: the file's bytes, for a recipe's SHA-256, and the face.
struct ConverterFont {
  Bytes bytes;
  std::shared_ptr<const TextFont> face;
};
std::optional<ConverterFont> converterFont;

void ConverterSetFont(const val& bytes) {
  Bytes file = BytesOf(bytes);
  auto face = std::make_shared<const TextFont>(file);
  converterFont = ConverterFont{std::move(file), std::move(face)};
}

// The converter's options: as Emblemix.convert takes them (OptionsOf,
// CaptionRequestOf, TouchedOf), but that a caption is drawn in the
// converter's font.
ConversionOptions ConverterOptionsOf(const val& given) {
  ConversionOptions options = OptionsOf(given);
  if (const std::optional<CaptionRequest> caption = CaptionRequestOf(given)) {
    if (!converterFont) throw BadArgument{"the converter has no font for a caption"};
    options.caption = Caption{caption->text, converterFont->face, caption->size, caption->bold};
  }
  options.touched = TouchedOf(given);
  return options;
}

// The caption laid out for the last render, kept while it stays the same
// (its text, size and boldness), so that other changes do not draw it again.
struct KeptCaption {
  std::string text;
  std::optional<int> size;
  bool bold = false;
  CaptionLayout layout;
};
std::optional<KeptCaption> keptCaption;

const CaptionLayout& CaptionLayoutOf(const ConversionOptions& options) {
  static const CaptionLayout none;
  if (!options.caption) return none;
  const Caption& caption = *options.caption;
  if (!keptCaption || keptCaption->text != caption.text || keptCaption->size != caption.size ||
      keptCaption->bold != caption.bold) {
    keptCaption.reset();
    try {
      keptCaption = KeptCaption{caption.text, caption.size, caption.bold, LayOutCaption(caption)};
    } catch (const TextLogoError& e) {
      throw BadArgument{CaptionTextOf(e)};
    }
  }
  return keptCaption->layout;
}

// The open picture converted with `options` (ConverterOptionsOf): {dots,
// bytes, otsu, warning, sizes} (the slot's dots, the 2,110-byte logo, the
// automatic threshold of its placement after the tone on the picture's
// area, the warning of large black areas, "" when none, and the caption's
// size of each line, empty without one), or {error}.
val ConverterRender(const val& options) {
  return Guarded([&] {
    if (!converter) throw BadArgument{"no picture is open in the converter"};
    const ConversionOptions conversion = ConverterOptionsOf(options);
    const CaptionLayout& layout = CaptionLayoutOf(conversion);
    ConverterDecoding& decoded = converter->decoded;
    if (!(decoded.shape == conversion.shape) || decoded.pictureRows != layout.pictureRows) {
      ReshapeDecoding(decoded, conversion.shape, layout.pictureRows);
    }
    auto& placed = decoded.placed;
    if (!placed[static_cast<std::size_t>(conversion.placement)])
      DecodeMissingPlacements(converter->encoded, decoded);
    const GreyLogo& logo = *placed[static_cast<std::size_t>(conversion.placement)];
    const LogoSlotImage dots = FinishLogo(logo, conversion, layout);
    val result = val::object();
    result.set("otsu", OtsuThreshold(Toned(logo, conversion.tone), layout.pictureRows));
    val sizes = val::array();
    for (const int size : layout.sizes) sizes.call<void>("push", size);
    result.set("sizes", sizes);
    const std::optional<int> share = LargeBlackShare(dots);
    result.set("warning", share ? BlackShareText(*share) : std::string());
    result.set("dots", ToJs(dots));
    result.set("bytes", ToJs(MakeLogoPicture(dots)));
    return result;
  });
}

// The role of a dropped file, as the dialog gives it: "firmware" or
// "picture".
std::string RoleOf(const std::string& name, double size) {
  return RoleOfFile(name, static_cast<std::uint64_t>(size)) == FileRole::Firmware ? "firmware"
                                                                                  : "picture";
}

// A typed logo number: 1 to 12, or {error: the dialog's range message}.
val LogoNumberOf(const std::string& text) {
  const std::optional<int> n = ParseLogoNumber(text);
  if (!n) return Refused(NumberRangeText());
  val result = val::object();
  result.set("number", *n);
  return result;
}

// The values of a text's marks that constants give: the page never types
// those numbers itself.
std::vector<std::string> ConstantsOf(const std::string& id) {
  if (id == "IDS_NUMBER_RANGE" || id == "TXT_PAGE_SLOT_RANGE") {
    return {std::to_string(LOGO_SLOT_COUNT)};
  }
  if (id == "TXT_TEXT_SIZE_RANGE") {
    return {std::to_string(TEXT_MIN_SIZE), std::to_string(TEXT_MAX_SIZE)};
  }
  return {};
}

// The page's words: the Russian text of `id` in the table of texts
// (job/texts.txt: "IDS_SLOT_NOW", "TXT_SLOT", ...) with its marks filled in,
// from the constants where they name them, else from `values` (an array,
// each value as JavaScript's String() writes it); "" for an id the table
// does not have. A mark without a value stays as it is.
std::string Words(const std::string& id, const val& values) {
  const auto entry = std::find_if(std::begin(texts::kAll), std::end(texts::kAll),
                                  [&](const texts::Text& t) { return id == t.id; });
  if (entry == std::end(texts::kAll)) return "";
  std::vector<std::string> given = ConstantsOf(id);
  if (given.empty() && val::global("Array").call<bool>("isArray", values)) {
    const auto count = values["length"].as<unsigned>();
    for (unsigned i = 0; i < count && i < 9; ++i) {
      given.push_back(val::global("String")(values[i]).as<std::string>());
    }
  }
  for (std::size_t k = given.size(); k < 9; ++k) given.push_back("%" + std::to_string(k + 1));
  return FillIn(entry->russian, {given[0], given[1], given[2], given[3], given[4], given[5],
                                 given[6], given[7], given[8]});
}

// --- The page's converter: its undo and redo ----------------------------

// The converter's steps, kept as the dialog's are (EditHistory), each the
// page's state of the controls and hand-set dots as its JSON text.
class ConverterHistory {
 public:
  explicit ConverterHistory(std::string opened) : history_(std::move(opened)) {}
  void Reset(std::string opened) { history_.Reset(std::move(opened)); }
  void Push(std::string state) { history_.Push(std::move(state)); }
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // The state stepped to; the current one where there is no step to take.
  std::string Undo() { return history_.CanUndo() ? history_.Undo() : history_.Current(); }
  std::string Redo() { return history_.CanRedo() ? history_.Redo() : history_.Current(); }
  std::string Current() const { return history_.Current(); }

 private:
  EditHistory<std::string> history_;
};

// --- The page's converter: its recipe --------------------------------------

// The name a recipe gives the page's own font, which draws its captions.
constexpr char kPageFontName[] = "emblemix-page-font.ttf";

// The recipe of the open picture (named `sourceName`) converted with
// `options` (ConverterOptionsOf), for the logo saved as `logoName`: {text,
// name} (the recipe's JSON text and its file name beside the logo's), or
// {error}.
val ConverterRecipe(const val& options, const std::string& sourceName,
                    const std::string& logoName) {
  return Guarded([&] {
    if (!converter) throw BadArgument{"no picture is open in the converter"};
    const ConversionOptions conversion = ConverterOptionsOf(options);
    const std::string text = conversion.caption
                                 ? WriteRecipe(conversion, sourceName, converter->encoded,
                                               kPageFontName, converterFont->bytes)
                                 : WriteRecipe(conversion, sourceName, converter->encoded);
    val result = val::object();
    result.set("text", text);
    result.set("name", RecipePathFor(logoName));
    return result;
  });
}

// A recipe file's bytes read strictly, for the open picture: {options} (as
// ConverterOptionsOf takes them, every key there but threshold (none: Otsu's)
// and dither (none: the threshold), and size without a caption's size), or
// {error} in the page's words (the picture not the recipe's source, a
// caption not in the page's font).
val ConverterOpenRecipe(const val& bytes) {
  return Guarded([&] {
    if (!converter) throw BadArgument{"no picture is open in the converter"};
    try {
      const val length = bytes["length"];
      if (length.typeOf().as<std::string>() == "number" &&
          length.as<double>() > static_cast<double>(kRecipeFileLimit)) {
        throw RecipeError(RecipeProblem::TooLarge, "");
      }
      const Bytes file = BytesOf(bytes);
      const Recipe recipe =
          ReadRecipe(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
      CheckRecipeSource(recipe, converter->encoded);
      const ConversionOptions options =
          converterFont ? RecipeOptions(recipe, converterFont->face, converterFont->bytes)
                        : RecipeOptions(recipe);
      val given = val::object();
      constexpr const char* kPlacements[] = {"fit", "fill", "center"};
      given.set("placement", std::string(kPlacements[static_cast<int>(options.placement)]));
      given.set("rotate", options.shape.rotate);
      val mirror = val::array();
      if (options.shape.mirrorLeftRight) mirror.call<void>("push", std::string("horizontal"));
      if (options.shape.mirrorTopBottom) mirror.call<void>("push", std::string("vertical"));
      given.set("mirror", mirror);
      given.set("trim", options.shape.trim);
      given.set("gamma", options.tone.gamma);
      given.set("contrast", options.tone.contrast);
      given.set("brightness", options.tone.brightness);
      if (options.threshold) given.set("threshold", *options.threshold);
      for (const DitherName& dither : kDitherNames) {
        if (dither.method == options.method) given.set("dither", std::string(dither.name));
      }
      given.set("serpentine", options.serpentine);
      given.set("invert", options.invert);
      if (options.caption) {
        given.set("caption", options.caption->text);
        given.set("bold", options.caption->bold);
        if (options.caption->size) given.set("size", *options.caption->size);
      }
      val touched = val::array();
      for (const TouchedDot& dot : options.touched) {
        val entry = val::array();
        entry.call<void>("push", dot.x);
        entry.call<void>("push", dot.y);
        entry.call<void>("push", dot.black ? 1 : 0);
        touched.call<void>("push", entry);
      }
      given.set("touched", touched);
      val result = val::object();
      result.set("options", given);
      return result;
    } catch (const RecipeError& e) {
      return Refused(TextOf(e));
    }
  });
}

}  // namespace

EMSCRIPTEN_BINDINGS(emblemix_converter) {
  emscripten::function("converterRecipe", &ConverterRecipe);
  emscripten::function("converterOpenRecipe", &ConverterOpenRecipe);
  emscripten::function("converterSetFont", &ConverterSetFont);
  emscripten::class_<ConverterHistory>("ConverterHistory")
      .constructor<std::string>()
      .function("reset", &ConverterHistory::Reset)
      .function("push", &ConverterHistory::Push)
      .function("canUndo", &ConverterHistory::CanUndo)
      .function("canRedo", &ConverterHistory::CanRedo)
      .function("undo", &ConverterHistory::Undo)
      .function("redo", &ConverterHistory::Redo)
      .function("current", &ConverterHistory::Current);
}

EMSCRIPTEN_BINDINGS(emblemix) {
  emscripten::function("check", &Check);
  emscripten::function("slots", &Slots);
  emscripten::function("extract", &Extract);
  emscripten::function("convert", &Convert);
  emscripten::function("text", &Text);
  emscripten::function("insert", &Insert);
  emscripten::function("pictureView", &PictureView);
  emscripten::function("converterOpen", &ConverterOpen);
  emscripten::function("converterRender", &ConverterRender);
  emscripten::function("converterView", &ConverterView);
  emscripten::function("roleOf", &RoleOf);
  emscripten::function("logoNumberOf", &LogoNumberOf);
  emscripten::function("words", &Words);
}

}  // namespace emblemix::web
