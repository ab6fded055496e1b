// The logo converter: any decoded picture to the 128 x 128 two-level logo.
//
//   RgbaImage --ToGrey--> GreyImage --Reshape--> GreyImage --PlaceLogo-->
//   GreyLogo --FinishLogo (TwoLevels: tone, two levels, invert; then the
//   caption and the touched dots)--> dots
//
// Grey is Y = 0.299 R + 0.587 G + 0.114 B with transparent pixels laid over
// white. The picture is first turned upright (a JPEG's EXIF orientation),
// turned and mirrored as asked and its near-white margins trimmed
// (Reshape); placement fits the whole picture (aspect kept, centred, white
// margins), fills the square (aspect kept, centred crop) or centres it
// without scaling (cropped when larger); scaling averages areas when
// shrinking (stb_image_resize), and a picture of 128 x 128 is not resampled.
// The placed levels are toned (gamma, contrast, brightness); two levels come
// from a threshold T (a dot is black when Y < T; by default Otsu's choice on
// the toned picture), an ordered (Bayer) matrix or error diffusion
// (Floyd–Steinberg, Atkinson, Jarvis–Judice–Ninke, Stucki, Sierra, each
// optionally serpentine); inverting is the last step on the picture. A
// caption (LayOutCaption) takes the bottom rows of the logo, and the
// picture is placed, toned and made two levels in the rows above it (the
// picture's area) alone; the caption's dots are drawn after that, and the
// dots touched by hand last. Each stage is a
// function of its own, so that an interactive front end keeps the placed
// pictures (PlacedLogos) and redoes only what changed; FitForView gives it
// the picture to show beside the result. DecodeForConverter gives both
// without a whole RGBA picture, from the pixels the CLI's conversion decodes
// (a large JPEG at a reduced size), whose grey levels it keeps so that a
// turn or trim is placed again without decoding (ReshapeDecoding); so a
// front end shows what the CLI makes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/logo_picture.h"
#include "engine/picture/picture_decoder.h"
#include "engine/picture/text_logo.h"

namespace emblemix {

// Grey levels, rows top first.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> levels;
};

using GreyLogo = std::array<std::uint8_t, kLogoSide * kLogoSide>;

enum class Placement { Fit, Fill, Center };
enum class TwoLevelMethod {
  Threshold,
  FloydSteinberg,
  Atkinson,
  Bayer2,
  Bayer4,
  Bayer8,
  Jarvis,
  Stucki,
  Sierra,
};

// The names the front ends give the ways to two levels other than the
// threshold, as `--dither NAME` takes them.
struct DitherName {
  const char* name;
  TwoLevelMethod method;
};
inline constexpr DitherName kDitherNames[] = {
    {"floyd-steinberg", TwoLevelMethod::FloydSteinberg},
    {"atkinson", TwoLevelMethod::Atkinson},
    {"bayer2", TwoLevelMethod::Bayer2},
    {"bayer4", TwoLevelMethod::Bayer4},
    {"bayer8", TwoLevelMethod::Bayer8},
    {"jarvis", TwoLevelMethod::Jarvis},
    {"stucki", TwoLevelMethod::Stucki},
    {"sierra", TwoLevelMethod::Sierra},
};

// What is done to the whole picture before it is placed, in this order:
// turned clockwise by `rotate` degrees, mirrored left-right and/or top-bottom
// (both: a half turn), and trimmed of its outer rows and columns whose every
// level is at least kTrimLevel (a picture near white everywhere stays whole).
struct PictureShape {
  int rotate = 0;  // 0, 90, 180 or 270
  bool mirrorLeftRight = false;
  bool mirrorTopBottom = false;
  bool trim = false;

  // Whether the shape changes any picture (otherwise it is the picture as
  // decoded).
  bool Reshapes() const { return rotate % 360 != 0 || mirrorLeftRight || mirrorTopBottom || trim; }
  bool operator==(const PictureShape&) const = default;
};

inline constexpr int kTrimLevel = 240;

// The tone of the placed levels g (0 to 255), in this order: g <- 255 (g /
// 255)^(1 / gamma); g <- (g - 128) (100 + contrast) / 100 + 128; g <- g +
// 2.55 brightness; then clamped to 0 to 255 and rounded to the nearest level.
struct Tone {
  double gamma = 1;    // 0.1 to 10
  int contrast = 0;    // -100 to 100
  int brightness = 0;  // -100 to 100

  bool operator==(const Tone&) const = default;
};

inline constexpr double kMinGamma = 0.1, kMaxGamma = 10;
inline constexpr int kToneLimit = 100;  // contrast and brightness: -100 to 100

// A dot of the logo set by hand: column x and row y (0 to kLogoSide - 1,
// from the top left), black (a printed dot) or white.
struct TouchedDot {
  int x = 0;
  int y = 0;
  bool black = true;

  bool operator==(const TouchedDot&) const = default;
};

