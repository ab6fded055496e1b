// The logo converter over real pictures made by ImageMagick at test time
// (tests/data/make_pictures.sh), and its stages on their own.
#include "engine/picture/logo_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef EMBLEMIX_PICTURE_LIBS
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#endif

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/picture_cases.h"
#include "tools/sample_files.h"

#ifndef EMBLEMIX_PICTURES
#error "EMBLEMIX_PICTURES must name the folder that make_pictures.sh fills"
#endif

namespace emblemix {
namespace {

TEST(ConvertPicture, EveryFormatAndPlacementGivesTheExpectedDots) {
  for (const std::string& failure :
       testing::CheckPictureTable(EMBLEMIX_PICTURES, NativePictureDecoder())) {
    ADD_FAILURE() << failure;
  }
}

// stb_image alone, the decoder of builds without the system's libraries.
TEST(ConvertPicture, ThePortableDecoderGivesTheSameDots) {
  for (const std::string& failure :
       testing::CheckPictureTable(EMBLEMIX_PICTURES, StbPictureDecoder())) {
    ADD_FAILURE() << failure;
  }
}

TEST(ConvertPicture, AnAcceptedLogoWithAThresholdGivesBackItsPixels) {
  const Bytes bmp = MakeDemoLogo();
  LogoPicture picture;
  std::copy(bmp.begin(), bmp.end(), picture.bytes.begin());
  picture.nCount = bmp.size();
  ConversionOptions options;
  options.threshold = 128;
  EXPECT_EQ(ConvertPicture(bmp, options), ConvertLogo(picture).image);
}

// Y = (299 R + 587 G + 114 B) / 1000 rounded half up, exactly: 0, 36, 12 is
// 22.5 (0.299, 0.587 and 0.114 in floating point make it 22.4999...), and
// at alpha 51 over white 208.5.
TEST(ToGrey, WeighsColoursExactlyAndLaysTransparencyOverWhite) {
  const struct {
    const char* what;
    int channels;
    std::initializer_list<std::uint8_t> pixels;
    std::vector<std::uint8_t> levels;
  } rows[] = {
      {"RGBA",
       4,
       {255, 0, 0, 255, /**/ 0, 255, 0, 255, /**/ 0, 0, 255, 255, /**/ 0, 0, 0, 0},
       {76, 150, 29, 255}},
      {"RGBA, half transparent", 4, {0, 0, 0, 128, /**/ 0, 36, 12, 51}, {127, 209}},
      {"RGB, halves round up", 3, {0, 36, 12, /**/ 0, 80, 110, /**/ 255, 255, 255}, {23, 60, 255}},
      {"grey", 1, {0, 77, 255}, {0, 77, 255}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RgbaImage picture{static_cast<std::uint32_t>(row.levels.size()), 1, row.channels,
                      PixelBuffer(row.pixels)};
    EXPECT_EQ(ToGrey(std::move(picture)).levels, row.levels);
  }
}

// A picture many times the logo's size is averaged in whole blocks before it
// is resampled: levels constant in 10 x 10 blocks come out as the blocks'
// levels, one a dot, under fit (1280 x 1280) and fill (the middle 1280 of
// 1600 x 1280); centre takes the middle 128 x 128 pixels as they are.
TEST(PlaceLogo, ALargePictureGivesTheLevelsOfItsBlocks) {
  const auto level = [](std::uint32_t bx, std::uint32_t by) {
    return static_cast<std::uint8_t>((bx * 7 + by * 13) % 256);
  };
  const auto blocks = [&](std::uint32_t width, std::uint32_t height) {
    GreyImage grey{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x)
        grey.levels[std::size_t{y} * width + x] = level(x / 10, y / 10);
    }
    return grey;
  };
  const GreyImage square = blocks(1280, 1280), wide = blocks(1600, 1280);
  const GreyLogo fit = PlaceLogo(square, Placement::Fit);
  const GreyLogo fill = PlaceLogo(wide, Placement::Fill);
  const GreyLogo center = PlaceLogo(wide, Placement::Center);
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      const std::size_t dot = std::size_t{y} * 128 + x;
      ASSERT_EQ(fit[dot], level(x, y)) << "fit at " << x << ", " << y;
      ASSERT_EQ(fill[dot], level(x + 16, y)) << "fill at " << x << ", " << y;
      ASSERT_EQ(center[dot], level((736 + x) / 10, (576 + y) / 10))
          << "center at " << x << ", " << y;
    }
  }
}

