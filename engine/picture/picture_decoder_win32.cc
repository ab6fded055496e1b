// The picture decoder on Windows: the portable decoder (stb_image) for
// PNG, JPEG, GIF and BMP, as on every other platform, and the system's
// imaging component (WIC) for the formats only Windows reads (TIFF, ICO and
// whatever codecs the system has), all lossless ones there, so a TIFF gives
// what a PNG of the same pixels gives.
//
// WIC's pixels are copied in the frame's own format where it is one of the
// common ones (8-bit grey, 24-bit BGR, 32-bit BGR or BGRA) and put in order
// here, in strips of rows, so that no full-size copy is made beside the
// result (and none at all when they go to a PictureSink); any other format
// goes through the system's converter to 32-bit BGRA, strip by strip too.
#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/picture/picture_decoder.h"

namespace emblemix {

namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The bytes a strip of rows is copied through: small enough to stay in the
// processor's cache.
constexpr std::size_t kStripBytes = 256 * 1024;

// How the frame's pixels are read: WIC's pixel format, its bytes a pixel,
// and the channels of the result (the byte order of each is fixed below).
struct Layout {
  const GUID* format;
  UINT sourceBytes;
  int channels;
};

constexpr Layout kGrey{&GUID_WICPixelFormat8bppGray, 1, 1};
constexpr Layout kBgr{&GUID_WICPixelFormat24bppBGR, 3, 3};
constexpr Layout kBgrx{&GUID_WICPixelFormat32bppBGR, 4, 3};
constexpr Layout kBgra{&GUID_WICPixelFormat32bppBGRA, 4, 4};

// Puts `count` pixels of `layout` in the order of RgbaImage.
void PutInOrder(const Layout& layout, const BYTE* from, std::uint8_t* to, std::size_t count) {
  if (layout.channels == 1) {
    std::copy(from, from + count, to);
  } else if (layout.channels == 3) {
    for (std::size_t i = 0; i < count; ++i, from += layout.sourceBytes, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  } else {
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
}

// True when one of the system's decoders knows the bytes' format by its
// signature: a picture that then fails to decode is damaged, not some
// other kind of file. (Wine's CreateDecoderFromStream reports a decoder
// that fails on a cut file as no decoder at all.)
bool AnyDecoderKnows(IWICImagingFactory* factory, IWICStream* stream) {
  ComPtr<IEnumUnknown> decoders;
  if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                                &decoders))) {
    return false;
  }
  for (;;) {
    ComPtr<IUnknown> component;
    ULONG fetched = 0;
    if (decoders->Next(1, &component, &fetched) != S_OK || fetched != 1) return false;
    ComPtr<IWICBitmapDecoderInfo> info;
    BOOL matches = FALSE;
    if (SUCCEEDED(component->QueryInterface(IID_IWICBitmapDecoderInfo,
                                            reinterpret_cast<void**>(&info))) &&
        SUCCEEDED(info->MatchesPattern(stream, &matches)) && matches) {
      return true;
    }
  }
}

