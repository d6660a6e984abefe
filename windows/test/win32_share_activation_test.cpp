/*
 * Runs host::ReadSharePayload over host::SystemShareActivation with fake Windows Runtime objects
 * in place of the system's. A test fills in a Script, and FakeActivation turns it into the source
 * of activation factories; calls then lead from the app instance through the arguments and the
 * share operation to the data view, its items and its bitmap. Operations complete on other
 * threads, so the waiting code is exercised too. The fakes refer to the Script and record into it,
 * so it has to outlive them. Files are real ones in a temporary folder of the test.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winstring.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_common/share_payload.h"
#include "share_test_temp.h"
#include "win32_share_activation.h"
#include "winrt_fakes.h"
#include "winrt_share_declarations.h"

namespace {

namespace fs = std::filesystem;
using namespace winrt_share;
using winrt_fakes::Fake;
using winrt_fakes::Give;

// The caller owns the returned string. The length is passed explicitly, so the text is not cut at
// an embedded null character. An empty text gives a null HSTRING, which is how the Windows Runtime
// represents an empty string.
HSTRING MakeString(const std::wstring& text) {
  HSTRING s = nullptr;
  WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), &s);
  return s;
}

// What the fake activation offers, and what it saw.
struct Script {
  bool hasArgs = true;
  INT32 kind = kActivationKindShareTarget;
  // The ids are the short names FakeFormats gives out: "text", "bitmap", "items" and "weblink".
  // Another spelling is simply a format that the view does not offer.
  std::set<std::wstring> formats;  // the offered format ids
  std::wstring webLink, text;
  // Status the text operation completes with. Anything but Completed also makes its GetResults
  // fail, so the text counts as not having arrived.
  AsyncStatus textStatus = Completed;
  std::vector<std::pair<std::wstring, bool>> items;  // name and whether it is a file, in the sharer's folder
  fs::path sharerFolder;
  std::vector<std::wstring> foldersOpened;
  // The bitmap's way: the shared stream into the decoder, its bitmap into the PNG encoder.
  void* sharedStream = nullptr;
  // These pointers serve as identities and are only compared. They hold no reference, so the
  // objects may be gone by the time a test looks at them and must not be used through them.
  void* decoderInput = nullptr;
  void* decodedBitmap = nullptr;
  void* encodedBitmap = nullptr;
  bool encoderWasPng = false;
  bool targetClosed = false;
  int completions = 0;
  std::vector<std::thread> threads;  // the operations complete on threads of their own
  // The threads use the fakes and this script, so they have to end before its members go away.
  // Destroying a std::thread that is still joinable would also end the whole process.
  ~Script() {
    for (std::thread& t : threads) t.join();
  }
};

// An asynchronous operation whose outcome is fixed when it is made. Nothing happens until
// put_Completed receives a handler; a new thread then invokes it with the status, and the result
// is created when the handler's side asks for it through GetResults.
template <typename TResult>
class FakeOperation : public Fake<IAsyncOp<TResult>> {
 public:
  FakeOperation(Script& s, const IID& handlerId, AsyncStatus status, std::function<TResult()> result)
      : _s(s), _handlerId(handlerId), _status(status), _result(std::move(result)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? this->template Answer<IAsyncOp<TResult>>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOpCompletedHandler<TResult>* handler) override {
    // The handler has to answer to the interface id of its own result type, as the system may ask
    // for it. One that does not is refused here, which shows up as a failed call instead of a wait
    // that never ends. The reference gained by asking is given back at once.
    IUnknown* asked = nullptr;
    if (FAILED(handler->QueryInterface(_handlerId, reinterpret_cast<void**>(&asked)))) return E_NOINTERFACE;
    asked->Release();
    // Both references are taken before the thread starts, because the caller may let go of the
    // operation and the handler as soon as this method returns.
    this->AddRef();
    handler->AddRef();
    _s.threads.emplace_back([this, handler] {
      handler->Invoke(this, _status);
      handler->Release();
      // Comes last: it may be the final reference, and the operation must not be touched after it.
      this->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOpCompletedHandler<TResult>**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults(TResult* results) override {
    // A failed operation creates no result. In the good case a call runs _result anew, so asking
    // twice would make two objects, each owned by whoever asked.
    if (_status != Completed) return E_FAIL;
    *results = _result();
    return S_OK;
  }

 private:
  Script& _s;
  // Kept as a reference, so the id passed in must outlive the operation; a temporary would dangle.
  // The callers pass the named IID constants.
  const IID& _handlerId;
  AsyncStatus _status;
  std::function<TResult()> _result;
};

class FakeUri : public Fake<IUriRuntimeClass> {
 public:
  explicit FakeUri(std::wstring text) : _text(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IUriRuntimeClass>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_AbsoluteUri(HSTRING* value) override {
    *value = MakeString(_text);
    return S_OK;
  }

 private:
  std::wstring _text;
};

// Fills an interface method the intake is not expected to call, so that the class can be
// instantiated. The order in the call table comes from the interface declaration and not from the
// order here. If the intake did call one, it would get E_NOTIMPL and the test would see the
// failure.
#define UNUSED_SLOT(name) \
  HRESULT STDMETHODCALLTYPE name() override { return E_NOTIMPL; }

// The file a stream writes; closing it is recorded.
class FakeStream : public Fake<IRandomAccessStream, IClosableObject> {
 public:
  FakeStream(Script& s, fs::path path) : path(std::move(path)), _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // With two interfaces as bases, each id has to lead to the pointer of its own base. IUnknown
    // goes to the first one every time, since COM tells whether two pointers mean the same object
    // by comparing their IUnknown.
    if (iid == IID_IUnknown || iid == IID_IRandomAccessStream) return Answer<IRandomAccessStream>(this, out);
    if (iid == IID_IClosableObject) return Answer<IClosableObject>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Recorded so that the bitmap test can tell that the target was closed explicitly and not
    // merely released.
    _s.targetClosed = true;
    return S_OK;
  }
  // Public because FakeEncoders reads it to learn which file the encoder has to write.
  fs::path path;

 private:
  Script& _s;
};

class FakeStorageItem;
class FakeFolder : public Fake<IStorageFolder> {
 public:
  FakeFolder(Script& s, fs::path path) : path(std::move(path)), _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IStorageFolder ? Answer<IStorageFolder>(this, out) : E_NOINTERFACE;
  }
  UNUSED_SLOT(CreateFileAsyncOverloadDefaultOptions)
  HRESULT STDMETHODCALLTYPE CreateFileAsync(HSTRING name, INT32 options, IAsyncOp<IStorageFile*>** operation) override;
  // Public because FakeStorageItem::CopyOverload reads it to know where the copy goes.
  fs::path path;

 private:
  Script& _s;
};

// A shared file or folder; a file copies itself as the system does, under a
// unique name when its own is taken.
class FakeStorageItem : public Fake<IStorageItem, IStorageFile> {
 public:
  FakeStorageItem(Script& s, fs::path path, bool file) : _s(s), _path(std::move(path)), _file(file) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IStorageItem) return Answer<IStorageItem>(this, out);
    // A folder answers as a storage item but not as a file, so code that treats one as a file is
    // stopped here.
    if (iid == IID_IStorageFile && _file) return Answer<IStorageFile>(this, out);
    return E_NOINTERFACE;
  }
  UNUSED_SLOT(RenameAsyncOverloadDefaultOptions)
  UNUSED_SLOT(RenameAsync)
  UNUSED_SLOT(DeleteAsyncOverloadDefaultOptions)
  UNUSED_SLOT(DeleteAsync)
  UNUSED_SLOT(GetBasicPropertiesAsync)
  UNUSED_SLOT(get_Attributes)
  UNUSED_SLOT(get_DateCreated)
  UNUSED_SLOT(get_FileType)
  UNUSED_SLOT(get_ContentType)
  UNUSED_SLOT(OpenTransactedWriteAsync)
  HRESULT STDMETHODCALLTYPE OpenAsync(INT32 mode, IAsyncOp<IRandomAccessStream*>** operation) override {
    // The stream is opened to be written to, so any mode other than read-write is refused.
    if (mode != kFileAccessReadWrite) return E_INVALIDARG;
    // The result is created later and on demand, when this item may already have been released.
    // The lambda therefore captures the script and a copy of the path, and not this. The other
    // fakes that start operations do the same.
    Script& s = _s;
    const fs::path path = _path;
    Give<IAsyncOp<IRandomAccessStream*>>(
        new FakeOperation<IRandomAccessStream*>(_s, IID_IStreamCompletedHandler, Completed,
                                                [&s, path]() -> IRandomAccessStream* { return new FakeStream(s, path); }),
        operation);
    return S_OK;
  }
  UNUSED_SLOT(CopyOverloadDefaultNameAndOptions)
  UNUSED_SLOT(CopyOverloadDefaultOptions)
  HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) override {
    *value = MakeString(_path.filename().wstring());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Path(HSTRING* value) override {
    *value = MakeString(_path.wstring());
    return S_OK;
  }
  // True when the question fits the item: a file asked about the file type gives true == true, a
  // folder asked about it gives true == false, and a folder asked about any other type gives false
  // == false, which is true again.
  HRESULT STDMETHODCALLTYPE IsOfType(UINT32 type, boolean* value) override {
    *value = (type == kStorageItemTypeFile) == _file;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyOverload(IStorageFolder* folder, HSTRING name, INT32 option,
                                         IAsyncOp<IStorageFile*>** operation) override {
    // Without unique names a second file of the same name would collide with the first, so another
    // collision option is refused.
    if (option != kNameCollisionGenerateUniqueName) return E_INVALIDARG;
    // WindowsGetStringRawBuffer accepts a null length pointer and gives an empty text for a null
    // string. The cast relies on the folder coming from FakeFolderStatics.
    const fs::path copy = UniqueIn(static_cast<FakeFolder*>(folder)->path, WindowsGetStringRawBuffer(name, nullptr));
    // The copy is made right away, before the operation completes; the operation only delivers an
    // item for the finished file. The source must exist, because copy_file throws otherwise, so
    // the test writes the sharer's files first.
    fs::copy_file(_path, copy);
    Script& s = _s;
    Give<IAsyncOp<IStorageFile*>>(
        new FakeOperation<IStorageFile*>(_s, IID_IStorageFileCompletedHandler, Completed,
                                         [&s, copy]() -> IStorageFile* { return new FakeStorageItem(s, copy, true); }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
  fs::path _path;
  bool _file;
};

// Defined down here because it creates a FakeStorageItem, which has to be a complete type by then.
HRESULT FakeFolder::CreateFileAsync(HSTRING name, INT32 options, IAsyncOp<IStorageFile*>** operation) {
  if (options != kCreationCollisionGenerateUniqueName) return E_INVALIDARG;
  const fs::path file = UniqueIn(path, WindowsGetStringRawBuffer(name, nullptr));
  // Creates the empty file at once, so its name is taken for later calls. The braces matter: with
  // parentheses the statement would declare a variable called file.
  std::ofstream{file};
  Script& s = _s;
  Give<IAsyncOp<IStorageFile*>>(
      new FakeOperation<IStorageFile*>(_s, IID_IStorageFileCompletedHandler, Completed,
                                       [&s, file]() -> IStorageFile* { return new FakeStorageItem(s, file, true); }),
      operation);
  return S_OK;
}

// Offers the plain stream interface as a second base, so the intake has to ask for it to get the
// pointer the decoder takes.
class FakeSharedStream : public Fake<IRandomAccessStreamWithContentType, IRandomAccessStream> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) return Answer<IRandomAccessStreamWithContentType>(this, out);
    if (iid == IID_IRandomAccessStream) return Answer<IRandomAccessStream>(this, out);
    return E_NOINTERFACE;
  }
};

class FakeStreamReference : public Fake<IRandomAccessStreamReference> {
 public:
  explicit FakeStreamReference(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IRandomAccessStreamReference>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE OpenReadAsync(IAsyncOp<IRandomAccessStreamWithContentType*>** operation) override {
    Script& s = _s;
    Give<IAsyncOp<IRandomAccessStreamWithContentType*>>(
        new FakeOperation<IRandomAccessStreamWithContentType*>(
            _s, IID_IContentStreamCompletedHandler, Completed,
            [&s]() -> IRandomAccessStreamWithContentType* {
              auto* stream = new FakeSharedStream();
              // The two bases have different addresses within the object. The cast picks the one
              // the decoder is handed; without it the comparison with decoderInput would fail for
              // the same stream.
              s.sharedStream = static_cast<IRandomAccessStream*>(stream);
              return stream;
            }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
};

// Has no content. The bitmap test only follows its address from the decoder to the encoder.
class FakeSoftwareBitmap : public Fake<ISoftwareBitmap> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<ISoftwareBitmap>(this, out) : E_NOINTERFACE;
  }
};

// The decoded bitmap comes from the frame interface, which the intake has to ask the decoder for;
// the decoder interface itself offers nothing here.
class FakeDecoder : public Fake<IBitmapDecoder, IBitmapFrameWithSoftwareBitmap> {
 public:
  explicit FakeDecoder(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) return Answer<IBitmapDecoder>(this, out);
    if (iid == IID_IBitmapFrameWithSoftwareBitmap) return Answer<IBitmapFrameWithSoftwareBitmap>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetSoftwareBitmapAsync(IAsyncOp<ISoftwareBitmap*>** operation) override {
    Script& s = _s;
    Give<IAsyncOp<ISoftwareBitmap*>>(new FakeOperation<ISoftwareBitmap*>(_s, IID_ISoftwareBitmapCompletedHandler,
                                                                          Completed,
                                                                          [&s]() -> ISoftwareBitmap* {
                                                                            auto* bitmap = new FakeSoftwareBitmap();
                                                                            // Stores the address of the object, while
                                                                            // SetSoftwareBitmap stores the address of the
                                                                            // interface it receives. The two compare equal as
                                                                            // long as the interface sits at the start of the
                                                                            // object, so a further base must not be put in front
                                                                            // of it.
                                                                            s.decodedBitmap = bitmap;
                                                                            return bitmap;
                                                                          }),
                                     operation);
    return S_OK;
  }

 private:
  Script& _s;
};

class FakeDecoders : public Fake<IBitmapDecoderStatics> {
 public:
  explicit FakeDecoders(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IBitmapDecoderStatics>(this, out) : E_NOINTERFACE;
  }
  UNUSED_SLOT(get_BmpDecoderId)
  UNUSED_SLOT(get_JpegDecoderId)
  UNUSED_SLOT(get_PngDecoderId)
  UNUSED_SLOT(get_TiffDecoderId)
  UNUSED_SLOT(get_GifDecoderId)
  UNUSED_SLOT(get_JpegXRDecoderId)
  UNUSED_SLOT(get_IcoDecoderId)
  UNUSED_SLOT(GetDecoderInformationEnumerator)
  HRESULT STDMETHODCALLTYPE CreateAsync(IRandomAccessStream* stream, IAsyncOp<IBitmapDecoder*>** operation) override {
    // Recorded during the call itself, before the decoder exists, so the pointer is there even if
    // the operation's result is never fetched.
    _s.decoderInput = stream;
    Script& s = _s;
    Give<IAsyncOp<IBitmapDecoder*>>(
        new FakeOperation<IBitmapDecoder*>(_s, IID_IBitmapDecoderCompletedHandler, Completed,
                                           [&s]() -> IBitmapDecoder* { return new FakeDecoder(s); }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
};

// The counterpart of FakeOperation for work without a result. It always completes with success,
// and its work runs on the thread started by put_Completed.
class FakeAction : public Fake<IAsyncActionOp> {
 public:
  FakeAction(Script& s, std::function<void()> work) : _s(s), _work(std::move(work)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IAsyncActionOp>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Completed(IAsyncActionCompletedHandler* handler) override {
    IUnknown* asked = nullptr;
    if (FAILED(handler->QueryInterface(IID_IAsyncActionCompletedHandler, reinterpret_cast<void**>(&asked)))) {
      return E_NOINTERFACE;
    }
    asked->Release();
    AddRef();
    handler->AddRef();
    _s.threads.emplace_back([this, handler] {
      // The work is done before the handler is told, so whoever waits for the completion finds the
      // file written. Code that does not wait may still find it empty.
      _work();
      handler->Invoke(this, Completed);
      handler->Release();
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IAsyncActionCompletedHandler**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults() override { return S_OK; }

 private:
  Script& _s;
  std::function<void()> _work;
};

// CreateAsync compares the id it is given with this one, so what counts is that the intake passes
// on what get_PngEncoderId returned.
constexpr GUID kFakePngEncoderId = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};

// Writes "PNG" into its target when flushed.
class FakeEncoder : public Fake<IBitmapEncoder, IBitmapEncoderWithSoftwareBitmap> {
 public:
  FakeEncoder(Script& s, fs::path target) : _s(s), _target(std::move(target)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) return Answer<IBitmapEncoder>(this, out);
    if (iid == IID_IBitmapEncoderWithSoftwareBitmap) return Answer<IBitmapEncoderWithSoftwareBitmap>(this, out);
    return E_NOINTERFACE;
  }
  UNUSED_SLOT(get_EncoderInformation)
  UNUSED_SLOT(get_BitmapProperties)
  UNUSED_SLOT(get_BitmapContainerProperties)
  UNUSED_SLOT(get_IsThumbnailGenerated)
  UNUSED_SLOT(put_IsThumbnailGenerated)
  UNUSED_SLOT(get_GeneratedThumbnailWidth)
  UNUSED_SLOT(put_GeneratedThumbnailWidth)
  UNUSED_SLOT(get_GeneratedThumbnailHeight)
  UNUSED_SLOT(put_GeneratedThumbnailHeight)
  UNUSED_SLOT(get_BitmapTransform)
  UNUSED_SLOT(SetPixelData)
  UNUSED_SLOT(GoToNextFrameAsync)
  UNUSED_SLOT(GoToNextFrameWithEncodingOptionsAsync)
  HRESULT STDMETHODCALLTYPE SetSoftwareBitmap(ISoftwareBitmap* bitmap) override {
    // The bitmap is only noted, and no pixels are read: the written file is the same for any
    // bitmap, which is why the test compares the pointers.
    _s.encodedBitmap = bitmap;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FlushAsync(IAsyncActionOp** action) override {
    // Copied for the lambda, because the encoder may be released before the action's thread writes
    // the file.
    const fs::path target = _target;
    Give<IAsyncActionOp>(new FakeAction(_s, [target] { std::ofstream(target, std::ios::binary) << "PNG"; }), action);
    return S_OK;
  }

 private:
  Script& _s;
  fs::path _target;
};

class FakeEncoders : public Fake<IBitmapEncoderStatics> {
 public:
  explicit FakeEncoders(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IBitmapEncoderStatics>(this, out) : E_NOINTERFACE;
  }
  UNUSED_SLOT(get_BmpEncoderId)
  UNUSED_SLOT(get_JpegEncoderId)
  UNUSED_SLOT(get_TiffEncoderId)
  UNUSED_SLOT(get_GifEncoderId)
  UNUSED_SLOT(get_JpegXREncoderId)
  UNUSED_SLOT(GetEncoderInformationEnumerator)
  HRESULT STDMETHODCALLTYPE get_PngEncoderId(GUID* value) override {
    *value = kFakePngEncoderId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateAsync(GUID encoderId, IRandomAccessStream* stream,
                                        IAsyncOp<IBitmapEncoder*>** operation) override {
    _s.encoderWasPng = encoderId == kFakePngEncoderId;
    // The cast is valid only for a stream made by FakeStorageItem::OpenAsync. The encoder gets the
    // path instead of the stream, since the fake stream cannot take any data.
    const fs::path target = static_cast<FakeStream*>(stream)->path;
    Script& s = _s;
    Give<IAsyncOp<IBitmapEncoder*>>(
        new FakeOperation<IBitmapEncoder*>(_s, IID_IBitmapEncoderCompletedHandler, Completed,
                                           [&s, target]() -> IBitmapEncoder* { return new FakeEncoder(s, target); }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
};

class FakeItemList : public Fake<IStorageItemVectorView> {
 public:
  explicit FakeItemList(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IStorageItemVectorView>(this, out) : E_NOINTERFACE;
  }
  // A call makes a new item, so asking for the same index twice gives two objects for one file. An
  // index at or past the end is refused, as with a real list.
  HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IStorageItem** item) override {
    if (index >= _s.items.size()) return E_INVALIDARG;
    const auto& [name, file] = _s.items[index];
    Give<IStorageItem>(new FakeStorageItem(_s, _s.sharerFolder / name, file), item);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
    *size = static_cast<UINT32>(_s.items.size());
    return S_OK;
  }

 private:
  Script& _s;
};

class FakeFolderStatics : public Fake<IStorageFolderStatics> {
 public:
  explicit FakeFolderStatics(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IStorageFolderStatics>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetFolderFromPathAsync(HSTRING path, IAsyncOp<IStorageFolder*>** operation) override {
    const std::wstring folder = WindowsGetStringRawBuffer(path, nullptr);
    // Noted as soon as the folder is asked for. The tests learn the share folder's path from here
    // and also see whether it was opened more than once.
    _s.foldersOpened.push_back(folder);
    Give<IAsyncOp<IStorageFolder*>>(
        new FakeOperation<IStorageFolder*>(_s, IID_IStorageFolderCompletedHandler, Completed,
                                           [&s = _s, folder]() -> IStorageFolder* { return new FakeFolder(s, folder); }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
};

// The shared data as the reader sees it. Contains and the web link live on different interfaces,
// so the reader has to ask the view for the second one before it can fetch a link.
class FakeView : public Fake<IDataPackageView, IDataPackageView2> {
 public:
  explicit FakeView(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDataPackageView) return Answer<IDataPackageView>(this, out);
    if (iid == IID_IDataPackageView2) return Answer<IDataPackageView2>(this, out);
    return E_NOINTERFACE;
  }
  UNUSED_SLOT(get_Properties)
  UNUSED_SLOT(get_RequestedOperation)
  UNUSED_SLOT(ReportOperationCompleted)
  UNUSED_SLOT(get_AvailableFormats)
  UNUSED_SLOT(GetDataAsync)
  UNUSED_SLOT(GetCustomTextAsync)
  UNUSED_SLOT(GetUriAsync)
  UNUSED_SLOT(GetHtmlFormatAsync)
  UNUSED_SLOT(GetResourceMapAsync)
  UNUSED_SLOT(GetRtfAsync)
  HRESULT STDMETHODCALLTYPE GetBitmapAsync(IAsyncOp<IRandomAccessStreamReference*>** operation) override {
    Script& s = _s;
    Give<IAsyncOp<IRandomAccessStreamReference*>>(
        new FakeOperation<IRandomAccessStreamReference*>(
            _s, IID_IStreamReferenceCompletedHandler, Completed,
            [&s]() -> IRandomAccessStreamReference* { return new FakeStreamReference(s); }),
        operation);
    return S_OK;
  }
  UNUSED_SLOT(GetApplicationLinkAsync)
  HRESULT STDMETHODCALLTYPE GetStorageItemsAsync(IAsyncOp<IStorageItemVectorView*>** operation) override {
    Script& s = _s;
    Give<IAsyncOp<IStorageItemVectorView*>>(
        new FakeOperation<IStorageItemVectorView*>(_s, IID_IStorageItemsCompletedHandler, Completed,
                                                   [&s]() -> IStorageItemVectorView* { return new FakeItemList(s); }),
        operation);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(HSTRING formatId, boolean* value) override {
    *value = _s.formats.count(WindowsGetStringRawBuffer(formatId, nullptr)) ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTextAsync(IAsyncOp<HSTRING>** operation) override {
    const std::wstring text = _s.text;
    // Unlike the other operations of the view, this one takes its status from the script, which
    // lets a test make the text alone fail.
    Give<IAsyncOp<HSTRING>>(
        new FakeOperation<HSTRING>(_s, IID_ITextCompletedHandler, _s.textStatus, [text] { return MakeString(text); }),
        operation);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetWebLinkAsync(IAsyncOp<IUriRuntimeClass*>** operation) override {
    const std::wstring link = _s.webLink;
    Give<IAsyncOp<IUriRuntimeClass*>>(
        new FakeOperation<IUriRuntimeClass*>(_s, IID_IUriCompletedHandler, Completed,
                                             [link]() -> IUriRuntimeClass* { return new FakeUri(link); }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
};

class FakeShareOperation : public Fake<IShareOperation> {
 public:
  explicit FakeShareOperation(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IShareOperation>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Data(IDataPackageView** value) override {
    // A new view for each call, but all of them read the same script, so they offer the same data.
    Give<IDataPackageView>(new FakeView(_s), value);
    return S_OK;
  }
  UNUSED_SLOT(get_QuickLinkId)
  UNUSED_SLOT(RemoveThisQuickLink)
  UNUSED_SLOT(ReportStarted)
  UNUSED_SLOT(ReportDataRetrieved)
  UNUSED_SLOT(ReportSubmittedBackgroundTask)
  UNUSED_SLOT(ReportCompletedWithQuickLink)
  HRESULT STDMETHODCALLTYPE ReportCompleted() override {
    ++_s.completions;
    return S_OK;
  }

 private:
  Script& _s;
};

// Stands for any kind of activation. The share interface is offered only when the script's kind is
// a share, so code that skips the check of the kind is refused when it asks for the share
// operation.
class FakeArgs : public Fake<IActivatedEventArgs, IShareTargetActivatedEventArgs> {
 public:
  explicit FakeArgs(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) return Answer<IActivatedEventArgs>(this, out);
    if (iid == IID_IShareTargetActivatedEventArgs && _s.kind == kActivationKindShareTarget) {
      return Answer<IShareTargetActivatedEventArgs>(this, out);
    }
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(INT32* value) override {
    *value = _s.kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ShareOperation(IShareOperation** value) override {
    Give<IShareOperation>(new FakeShareOperation(_s), value);
    return S_OK;
  }

 private:
  Script& _s;
};

// Entry point of the fakes. Without arguments the call still succeeds and hands out a null
// pointer, which the intake has to take for a normal start and not for a failure.
class FakeAppInstance : public Fake<IAppInstanceStatics> {
 public:
  explicit FakeAppInstance(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IAppInstanceStatics>(this, out) : E_NOINTERFACE;
  }
  UNUSED_SLOT(get_RecommendedInstance)
  HRESULT STDMETHODCALLTYPE GetActivatedEventArgs(IActivatedEventArgs** value) override {
    *value = _s.hasArgs ? static_cast<IActivatedEventArgs*>(new FakeArgs(_s)) : nullptr;
    return S_OK;
  }

 private:
  Script& _s;
};

// The standard format ids (their real values do not matter to the intake).
class FakeFormats : public Fake<IStandardDataFormatsStatics, IStandardDataFormatsStatics2> {
 public:
  // The web link id is on the second interface, and FakeActivation's source hands out the first,
  // so the intake has to ask for the second through this method.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IStandardDataFormatsStatics) {
      return Answer<IStandardDataFormatsStatics>(this, out);
    }
    if (iid == IID_IStandardDataFormatsStatics2) return Answer<IStandardDataFormatsStatics2>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) override { return Named(L"text", value); }
  UNUSED_SLOT(get_Uri)
  UNUSED_SLOT(get_Html)
  UNUSED_SLOT(get_Rtf)
  HRESULT STDMETHODCALLTYPE get_Bitmap(HSTRING* value) override { return Named(L"bitmap", value); }
  HRESULT STDMETHODCALLTYPE get_StorageItems(HSTRING* value) override { return Named(L"items", value); }
  HRESULT STDMETHODCALLTYPE get_WebLink(HSTRING* value) override { return Named(L"weblink", value); }

 private:
  static HRESULT Named(const wchar_t* name, HSTRING* value) {
    *value = MakeString(name);
    return S_OK;
  }
};

// Gives the intake its factories by class name and interface id; both have to match, otherwise the
// class counts as not registered. The returned function keeps a reference to the script, which
// must therefore outlive it.
host::ActivationFactorySource FakeActivation(Script& s) {
  return [&s](const wchar_t* classId, REFIID iid, void** factory) -> HRESULT {
    *factory = nullptr;
    // Each branch casts to the exact interface before the pointer becomes void*. The caller turns
    // it straight back into that interface, so the address of the whole object would be wrong
    // wherever the two differ.
    if (std::wcscmp(classId, kAppInstanceClass) == 0 && iid == IID_IAppInstanceStatics) {
      *factory = static_cast<IAppInstanceStatics*>(new FakeAppInstance(s));
      return S_OK;
    }
    if (std::wcscmp(classId, kBitmapDecoderClass) == 0 && iid == IID_IBitmapDecoderStatics) {
      *factory = static_cast<IBitmapDecoderStatics*>(new FakeDecoders(s));
      return S_OK;
    }
    if (std::wcscmp(classId, kBitmapEncoderClass) == 0 && iid == IID_IBitmapEncoderStatics) {
      *factory = static_cast<IBitmapEncoderStatics*>(new FakeEncoders(s));
      return S_OK;
    }
    if (std::wcscmp(classId, kStorageFolderClass) == 0 && iid == IID_IStorageFolderStatics) {
      *factory = static_cast<IStorageFolderStatics*>(new FakeFolderStatics(s));
      return S_OK;
    }
    if (std::wcscmp(classId, kStandardDataFormatsClass) == 0 && iid == IID_IStandardDataFormatsStatics) {
      *factory = static_cast<IStandardDataFormatsStatics*>(new FakeFormats());
      return S_OK;
    }
    return REGDB_E_CLASSNOTREG;
  };
}

class SystemShareActivationTest : public ::testing::Test {
 protected:
  // Returns the payload text as it is. The tests build the expected text with
  // BuildSharePayloadJson, so they do not depend on how the JSON is laid out.
  std::optional<std::string> Read() {
    return host::ReadSharePayload([this] { return host::SystemShareActivation(FakeActivation(script)); });
  }
  // Keeps the time and process prefix, so the tests search within the line instead of comparing it
  // whole. A missing or empty log gives an empty string, in which no event is found.
  std::string LastTraceLine() {
    std::ifstream in(temp / "pelorin_share_trace.log");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }

  Script script;
  // Has to come before temp, which refers to its path. Its name differs from that of the other
  // share test, so the two do not share a folder even within one process.
  ShareTestTemp tempFolder{L"pelorin_share_source_test"};
  const fs::path& temp = tempFolder.path;
};

TEST_F(SystemShareActivationTest, ANormalStartAndAnotherActivationGiveNoPayload) {
  script.hasArgs = false;
  EXPECT_FALSE(Read());
  EXPECT_NE(LastTraceLine().find("activation args: null (normal launch)"), std::string::npos) << LastTraceLine();
  script.hasArgs = true;
  // The arguments now exist, so the intake gets one step further and has to turn them down by
  // their kind.
  script.kind = 0;  // a normal launch activation
  EXPECT_FALSE(Read());
  EXPECT_NE(LastTraceLine().find("activation kind: not ShareTarget"), std::string::npos) << LastTraceLine();
  EXPECT_EQ(script.completions, 0);
}

TEST_F(SystemShareActivationTest, AWebLinkAndATextAreReadFromTheShareOperationWhichIsReportedCompleted) {
  script.formats = {L"weblink", L"text"};
  script.webLink = L"https://example.org/p?q=1";
  script.text = L"caf\u00e9 \"note\"";
  auto payload = Read();
  ASSERT_TRUE(payload);
  // The link comes first although the formats are kept in a sorted set that starts with "text":
  // the order is the intake's own. The é of the UTF-16 text has to arrive as the two UTF-8 bytes
  // c3 a9.
  EXPECT_EQ(*payload, host::BuildSharePayloadJson({{"https://example.org/p?q=1", "url", ""},
                                                    {"caf\xc3\xa9 \"note\"", "text", ""}}));
  EXPECT_EQ(script.completions, 1);
}

TEST_F(SystemShareActivationTest, ATextThatDoesNotArriveIsLeftOutAndTheRestStays) {
  script.formats = {L"weblink", L"text"};
  script.webLink = L"https://example.org/";
  script.textStatus = Error;
  auto payload = Read();
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, host::BuildSharePayloadJson({{"https://example.org/", "url", ""}}));
  EXPECT_NE(LastTraceLine().find("Text FAILED"), std::string::npos) << LastTraceLine();
  EXPECT_EQ(script.completions, 1);
}

TEST_F(SystemShareActivationTest, SharedFilesAreCopiedIntoTheShareFolderAndFoldersAreSkipped) {
  // The sharer's files lie beside the pelorin_share folder and not in it, so the copies cannot be
  // mistaken for the originals. The fixture removes both with the temporary folder.
  script.sharerFolder = temp / "sharer";
  fs::create_directories(script.sharerFolder / "Album");
  std::ofstream(script.sharerFolder / "Photo.JPG") << "jpeg";
  std::ofstream(script.sharerFolder / "notes.txt") << "text";
  // Photo.JPG is offered twice, so its second copy has to become "Photo (2).JPG" and still count
  // as an image. Album tests that a folder between files is passed over without ending the loop.
  script.items = {{L"Photo.JPG", true}, {L"Album", false}, {L"notes.txt", true}, {L"Photo.JPG", true}};
  script.formats = {L"items"};
  auto payload = Read();
  ASSERT_TRUE(payload);
  // One folder serves all the copies of a share, so it must have been opened exactly once.
  ASSERT_EQ(script.foldersOpened.size(), 1u);
  const fs::path folder = script.foldersOpened[0];
  EXPECT_EQ(folder.parent_path(), temp / "pelorin_share");
  EXPECT_EQ(*payload, host::BuildSharePayloadJson({{host::PathToUtf8(folder / "Photo.JPG"), "image", "image/jpeg"},
                                                    {host::PathToUtf8(folder / "notes.txt"), "file", ""},
                                                    {host::PathToUtf8(folder / "Photo (2).JPG"), "image", "image/jpeg"}}));
  // Reads a copy back to show that the content was carried over and not just an empty file made
  // under the right name.
  std::ifstream copied(folder / "notes.txt");
  std::string content;
  std::getline(copied, content);
  EXPECT_EQ(content, "text");
  EXPECT_EQ(script.completions, 1);
}

TEST_F(SystemShareActivationTest, ASharedBitmapIsDecodedAndWrittenAsSharedImagePng) {
  script.formats = {L"bitmap"};
  auto payload = Read();
  ASSERT_TRUE(payload);
  ASSERT_EQ(script.foldersOpened.size(), 1u);
  const fs::path image = fs::path(script.foldersOpened[0]) / "shared_image.png";
  EXPECT_EQ(*payload, host::BuildSharePayloadJson({{host::PathToUtf8(image), "image", "image/png"}}));
  std::ifstream written(image, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "PNG");  // flushed before the path was taken
  EXPECT_NE(script.sharedStream, nullptr);
  // Follows the bitmap through its stages: the stream that was opened is the one decoded, and the
  // bitmap that came out is the one encoded. The checks against null keep two unset pointers from
  // passing as equal.
  EXPECT_EQ(script.decoderInput, script.sharedStream);
  EXPECT_NE(script.decodedBitmap, nullptr);
  EXPECT_EQ(script.encodedBitmap, script.decodedBitmap);
  EXPECT_TRUE(script.encoderWasPng);
  // The target has to be closed explicitly; releasing the stream would leave this false.
  EXPECT_TRUE(script.targetClosed);
  EXPECT_EQ(script.completions, 1);
}

}  // namespace