// Shapes that change every placement of a picture that is not square.
constexpr PictureShape kShapes[] = {
    {},
    {.rotate = 90, .trim = true},
    {.rotate = 270, .mirrorLeftRight = true},
    {.mirrorLeftRight = true, .mirrorTopBottom = true, .trim = true},
};

// What the dialog keeps (the three placements of the grey picture) gives
// what the CLI's ConvertPicture gives, for every placement, method and shape.
TEST(PlacedLogos, GiveWhatConvertPictureGives) {
  const Bytes photo = ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/photo.jpg");
  const GreyImage grey = ToGrey(NativePictureDecoder().Decode(photo));
  for (const PictureShape& shape : kShapes) {
    const PlacedLogos placed(grey, shape);
    for (const Placement placement : {Placement::Fit, Placement::Fill, Placement::Center}) {
      for (const TwoLevelMethod method : {TwoLevelMethod::Threshold, TwoLevelMethod::FloydSteinberg,
                                          TwoLevelMethod::Atkinson, TwoLevelMethod::Sierra}) {
        for (const std::optional<int> threshold : {std::optional<int>(), std::optional<int>(90)}) {
          ConversionOptions options;
          options.placement = placement;
          options.method = method;
          options.threshold = threshold;
          options.invert = options.serpentine = threshold.has_value();
          options.shape = shape;
          options.tone.gamma = 1.8;
          options.tone.contrast = 20;
          EXPECT_EQ(TwoLevels(placed[placement], options), ConvertPicture(photo, options))
              << static_cast<int>(placement) << " " << static_cast<int>(method) << " rotate "
              << shape.rotate;
        }
      }
    }
  }
}

// What the converter dialog opens on gives, for every placement, what the
// CLI's ConvertPicture gives with the same decoder: photo-1280.jpg needs a
// decoded size of its own for each placement (a quarter for fit, a half for
// fill, every pixel for the centre), an interlaced PNG comes in passes. The
// view of a picture decoded whole is FitForView's.
TEST(DecodeForConverter, PlacesAsConvertPictureDoesAndViewsAsFitForView) {
  for (PictureDecoder* decoder : {&NativePictureDecoder(), &StbPictureDecoder()}) {
    for (const char* file : {"photo-1280.jpg", "half-interlaced-16.png", "photo.png"}) {
      SCOPED_TRACE(std::string(file) + (decoder == &StbPictureDecoder() ? " (stb)" : ""));
      const Bytes bytes = ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/" + file);
      for (const PictureShape& shape : kShapes) {
        ConverterDecoding decoded = DecodeForConverter(bytes, Placement::Fit, shape, 256, *decoder);
        ASSERT_TRUE(decoded.placed[0].has_value());
        DecodeMissingPlacements(bytes, decoded, *decoder);
        for (const Placement placement : {Placement::Fit, Placement::Fill, Placement::Center}) {
          for (const TwoLevelMethod method :
               {TwoLevelMethod::Threshold, TwoLevelMethod::Atkinson}) {
            ConversionOptions options;
            options.placement = placement;
            options.method = method;
            options.shape = shape;
            EXPECT_EQ(TwoLevels(*decoded.placed[static_cast<std::size_t>(placement)], options),
                      ConvertPicture(bytes, options, *decoder))
                << static_cast<int>(placement) << " " << static_cast<int>(method) << " rotate "
                << shape.rotate;
          }
        }
      }
      ConverterDecoding decoded = DecodeForConverter(bytes, Placement::Fit, 256, *decoder);
      // Placed again for each shape in turn from the pixels kept, without
      // decoding.
      DecodeMissingPlacements(bytes, decoded, *decoder);
      for (const PictureShape& shape : kShapes) {
        ReshapeDecoding(decoded, shape);
        for (const Placement placement : {Placement::Fit, Placement::Fill, Placement::Center}) {
          ConversionOptions options;
          options.placement = placement;
          options.shape = shape;
          EXPECT_EQ(TwoLevels(*decoded.placed[static_cast<std::size_t>(placement)], options),
                    ConvertPicture(bytes, options, *decoder))
              << static_cast<int>(placement) << " reshaped, rotate " << shape.rotate;
        }
      }
      if (std::string(file).ends_with(".png")) {
        const RgbaImage view = FitForView(decoder->Decode(bytes), 256);
        EXPECT_EQ(decoded.view.width, view.width);
        EXPECT_EQ(decoded.view.height, view.height);
        EXPECT_TRUE(std::equal(view.pixels.data(), view.pixels.data() + view.pixels.size(),
                               decoded.view.pixels.data()));
      }
    }
  }
}