// A picture opened by the system's decoder: its first frame as a source of
// pixels in one of the layouts above. Raises PictureError.
class OpenedPicture {
 public:
  explicit OpenedPicture(std::span<const std::uint8_t> encoded) {
    if (encoded.empty() || encoded.size() > UINT_MAX)
      throw PictureError(PictureProblem::NotAPicture);
    // The size the header states decides before the system's decoder
    // reads the picture (some decode it all at once), and damage that
    // shows in the bytes is refused first.
    RefuseStatedTooLarge(encoded);
    RefuseEvidentDamage(encoded);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory_)))) {
      throw PictureError(PictureProblem::NotAPicture);
    }
    if (FAILED(factory_->CreateStream(&stream_)) ||
        FAILED(stream_->InitializeFromMemory(const_cast<BYTE*>(encoded.data()),
                                             static_cast<DWORD>(encoded.size())))) {
      throw PictureError(PictureProblem::Damaged);
    }
    if (FAILED(factory_->CreateDecoderFromStream(stream_.get(), nullptr,
                                                 WICDecodeMetadataCacheOnDemand, &decoder_))) {
      throw PictureError(AnyDecoderKnows(factory_.get(), stream_.get()) ? PictureProblem::Damaged
                         : SniffPictureFormat(encoded) == PictureFormat::Other
                             ? PictureProblem::Unsupported
                             : PictureProblem::NotAPicture);
    }
    WICPixelFormatGUID format{};
    if (FAILED(decoder_->GetFrame(0, &frame_)) || FAILED(frame_->GetSize(&width_, &height_)) ||
        FAILED(frame_->GetPixelFormat(&format))) {
      throw PictureError(PictureProblem::Damaged);
    }
    // The size decides before any allocation.
    if (!PictureSizeAllowed(width_, height_))
      throw PictureError(PictureProblem::TooLarge, width_, height_);
    for (const Layout* own : {&kGrey, &kBgr, &kBgrx, &kBgra}) {
      if (IsEqualGUID(format, *own->format)) layout_ = own;
    }
    source_ = frame_.get();
    if (!IsEqualGUID(format, *layout_->format)) {
      if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame_.get(), &converted_))) {
        throw PictureError(PictureProblem::Damaged);
      }
      source_ = converted_.get();
    }
  }

  UINT width() const { return width_; }
  UINT height() const { return height_; }
  int channels() const { return layout_->channels; }

  // Copies the pixels in strips of rows, in the order of RgbaImage;
  // rowsTo(y, rows) says where rows y to y + rows - 1 go, and done(y, rows)
  // is told when they are there. Raises PictureError.
  template <class RowsTo, class Done>
  void CopyRows(const RowsTo& rowsTo, const Done& done) const {
    // PictureSizeAllowed bounded the size: a row's bytes fit a UINT.
    const UINT sourceStride = width_ * layout_->sourceBytes;
    const UINT stripRows =
        std::max<UINT>(1, static_cast<UINT>(kStripBytes / std::max<UINT>(1, sourceStride)));
    // Grey goes straight to its place; the other formats through a strip.
    std::vector<BYTE> strip(layout_->channels == 1 ? 0 : std::size_t{sourceStride} * stripRows);
    for (UINT y = 0; y < height_; y += stripRows) {
      const UINT rows = std::min(stripRows, height_ - y);
      std::uint8_t* to = rowsTo(y, rows);
      const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width_), static_cast<INT>(rows)};
      BYTE* into = strip.empty() ? to : strip.data();
      if (FAILED(source_->CopyPixels(&rect, sourceStride, sourceStride * rows, into)))
        throw PictureError(PictureProblem::Damaged);
      if (into != to) PutInOrder(*layout_, into, to, std::size_t{width_} * rows);
      done(y, rows);
    }
  }

 private:
  ComPtr<IWICImagingFactory> factory_;
  ComPtr<IWICStream> stream_;
  ComPtr<IWICBitmapDecoder> decoder_;
  ComPtr<IWICBitmapFrameDecode> frame_;
  ComPtr<IWICBitmapSource> converted_;
  IWICBitmapSource* source_ = nullptr;
  const Layout* layout_ = &kBgra;
  UINT width_ = 0, height_ = 0;
};

// COM for this thread while it lives; a thread that has it already keeps
// its own.
class ComForThisThread {
 public:
  ComForThisThread() : init_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComForThisThread() {
    if (SUCCEEDED(init_)) CoUninitialize();
  }
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;

 private:
  HRESULT init_;
};

class WicPictureDecoder final : public PictureDecoder {
 public:
  RgbaImage Decode(std::span<const std::uint8_t> encoded) override {
    if (Portable(encoded)) return StbPictureDecoder().Decode(encoded);
    ComForThisThread com;
    const OpenedPicture picture(encoded);
    RgbaImage image;
    image.width = picture.width();
    image.height = picture.height();
    image.channels = picture.channels();
    const std::size_t row = std::size_t{image.width} * static_cast<std::size_t>(image.channels);
    image.pixels = PixelBuffer(row * image.height);
    picture.CopyRows([&](UINT y, UINT) { return image.pixels.data() + y * row; },
                     [](UINT, UINT) {});
    return image;
  }

  // Strip by strip into the sink: no copy of the whole picture is made.
  void DecodeInto(std::span<const std::uint8_t> encoded, PictureSink& sink) override {
    if (Portable(encoded)) {
      StbPictureDecoder().DecodeInto(encoded, sink);
      return;
    }
    ComForThisThread com;
    const OpenedPicture picture(encoded);
    const std::size_t row =
        std::size_t{picture.width()} * static_cast<std::size_t>(picture.channels());
    sink.Start(picture.width(), picture.height(), picture.channels());
    std::vector<std::uint8_t> strip;
    picture.CopyRows(
        [&](UINT, UINT rows) {
          strip.resize(row * rows);
          return strip.data();
        },
        [&](UINT y, UINT rows) {
          for (UINT i = 0; i < rows; ++i)
            sink.Pixels(y + i, 0, 1, strip.data() + i * row, picture.width());
        });
  }

 private:
  // True for the formats the portable decoder reads, on every platform.
  static bool Portable(std::span<const std::uint8_t> encoded) {
    const PictureFormat format = SniffPictureFormat(encoded);
    return format != PictureFormat::Unknown && format != PictureFormat::Other;
  }
};

}  // namespace

PictureDecoder& NativePictureDecoder() {
  static WicPictureDecoder decoder;
  return decoder;
}

}  // namespace emblemix
