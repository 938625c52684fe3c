// PNG on Windows through the Windows Imaging Component: its PNG encoder
// writes a 4-bit colour-mapped PNG from a 4bpp indexed frame with a
// 16-entry palette, and a palette entry with alpha 0 as transparent (tRNS).
#include <initguid.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "tools/korvadsp/image_files.h"

namespace korvadsp {
namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface** out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for this thread for the life of the object, when it was not on yet.
class ComForThisThread {
 public:
  ComForThisThread() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComForThisThread() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // RPC_E_CHANGED_MODE: on already, in the other threading model; usable.
  bool on() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// The encoded file, held in memory by the stream, copied into `file`.
bool CopyStreamTo(IStream* stream, std::FILE* file) {
  HGLOBAL memory = nullptr;
  STATSTG status = {};
  if (FAILED(GetHGlobalFromStream(stream, &memory)) ||
      FAILED(stream->Stat(&status, STATFLAG_NONAME))) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(status.cbSize.QuadPart);
  const void* at = GlobalLock(memory);
  if (at == nullptr) return false;
  const bool written = std::fwrite(at, 1, bytes, file) == bytes;
  GlobalUnlock(memory);
  return written && std::fflush(file) == 0;
}

}  // namespace

bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero) {
  if (!HasPictureShape(dib)) return false;
  const UINT width = static_cast<UINT>(DibWidth(dib));
  const UINT height = static_cast<UINT>(DibHeight(dib));
  const ComForThisThread com;
  if (!com.on()) return false;

  Com<IWICImagingFactory> factory;
  Com<IWICPalette> palette;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> frame_options;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()))) ||
      FAILED(factory->CreatePalette(palette.out()))) {
    return false;
  }

  WICColor colours[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    const std::uint8_t* entry = dib.header() + kColourTableOffset + 4 * i;  // blue, green, red, 0
    const std::uint32_t alpha = transparent_zero && i == 0 ? 0x00 : 0xFF;
    colours[i] = alpha << 24 | static_cast<std::uint32_t>(entry[2]) << 16 |
                 static_cast<std::uint32_t>(entry[1]) << 8 | entry[0];
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat4bppIndexed;
  if (FAILED(palette->InitializeCustom(colours, kColourCount)) ||
      FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), frame_options.out())) ||
      FAILED(frame->Initialize(frame_options.get())) || FAILED(frame->SetSize(width, height)) ||
      FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat4bppIndexed ||
      FAILED(frame->SetPalette(palette.get()))) {
    return false;
  }
  // A DIB row and a 4bpp row have the same bytes, high nibble first; the
  // DIB's first row is the picture's bottom row, and WIC takes the top first.
  // Each row goes straight from the locked block.
  const UINT row_bytes = width / 2;
  for (UINT y = 0; y < height; ++y) {
    auto* row =
        const_cast<BYTE*>(dib.pixels() + static_cast<std::size_t>(height - 1 - y) * row_bytes);
    if (FAILED(frame->WritePixels(1, row_bytes, row_bytes, row))) return false;
  }
  return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()) &&
         CopyStreamTo(stream.get(), file);
}

}  // namespace korvadsp