#ifdef EMBLEMIX_PICTURE_LIBS
// Keeps what a decoder gives when each side may shrink by 8.
class EighthSink final : public PictureSink {
 public:
  std::uint32_t ShrinkAllowed(std::uint32_t, std::uint32_t) override { return 8; }
  void Start(std::uint32_t width, std::uint32_t height, int channels) override {
    image = {width, height, channels, PixelBuffer(std::size_t{width} * height * channels)};
  }
  void Pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
              std::uint32_t count) override {
    ASSERT_EQ(step, 1u);
    const auto channels = static_cast<std::size_t>(image.channels);
    std::copy_n(pixels, count * channels,
                image.pixels.data() + (std::size_t{y} * image.width + x) * channels);
  }
  RgbaImage image;
};

// libjpeg's own scaling by 1/8, to grey levels.
std::vector<std::uint8_t> LibjpegEighthGrey(const Bytes& jpeg, std::uint32_t& width,
                                            std::uint32_t& height) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  width = cinfo.output_width;
  height = cinfo.output_height;
  std::vector<std::uint8_t> grey(std::size_t{width} * height);
  while (cinfo.output_scanline < height) {
    JSAMPROW row = grey.data() + std::size_t{cinfo.output_scanline} * width;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return grey;
}

// The portable decoder reads a JPEG that may shrink by 8 at an eighth of
// its size: its luminance, level for level what libjpeg's scaling gives, for
// grey, colour (whole and halved chroma), progressive and odd-sized JPEGs.
// A CMYK JPEG, whose grey no one channel holds, comes whole, as its colours.
TEST(PortableDecoder, ReadsAJpegAtAnEighthAsLibjpegScalesIt) {
  for (const char* file :
       {"half-grey.jpg", "half-colour.jpg", "half-progressive.jpg", "half-2048.jpg", "photo.jpg",
        "photo-1280.jpg", "photo-odd-progressive.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes bytes = ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/" + file);
    EighthSink sink;
    StbPictureDecoder().DecodeInto(bytes, sink);
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> expected = LibjpegEighthGrey(bytes, width, height);
    ASSERT_EQ(sink.image.channels, 1);
    ASSERT_EQ(sink.image.width, width);
    ASSERT_EQ(sink.image.height, height);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sink.image.pixels.data()));
  }
  EighthSink cmyk;
  StbPictureDecoder().DecodeInto(ReadFileBytes(std::string(EMBLEMIX_PICTURES) + "/half-cmyk.jpg"),
                                 cmyk);
  EXPECT_EQ(cmyk.image.width, 256u);
  EXPECT_EQ(cmyk.image.channels, 3);
}
#endif

