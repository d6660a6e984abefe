#include "win32_poster_extractor.h"

#include <initguid.h>
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wincodec.h>

#include "host_common/win32_com_ref.h"
#include "win32_dispatcher.h"
#include "win32_text.h"

namespace host {
namespace {

constexpr UINT kPosterCompletionMessage = 0x8061;
constexpr DWORD kFirstVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr int kMaxReads = 32;

PosterOutcome Fail(const char* step, HRESULT hr) { return StepFailure(step, static_cast<uint32_t>(hr)); }

// Steps 12 to 28: from the locked frame memory to the JPEG file.
PosterOutcome EncodeJpeg(BYTE* data, DWORD length, UINT32 width, UINT32 height, UINT32 pitch, bool bottomUp,
                         const std::wstring& dest, int32_t maxWidth, int32_t quality) {
  ComRef<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()));
  if (FAILED(hr)) return Fail("WICImagingFactory", hr);
  ComRef<IWICBitmap> bitmap;
  hr = factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGR, pitch, length, data, bitmap.put());
  if (FAILED(hr)) return Fail("CreateBitmapFromMemory", hr);
  IWICBitmapSource* source = bitmap.p;

  ComRef<IWICBitmapFlipRotator> flip;
  if (bottomUp) {
    if (FAILED(factory->CreateBitmapFlipRotator(flip.put())) ||
        FAILED(flip->Initialize(source, WICBitmapTransformFlipVertical))) {
      return Fail("FlipRotator", E_FAIL);
    }
    source = flip.p;
  }
  const PosterSize size = ScaledPosterSize(width, height, maxWidth);
  ComRef<IWICBitmapScaler> scaler;
  if (size.width != width || size.height != height) {
    if (FAILED(factory->CreateBitmapScaler(scaler.put())) ||
        FAILED(scaler->Initialize(source, size.width, size.height, WICBitmapInterpolationModeFant))) {
      return Fail("BitmapScaler", E_FAIL);
    }
    source = scaler.p;
  }
  ComRef<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.put()))) return Fail("CreateFormatConverter", hr);
  hr = converter->Initialize(source, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                             WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return Fail("FormatConverter::Initialize", hr);
  ComRef<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.put()))) return Fail("CreateStream", hr);
  if (FAILED(hr = stream->InitializeFromFilename(dest.c_str(), GENERIC_WRITE))) return Fail("InitializeFromFilename", hr);
  ComRef<IWICBitmapEncoder> encoder;
  if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.put()))) {
    return Fail("CreateEncoder", hr);
  }
  if (FAILED(hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache))) return Fail("Encoder::Initialize", hr);
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  if (FAILED(hr = encoder->CreateNewFrame(frame.put(), options.put()))) return Fail("CreateNewFrame", hr);
  if (quality > 0 && options.p) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = static_cast<float>(quality > 100 ? 100 : quality) / 100.0f;
    options->Write(1, &option, &value);
  }
  if (FAILED(hr = frame->Initialize(options.p))) return Fail("Frame::Initialize", hr);
  frame->SetSize(size.width, size.height);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  frame->SetPixelFormat(&format);
  if (FAILED(hr = frame->WriteSource(converter.p, nullptr))) return Fail("WriteSource", hr);
  if (FAILED(hr = frame->Commit())) return Fail("Frame::Commit", hr);
  if (FAILED(hr = encoder->Commit())) return Fail("Encoder::Commit", hr);
  return PosterOutcome{true, size.width, size.height, {}};
}

// Steps 1 to 11, then the encoding with the buffer locked; between the reads
// the job gives up when the channel closes.
PosterOutcome ExtractPosterFrame(const PosterRequest& request, const std::wstring& src, const std::wstring& dest,
                                 int32_t maxWidth, int32_t quality) {
  ComRef<IMFAttributes> attributes;
  HRESULT hr = MFCreateAttributes(attributes.put(), 1);
  if (FAILED(hr)) return Fail("MFCreateAttributes", hr);
  attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, 1);
  ComRef<IMFSourceReader> reader;
  if (FAILED(hr = MFCreateSourceReaderFromURL(src.c_str(), attributes.p, reader.put()))) {
    return Fail("MFCreateSourceReaderFromURL", hr);
  }
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
  reader->SetStreamSelection(kFirstVideoStream, TRUE);
  ComRef<IMFMediaType> wanted;
  if (FAILED(hr = MFCreateMediaType(wanted.put()))) return Fail("MFCreateMediaType", hr);
  wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  wanted->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
  if (FAILED(hr = reader->SetCurrentMediaType(kFirstVideoStream, nullptr, wanted.p))) {
    return Fail("SetCurrentMediaType(RGB32)", hr);
  }
  ComRef<IMFMediaType> current;
  if (FAILED(hr = reader->GetCurrentMediaType(kFirstVideoStream, current.put()))) return Fail("GetCurrentMediaType", hr);
  UINT64 packedSize = 0;
  hr = current->GetUINT64(MF_MT_FRAME_SIZE, &packedSize);
  const UINT32 width = static_cast<UINT32>(packedSize >> 32), height = static_cast<UINT32>(packedSize);
  if (FAILED(hr) || width == 0 || height == 0) return Fail("MFGetAttributeSize", FAILED(hr) ? hr : S_OK);
  UINT32 strideBits = 0;
  INT32 stride = SUCCEEDED(current->GetUINT32(MF_MT_DEFAULT_STRIDE, &strideBits)) ? static_cast<INT32>(strideBits) : 0;
  const UINT32 pitch = stride == 0 ? width * 4 : static_cast<UINT32>(stride < 0 ? -stride : stride);
  const bool bottomUp = stride < 0;

  ComRef<IMFSample> sample;
  for (int read = 0; read < kMaxReads && !sample.p; ++read) {
    if (request.Interrupted()) return Fail("interrupted", static_cast<HRESULT>(kStepAborted));
    DWORD flags = 0;
    if (FAILED(hr = reader->ReadSample(kFirstVideoStream, 0, nullptr, &flags, nullptr, sample.put()))) {
      return Fail("ReadSample", hr);
    }
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
  }
  if (!sample.p) return Fail("ReadSample: no video sample", E_FAIL);
  ComRef<IMFMediaBuffer> buffer;
  if (FAILED(hr = sample->ConvertToContiguousBuffer(buffer.put()))) return Fail("ConvertToContiguousBuffer", hr);
  BYTE* data = nullptr;
  DWORD length = 0;
  if (FAILED(hr = buffer->Lock(&data, nullptr, &length))) return Fail("IMFMediaBuffer::Lock", hr);
  PosterOutcome outcome = length < pitch * height
                              ? Fail("buffer too small", E_FAIL)
                              : EncodeJpeg(data, length, width, height, pitch, bottomUp, dest, maxWidth, quality);
  buffer->Unlock();
  return outcome;
}

}  // namespace

PosterOutcome Win32PosterExtractor::Extract(const PosterRequest& request) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
  PosterOutcome outcome = ExtractPosterFrame(request, Utf8ToUtf16(request.src), Utf8ToUtf16(request.dest),
                                             request.maxWidth, request.quality);
  if (SUCCEEDED(started)) MFShutdown();
  if (SUCCEEDED(com)) CoUninitialize();
  return outcome;
}

std::unique_ptr<VideoPosterChannel> CreateVideoPosterChannel(engine::BinaryMessenger& messenger) {
  return std::make_unique<VideoPosterChannel>(
      messenger, std::make_shared<Win32PosterExtractor>(),
      std::make_unique<MessageWindowDispatcher>(L"PelorinVideoPosterMarshalWindow", kPosterCompletionMessage));
}

}  // namespace host
