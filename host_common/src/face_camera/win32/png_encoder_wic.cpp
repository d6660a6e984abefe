// The PNG of a picture through the Windows Imaging Component: a bitmap over
// the RGBA pixels, converted to 24-bit BGR (alpha dropped), encoded into a
// stream in memory with the encoder's default options. The calling thread
// enters the multithreaded apartment for the encoding.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include "host_common/face_camera/png_encoder.h"
#include "host_common/win32_com_ref.h"

namespace host {
namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgba, UINT width, UINT height) {
  ComRef<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.put()))))
    return {};
  ComRef<IWICBitmap> bitmap;
  if (FAILED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppRGBA, width * 4,
                                             width * 4 * height, const_cast<BYTE*>(rgba.data()), bitmap.put())))
    return {};
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(bitmap.p, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return {};
  ComRef<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return {};
  ComRef<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)))
    return {};
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  if (FAILED(encoder->CreateNewFrame(frame.put(), options.put())) || FAILED(frame->Initialize(options.p)) ||
      FAILED(frame->SetSize(width, height)))
    return {};
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->SetPixelFormat(&format)) || FAILED(frame->WriteSource(converter.p, nullptr)) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return {};
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  std::vector<uint8_t> png(static_cast<size_t>(stat.cbSize.LowPart));
  LARGE_INTEGER start{};
  if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return {};
  ULONG read = 0;
  if (FAILED(stream->Read(png.data(), static_cast<ULONG>(png.size()), &read))) return {};
  png.resize(read);
  return png;
}

}  // namespace

std::vector<uint8_t> EncodeRgbaAsPng(const std::vector<uint8_t>& rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return {};
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::vector<uint8_t> png = Encode(rgba, static_cast<UINT>(width), static_cast<UINT>(height));
  if (SUCCEEDED(entered)) CoUninitialize();
  return png;
}

}  // namespace host
