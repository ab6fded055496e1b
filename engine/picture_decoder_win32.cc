// The picture decoder on Windows: the system's imaging component (WIC),
// which reads what Windows users have: PNG, JPEG, GIF, BMP of every kind,
// TIFF and ICO.
#include <windows.h>

#include <wincodec.h>

#include <climits>

#include "engine/picture_decoder.h"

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

class WicPictureDecoder final : public PictureDecoder {
 public:
  RgbaImage Decode(std::span<const std::uint8_t> encoded) override {
    if (encoded.empty() || encoded.size() > UINT_MAX)
      throw PictureError(PictureProblem::NotAPicture);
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
      throw PictureError(PictureProblem::NotAPicture);
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height))) {
      throw PictureError(PictureProblem::Damaged);
    }
    // The size decides before any allocation.
    if (!PictureSizeAllowed(width, height))
      throw PictureError(PictureProblem::TooLarge, width, height);
    ComPtr<IWICBitmapSource> rgba;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.get(), &rgba))) {
      throw PictureError(PictureProblem::Damaged);
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    // PictureSizeAllowed bounded the size above: it fits a size_t.
    image.pixels = PixelBuffer(static_cast<std::size_t>(4ULL * width * height));
    if (FAILED(rgba->CopyPixels(nullptr, 4 * width, static_cast<UINT>(image.pixels.size()),
                                image.pixels.data()))) {
      throw PictureError(PictureProblem::Damaged);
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
