// The face camera's cameras on Windows: Media Foundation's video capture
// devices (MFEnumDeviceSources), each opened through a source reader with
// video processing, which converts and scales the native mode to RGB32.
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include "host_common/face_camera/camera_source.h"
#include "host_common/win32_com_ref.h"
#include "plugin_common/utf8.h"

namespace host {
namespace {

constexpr DWORD kFirstVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

// Reads a text attribute of a device as UTF-8, or an empty string if it can't be read. The system
// allocates the text, so it has to be freed here; the cast holds because WCHAR is 16 bits wide on
// Windows.
std::string AllocatedString(IMFActivate* device, const GUID& key) {
  WCHAR* text = nullptr;
  UINT32 length = 0;
  if (FAILED(device->GetAllocatedString(key, &text, &length)) || !text) return {};
  std::string utf8 = plugin_common::WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
  CoTaskMemFree(text);
  return utf8;
}

// The readable attributes of a type, with the type itself kept for setting it again.
CameraMediaType Describe(IMFMediaType* type) {
  CameraMediaType out;
  UINT32 a = 0, b = 0;
  // An attribute the type lacks leaves its field unset rather than failing the whole description.
  if (SUCCEEDED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &a, &b))) out.frameSize = CameraFrameSize{a, b};
  if (SUCCEEDED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &a, &b))) out.frameRate = CameraFrameRate{a, b};
  GUID subtype{};
  // The first part of a Media Foundation video subtype holds the four-character code, or a
  // Direct3D format number for RGB32.
  if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) out.subtypeCode = subtype.Data1;
  UINT32 stride = 0;
  // The stride is stored unsigned but is meant as signed: 0xFFFFF600 becomes -2560, a 640-pixel
  // RGB32 picture whose rows run from bottom to top.
  if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) out.defaultStride = static_cast<int32_t>(stride);
  // The caller keeps its own reference; this one belongs to the handle, whose deleter releases it.
  // The type thus lives as long as any copy of the description.
  type->AddRef();
  out.handle = std::shared_ptr<const void>(type, [](const void* p) {
    static_cast<IMFMediaType*>(const_cast<void*>(p))->Release();
  });
  return out;
}

// Takes over the caller's reference to the sample, without adding one.
class MfSample : public CameraSample {
 public:
  explicit MfSample(IMFSample* sample) { _sample.p = sample; }
  // The body runs before the members are released, so the buffer is unlocked while it still
  // exists.
  ~MfSample() override { Unlock(); }
  CameraResult Lock(const uint8_t*& data, size_t& length) override {
    // A sample may consist of several buffers; this gives a single one with all the bytes in a
    // row.
    HRESULT hr = _sample->ConvertToContiguousBuffer(_buffer.put());
    if (FAILED(hr)) return hr;
    BYTE* bytes = nullptr;
    DWORD maximum = 0, current = 0;
    if (FAILED(hr = _buffer->Lock(&bytes, &maximum, &current))) return hr;
    _locked = true;
    data = bytes;
    // The bytes in use, not the capacity of the buffer.
    length = current;
    return kCameraOk;
  }
  void Unlock() override {
    if (_locked) _buffer->Unlock();
    _locked = false;
  }

 private:
  ComRef<IMFSample> _sample;
  ComRef<IMFMediaBuffer> _buffer;
  bool _locked = false;
};