// The source view keeps the aspect, lays transparency over white and shows
// grey as grey.
TEST(FitForView, KeepsTheAspectAndLaysTransparencyOverWhite) {
  RgbaImage wide{1000, 10, 4, PixelBuffer(1000 * 10 * 4)};
  for (std::size_t i = 0; i < 1000 * 10; ++i) {
    const bool left = i % 1000 < 500;
    std::uint8_t* p = wide.pixels.data() + 4 * i;
    p[0] = 200, p[1] = 10, p[2] = 0, p[3] = left ? 255 : 0;
  }
  const RgbaImage view = FitForView(wide, 256);
  ASSERT_EQ(view.width, 256u);
  ASSERT_EQ(view.height, 3u);
  ASSERT_EQ(view.channels, 3);
  const auto at = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = view.pixels.data() + 3 * (y * view.width + x);
    return std::vector<std::uint8_t>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(20, 1), (std::vector<std::uint8_t>{200, 10, 0}));
  EXPECT_EQ(at(235, 1), (std::vector<std::uint8_t>{255, 255, 255}));

  RgbaImage tall{2, 4, 1, {90, 90, 90, 90, 90, 90, 90, 90}};
  const RgbaImage grey = FitForView(tall, 256);
  EXPECT_EQ(grey.width, 128u);
  EXPECT_EQ(grey.height, 256u);
  EXPECT_EQ(std::vector<std::uint8_t>(grey.pixels.data(), grey.pixels.data() + 3),
            (std::vector<std::uint8_t>{90, 90, 90}));
}

// The size a header states, which both decoders check before their own
// decoder allocates: read where each format keeps it, 0 x 0 when it is not
// there.
TEST(StatedPictureSize, ReadsEachFormatsHeader) {
  const auto be = [](Bytes& b, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto le = [](Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  be(png, 13, 4);
  png.insert(png.end(), {'I', 'H', 'D', 'R'});
  be(png, 100000, 4);
  be(png, 90000, 4);
  Bytes bmp{'B', 'M'};
  bmp.insert(bmp.end(), 12, 0);  // file size, reserved, pixel offset
  le(bmp, 40, 4);
  le(bmp, 30001, 4);
  le(bmp, static_cast<std::uint32_t>(-2), 4);  // rows top first
  Bytes coreBmp{'B', 'M'};
  coreBmp.insert(coreBmp.end(), 12, 0);
  le(coreBmp, 12, 4);
  le(coreBmp, 300, 2);
  le(coreBmp, 200, 2);
  le(coreBmp, 0, 4);
  Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
  le(gif, 640, 2);
  le(gif, 480, 2);
  // Start, an APP0 segment of 16 bytes, fill bytes, then the frame header.
  Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0};
  be(jpeg, 16, 2);
  jpeg.insert(jpeg.end(), 14, 0);
  jpeg.insert(jpeg.end(), {0xFF, 0xFF, 0xC2});
  be(jpeg, 17, 2);
  jpeg.push_back(8);
  be(jpeg, 3000, 2);
  be(jpeg, 65000, 2);
  const Bytes jpegCut(jpeg.begin(), jpeg.end() - 4);
  Bytes jpegScanFirst{0xFF, 0xD8, 0xFF, 0xDA};
  be(jpegScanFirst, 12, 2);
  jpegScanFirst.insert(jpegScanFirst.end(), 10, 0);
  const Bytes text{'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 't', 'e', 'x', 't'};

  const struct {
    const char* what;
    const Bytes& bytes;
    std::uint32_t width, height;
  } rows[] = {
      {"PNG", png, 100000, 90000},
      {"BMP", bmp, 30001, 2},
      {"BMP, oldest header", coreBmp, 300, 200},
      {"GIF", gif, 640, 480},
      {"JPEG", jpeg, 65000, 3000},
      {"JPEG cut in its frame header", jpegCut, 0, 0},
      {"JPEG without a frame header", jpegScanFirst, 0, 0},
      {"text", text, 0, 0},
  };
  for (const auto& row : rows) {
    const StatedSize size = StatedPictureSize(row.bytes);
    EXPECT_EQ(size.width, row.width) << row.what;
    EXPECT_EQ(size.height, row.height) << row.what;
  }
  // A JPEG that states too many pixels is refused from its header.
  EXPECT_THAT([&] { RefuseStatedTooLarge(jpeg); },
              ::testing::ThrowsMessage<PictureError>(::testing::StrEq("picture too large")));
}

TEST(OtsuThreshold, OneLevelGives128) {
  GreyLogo flat;
  flat.fill(40);
  EXPECT_EQ(OtsuThreshold(flat), 128);
}

}  // namespace
}  // namespace emblemix