// One or two lines of text (TextLines) drawn centred at the bottom of the
// logo, kCaptionGap dots above the bottom edge, with the picture placed into
// the rows above them less kCaptionGap more. `size` is the height of a
// capital letter in dots as `text` takes it; none: the largest size at which
// the lines fit a third of the logo's height. The refusals of a text logo
// apply (TextLogoError).
struct Caption {
  std::string text;
  std::shared_ptr<const TextFont> font;
  std::optional<int> size;  // TEXT_MIN_SIZE to TEXT_MAX_SIZE
  bool bold = false;
};

inline constexpr int kCaptionMaxLines = 2;
inline constexpr int kCaptionGap = 2;
// The box a caption's lines fit: the logo's width less kCaptionGap on each
// side, a third of its height.
inline constexpr int kCaptionBoxWidth = kLogoSide - 2 * kCaptionGap;
inline constexpr int kCaptionBoxHeight = kLogoSide / 3;

struct ConversionOptions {
  Placement placement = Placement::Fit;
  TwoLevelMethod method = TwoLevelMethod::Threshold;
  std::optional<int> threshold;  // 0 to 255; none: Otsu's choice
  bool invert = false;
  PictureShape shape;
  Tone tone;
  // Error diffusion goes right to left on every second row (the second, the
  // fourth, ...), its kernel mirrored; no effect on a threshold or a matrix.
  bool serpentine = false;
  // A caption under the picture (none: the picture takes the whole logo).
  std::optional<Caption> caption;
  // Dots set by hand on the finished logo, in the order they were set (a
  // later one of the same dot wins).
  std::vector<TouchedDot> touched;
};

// Grey levels of a picture, transparent pixels over white, rounded half
// up. The RGBA pixels are released (the picture is consumed), so that both
// never take memory at once for long.
GreyImage ToGrey(RgbaImage&& picture);

// The picture turned, mirrored and trimmed as `shape` says.
GreyImage Reshape(GreyImage grey, const PictureShape& shape);

// The shape that the conversion of `encoded` with `shape` gives its decoded
// pixels: a JPEG's EXIF orientation first (so that it is upright), then
// `shape`. PlacedLogos of a picture decoded whole is made with it.
PictureShape UprightShape(std::span<const std::uint8_t> encoded, const PictureShape& shape);

// The picture placed into the picture's area, the logo's first pictureRows
// rows (1 to kLogoSide; less under a caption: CaptionLayout), its width
// the logo's: fit and centre centre it in the area, fill crops it to the
// area's aspect; the rows below the area are white.
GreyLogo PlaceLogo(const GreyImage& grey, Placement placement, int pictureRows = kLogoSide);

// The picture reshaped and placed in each of the three ways into the
// picture's area, made once: all that an interactive front end keeps of a
// large picture for one shape and area, so that no other change of options
// resamples it again. FinishLogo((*this)[p], options, layout) is what
// ConvertPicture gives for the same picture and options whose shape is
// shape() and whose caption's layout has pictureRows().
class PlacedLogos {
 public:
  PlacedLogos() = default;
  explicit PlacedLogos(const GreyImage& grey, const PictureShape& shape = {},
                       int pictureRows = kLogoSide);
  const GreyLogo& operator[](Placement placement) const;
  const PictureShape& shape() const { return shape_; }
  int pictureRows() const { return pictureRows_; }

 private:
  std::array<GreyLogo, 3> logos_{};  // in the order of Placement
  PictureShape shape_;
  int pictureRows_ = kLogoSide;
};

// The picture fitted into a side x side square for showing (aspect kept,
// at least 1 x 1), laid over white: 3 channels (R, G, B). A large picture
// is averaged in whole blocks before it is resampled.
RgbaImage FitForView(const RgbaImage& picture, int side);

// A view (3 channels, as FitForView gives it) turned and mirrored as
// `shape` says, its trim aside: what a front end shows beside the result,
// given the shape that UprightShape makes of the picture's and the user's
// (so that it shows the picture as it is placed, EXIF orientation first).
RgbaImage ShapedView(const RgbaImage& view, const PictureShape& shape);

// What an interactive front end keeps of a picture decoded the way the
// CLI's conversion decodes it (DecodeForConverter): the placements that
// decoding gave, each what ConvertPicture places for that placement, the
// shape, the picture's area and the same decoder, and the view.
struct ConverterDecoding {
  std::array<std::optional<GreyLogo>, 3> placed;  // in the order of Placement
  RgbaImage view;               // as FitForView of the pixels decoded; 0 x 0 when not asked for
  PictureShape shape;           // the shape asked for, after `upright`
  int pictureRows = kLogoSide;  // the picture's area the placements are in
  // The grey levels as decoded for each placement that has them (one
  // decoding may serve several), and the shape that makes the picture
  // upright (its EXIF orientation): what ReshapeDecoding places again from.
  std::array<std::shared_ptr<const GreyImage>, 3> pixels;
  PictureShape upright;
};