class MfReader : public CameraReader {
 public:
  // Takes over the reference from the creation call.
  explicit MfReader(IMFSourceReader* reader) { _reader.p = reader; }
  CameraResult GetNativeMediaType(uint32_t index, CameraMediaType& type) override {
    ComRef<IMFMediaType> native;
    // The portable mark for the current type is translated into Media Foundation's own.
    const DWORD i = index == kCurrentTypeIndex ? static_cast<DWORD>(MF_SOURCE_READER_CURRENT_TYPE_INDEX) : index;
    const HRESULT hr = _reader->GetNativeMediaType(kFirstVideoStream, i, native.put());
    if (FAILED(hr)) return hr;
    type = Describe(native.get());
    return kCameraOk;
  }
  CameraResult GetCurrentMediaType(CameraMediaType& type) override {
    ComRef<IMFMediaType> current;
    const HRESULT hr = _reader->GetCurrentMediaType(kFirstVideoStream, current.put());
    if (FAILED(hr)) return hr;
    type = Describe(current.get());
    return kCameraOk;
  }
  CameraResult SetCurrentMediaType(const CameraMediaType& type) override {
    if (!type.handle) return E_POINTER;
    // The handle has to come from Describe, since it is cast back unchecked. The const is removed
    // only because the interface takes a plain pointer.
    auto* mediaType = static_cast<IMFMediaType*>(const_cast<void*>(type.handle.get()));
    return _reader->SetCurrentMediaType(kFirstVideoStream, nullptr, mediaType);
  }
  CameraResult SetRgb32Output(std::optional<CameraFrameSize> size) override {
    ComRef<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(type.put());
    if (FAILED(hr)) return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
    // Without a size the attribute is left out, and the choice is up to the reader.
    if (size) MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, size->width, size->height);
    return _reader->SetCurrentMediaType(kFirstVideoStream, nullptr, type.get());
  }
  // A synchronous read that blocks until the reader has something to report. Success doesn't
  // promise a sample: at the end of the stream, for one, there is none, and read.sample is then
  // left as it was.
  CameraResult ReadSample(CameraRead& read) override {
    DWORD stream = 0, flags = 0;
    LONGLONG timestamp = 0;
    IMFSample* sample = nullptr;
    const HRESULT hr = _reader->ReadSample(kFirstVideoStream, 0, &stream, &flags, &timestamp, &sample);
    // Wrapped before the result is checked, so a sample is released on each path.
    if (sample) read.sample = std::make_unique<MfSample>(sample);
    if (FAILED(hr)) return hr;
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) read.flags |= kCameraEndOfStream;
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) read.flags |= kCameraMediaTypeChanged;
    return kCameraOk;
  }
  CameraResult Flush() override { return _reader->Flush(kFirstVideoStream); }

 private:
  ComRef<IMFSourceReader> _reader;
};

// Holds the opened device; its reference is taken over from ActivateObject.
class MfMediaSource : public CameraMediaSource {
 public:
  explicit MfMediaSource(IMFMediaSource* source) { _source.p = source; }
  void Shutdown() override { _source->Shutdown(); }
  IMFMediaSource* get() const { return _source.get(); }

 private:
  ComRef<IMFMediaSource> _source;
};

// The video capture devices as activation objects; empty on failure.
struct DeviceArray {
  IMFActivate** devices = nullptr;
  UINT32 count = 0;
  ~DeviceArray() { Release(); }
  // Releases each activation object, then the array the system allocated. The fields are reset, so
  // a second call, such as the destructor's, does nothing. The struct must not be copied, or both
  // copies would release the same objects.
  void Release() {
    for (UINT32 i = 0; i < count; ++i)
      if (devices[i]) devices[i]->Release();
    CoTaskMemFree(devices);
    devices = nullptr;
    count = 0;
  }
};

// The filter for MFEnumDeviceSources: video capture devices only. The 1 is just the initial room
// for attributes.
HRESULT CreateVideoCaptureAttributes(ComRef<IMFAttributes>& attributes) {
  HRESULT hr = MFCreateAttributes(attributes.put(), 1);
  if (SUCCEEDED(hr)) hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                                               MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
  return hr;
}

// Keeps the order of the array, so a position in this list is also the index for Activate. The
// symbolic link serves as the id.
std::vector<CameraDevice> Names(const DeviceArray& array) {
  std::vector<CameraDevice> devices;
  for (UINT32 i = 0; i < array.count; ++i) {
    devices.push_back({AllocatedString(array.devices[i], MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK),
                       AllocatedString(array.devices[i], MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME)});
  }
  return devices;
}

