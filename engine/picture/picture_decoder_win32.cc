// The picture decoder on Windows: the system's imaging component (WIC),
// which reads what Windows users have: PNG, JPEG, GIF, BMP of every kind,
// TIFF and ICO.
//
// The pixels are copied in the frame's own format where it is one of the
// common ones (a JPEG's 24-bit BGR or 8-bit grey, 32-bit BGR or BGRA) and
// put in order here, in strips of rows, so that no full-size copy is made
// beside the result; any other format goes through the system's converter
// to 32-bit BGRA, strip by strip too.
#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <climits>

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

class WicPictureDecoder final : public PictureDecoder {
 public:
  RgbaImage Decode(std::span<const std::uint8_t> encoded) override {
    if (encoded.empty() || encoded.size() > UINT_MAX)
      throw PictureError(PictureProblem::NotAPicture);
    // The size the header states decides before the system's decoder
    // reads the picture (some decode it all at once).
    RefuseStatedTooLarge(encoded);
    // COM for this thread; a thread that has it already keeps its own.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct Uninit {
      HRESULT init;
      ~Uninit() {
        if (SUCCEEDED(init)) CoUninitialize();
      }
    } uninit{init};

    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
      throw PictureError(PictureProblem::NotAPicture);
    }
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()),
                                            static_cast<DWORD>(encoded.size())))) {
      throw PictureError(PictureProblem::Damaged);
    }
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, &decoder))) {
      throw PictureError(AnyDecoderKnows(factory.get(), stream.get())
                             ? PictureProblem::Damaged
                             : PictureProblem::NotAPicture);
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(frame->GetPixelFormat(&format))) {
      throw PictureError(PictureProblem::Damaged);
    }
    // The size decides before any allocation.
    if (!PictureSizeAllowed(width, height))
      throw PictureError(PictureProblem::TooLarge, width, height);

    const Layout* layout = &kBgra;
    for (const Layout* own : {&kGrey, &kBgr, &kBgrx, &kBgra}) {
      if (IsEqualGUID(format, *own->format)) layout = own;
    }
    IWICBitmapSource* source = frame.get();
    ComPtr<IWICBitmapSource> converted;
    if (!IsEqualGUID(format, *layout->format)) {
      if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), &converted))) {
        throw PictureError(PictureProblem::Damaged);
      }
      source = converted.get();
    }

    RgbaImage image;
    image.width = width;
    image.height = height;
    image.channels = layout->channels;
    // PictureSizeAllowed bounded the size above: it fits a size_t, and a
    // row's bytes fit a UINT.
    const std::size_t pixels = std::size_t{width} * height;
    image.pixels = PixelBuffer(pixels * static_cast<std::size_t>(layout->channels));
    const UINT sourceStride = width * layout->sourceBytes;
    const UINT stripRows =
        std::max<UINT>(1, static_cast<UINT>(kStripBytes / std::max<UINT>(1, sourceStride)));
    // Grey goes straight into the result; the other formats through a strip.
    std::vector<BYTE> strip(layout->channels == 1 ? 0 : std::size_t{sourceStride} * stripRows);
    for (UINT y = 0; y < height; y += stripRows) {
      const UINT rows = std::min(stripRows, height - y);
      const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(rows)};
      std::uint8_t* to =
          image.pixels.data() + std::size_t{y} * width * static_cast<std::size_t>(layout->channels);
      BYTE* into = strip.empty() ? to : strip.data();
      if (FAILED(source->CopyPixels(&rect, sourceStride, sourceStride * rows, into)))
        throw PictureError(PictureProblem::Damaged);
      if (!strip.empty()) PutInOrder(*layout, strip.data(), to, std::size_t{width} * rows);
    }
    return image;
  }
};

}  // namespace

PictureDecoder& NativePictureDecoder() {
  static WicPictureDecoder decoder;
  return decoder;
}

}  // namespace emblemix