// Decodes `encoded` once, exactly as ConvertPicture(encoded, {first, ...,
// shape, caption}, decoder) does (at the reduced size that placement allows,
// where the decoder can reduce), reshapes it and places it into the
// picture's area of pictureRows rows (a caption's
// CaptionLayout::pictureRows; kLogoSide without a caption) in `first` and in
// each other placement that ConvertPicture would place from those same
// pixels; fits the decoded pixels (not reshaped) into viewSide x viewSide
// when viewSide > 0. The pixels decoded do not depend on the area. Raises
// PictureError.
ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     int viewSide,
                                     PictureDecoder& decoder = NativePictureDecoder());
ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     const PictureShape& shape, int viewSide,
                                     PictureDecoder& decoder = NativePictureDecoder());
ConverterDecoding DecodeForConverter(std::span<const std::uint8_t> encoded, Placement first,
                                     const PictureShape& shape, int pictureRows, int viewSide,
                                     PictureDecoder& decoder = NativePictureDecoder());

// Places the pictures `decoded` holds again for another shape (and another
// picture's area, when a caption's height changed), without decoding again:
// what DecodeForConverter would give with `shape` and `pictureRows` (an
// interactive front end's turn, trim or caption, redrawn at once).
void ReshapeDecoding(ConverterDecoding& decoded, const PictureShape& shape);
void ReshapeDecoding(ConverterDecoding& decoded, const PictureShape& shape, int pictureRows);

// Decodes `encoded` again for each placement that `decoded` lacks (once for
// all that share a decoded size), as DecodeForConverter does with
// decoded.shape and decoded.pictureRows; the view is left. Raises
// PictureError.
void DecodeMissingPlacements(std::span<const std::uint8_t> encoded, ConverterDecoding& decoded,
                             PictureDecoder& decoder = NativePictureDecoder());

// Otsu's threshold for a placed picture: T that best splits the levels of
// its area (the first pictureRows rows) into black (Y < T) and white; 128
// when they have a single level.
int OtsuThreshold(const GreyLogo& logo, int pictureRows = kLogoSide);

// The placed levels toned.
GreyLogo Toned(const GreyLogo& logo, const Tone& tone);

// The dots of a placed picture (a set bit is black: a printed dot) in its
// area, the first pictureRows rows, as options say: toned, made two levels
// (no error diffused below the area) and inverted; the rows below the area
// white. options.placement, shape, caption and touched are not used here.
LogoSlotImage TwoLevels(const GreyLogo& logo, const ConversionOptions& options,
                        int pictureRows = kLogoSide);

// A caption laid out once: its black dots, and the picture's area above it.
// The lines' block of dots stands centred across the logo with its last row
// kCaptionGap rows above the bottom edge; the picture's area is the rows
// above the block less kCaptionGap more. Without a caption (none, or a text
// of no line: TextLines empty) no dots and the whole logo.
struct CaptionLayout {
  LogoSlotImage dots{};         // a set bit is black; only below pictureRows
  int pictureRows = kLogoSide;  // the picture's area: rows 0 to pictureRows - 1
  std::vector<int> sizes;       // each line's capital height in dots; empty: no caption
};

// Lays out the caption's lines (TextLines, at most kCaptionMaxLines) at
// caption.size, else at the largest size at which their block of dots fits
// kCaptionBoxWidth x kCaptionBoxHeight (a size given must fit it too).
// Raises TextLogoError as RenderTextLogo does (TooManyLines for more than
// kCaptionMaxLines lines) and std::invalid_argument for a caption of text
// without a font. REQUIRES: caption.size within TEXT_MIN_SIZE to
// TEXT_MAX_SIZE.
CaptionLayout LayOutCaption(const Caption& caption);
CaptionLayout LayOutCaption(const std::optional<Caption>& caption);

// The finished logo from the levels placed into layout.pictureRows:
// TwoLevels on the picture's area, then the caption's dots (never
// inverted), then each of options.touched set to its colour in order (a
// later one of a dot wins). ConvertPicture gives FinishLogo of its placed
// levels, so every front end that keeps them gets the same dots. Raises
// std::invalid_argument for a touched dot outside the logo.
LogoSlotImage FinishLogo(const GreyLogo& placed, const ConversionOptions& options,
                         const CaptionLayout& layout);

// The share of black dots in percent, rounded half up, when more than half
// of the dots are black; none otherwise.
std::optional<int> LargeBlackShare(const LogoSlotImage& dots);

// The whole conversion of an encoded picture: the caption laid out first
// (LayOutCaption), the picture placed into its area, FinishLogo. Raises
// PictureError, and as LayOutCaption and FinishLogo do.
LogoSlotImage ConvertPicture(std::span<const std::uint8_t> encoded,
                             const ConversionOptions& options,
                             PictureDecoder& decoder = NativePictureDecoder());

}  // namespace emblemix