// The calls build on each other: Startup, PrepareEnumeration, EnumerateDevices, Activate,
// CreateReader.
class MfSession : public CameraSession {
 public:
  // COM is entered for the calling thread and left in the destructor, so the session has to be
  // created and destroyed on the same thread.
  MfSession() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~MfSession() override {
    // The members would only be released after this body, when Media Foundation and COM are
    // already closed, so they are let go by hand first.
    _array.Release();
    _attributes.Reset();
    if (_started) MFShutdown();
    CoUninitialize();
  }
  CameraResult Startup() override {
    const HRESULT hr = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    // Only a startup that succeeded may be matched by MFShutdown.
    _started = SUCCEEDED(hr);
    return hr;
  }
  CameraResult PrepareEnumeration() override { return CreateVideoCaptureAttributes(_attributes); }
  CameraResult EnumerateDevices(std::vector<CameraDevice>& devices) override {
    // The activation objects stay in the session, because Activate opens the device from them.
    const HRESULT hr = MFEnumDeviceSources(_attributes.get(), &_array.devices, &_array.count);
    if (FAILED(hr)) {
      _array.Release();
      return hr;
    }
    devices = Names(_array);
    return hr;
  }
  CameraResult Activate(size_t index, std::shared_ptr<CameraMediaSource>& source) override {
    if (index >= _array.count) return E_INVALIDARG;
    IMFMediaSource* opened = nullptr;
    const HRESULT hr = _array.devices[index]->ActivateObject(IID_PPV_ARGS(&opened));
    // The whole array is released whether or not the device opened, so another Activate needs a
    // new enumeration first.
    _array.Release();
    if (FAILED(hr)) return hr;
    source = std::make_shared<MfMediaSource>(opened);
    return hr;
  }
  CameraResult CreateReader(const std::shared_ptr<CameraMediaSource>& source,
                            std::unique_ptr<CameraReader>& reader) override {
    auto* mfSource = dynamic_cast<MfMediaSource*>(source.get());
    if (!mfSource) return E_INVALIDARG;
    ComRef<IMFAttributes> attributes;
    MFCreateAttributes(attributes.put(), 1);
    // SetRgb32Output depends on this: without video processing the reader doesn't convert the
    // camera's YUV formats to RGB32. If the attributes couldn't be created, null is passed and the
    // reader has its defaults.
    if (attributes.get()) attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
    IMFSourceReader* created = nullptr;
    const HRESULT hr = MFCreateSourceReaderFromMediaSource(mfSource->get(), attributes.get(), &created);
    if (FAILED(hr)) return hr;
    reader = std::make_unique<MfReader>(created);
    return hr;
  }

 private:
  bool _started = false;
  ComRef<IMFAttributes> _attributes;
  DeviceArray _array;
};

class MfCameraSystem : public CameraSystem {
 public:
  std::vector<CameraDevice> ListDevices() override {
    std::vector<CameraDevice> devices;
    // Fails if the thread already runs COM in the other threading mode. The listing then goes on
    // with the COM that is there.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {
      ComRef<IMFAttributes> attributes;
      DeviceArray array;
      if (SUCCEEDED(CreateVideoCaptureAttributes(attributes)) &&
          SUCCEEDED(MFEnumDeviceSources(attributes.get(), &array.devices, &array.count))) {
        devices = Names(array);
      }
      // Done by hand because both would otherwise be destroyed at the end of the block, after
      // MFShutdown.
      array.Release();
      attributes.Reset();
      MFShutdown();
    }
    // Matches only an entry that succeeded, including the one that reports COM as already entered;
    // after a failed entry it would undo someone else's.
    if (SUCCEEDED(com)) CoUninitialize();
    return devices;
  }
  std::unique_ptr<CameraSession> OpenSession() override { return std::make_unique<MfSession>(); }
};

}  // namespace

std::shared_ptr<CameraSystem> MakePlatformCameraSystem() { return std::make_shared<MfCameraSystem>(); }

}  // namespace host
