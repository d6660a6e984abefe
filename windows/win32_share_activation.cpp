/*
 * Reads a share activation through the Windows Runtime COM interfaces and hands the caller plain
 * strings, counts and file paths. ActivationKind fetches the activation arguments and must run
 * before ShareData, which turns them into a SystemShareData holding the share operation and its
 * data view. The reads there start an asynchronous operation and block in Await until it ends.
 * Failures travel as a thrown ShareSourceFailure carrying an HRESULT. Shared files and bitmaps are
 * written into a folder the caller names, and the path of the new file is returned.
 */
#include "win32_share_activation.h"

#include <winstring.h>

#include <cwchar>

#include "host_common/win32_com_ref.h"
#include "winrt_completion.h"
#include "winrt_share_declarations.h"

namespace host {
namespace {

using namespace winrt_share;

void Check(HRESULT hr) {
  if (FAILED(hr)) throw ShareSourceFailure(hr);
}

// For calls that can report success yet leave their out pointer null, which becomes E_POINTER
// here. The second argument is a reference, so it is read after the call in the first has filled
// it.
template <typename T>
void CheckGot(HRESULT hr, const ComRef<T>& got) {
  Check(hr);
  if (!got.get()) throw ShareSourceFailure(E_POINTER);
}

// Owns one Windows Runtime string.
class RtString {
 public:
  RtString() = default;
  ~RtString() { WindowsDeleteString(_s); }
  RtString(const RtString&) = delete;
  RtString& operator=(const RtString&) = delete;
  // For use as an out parameter: the old string is freed first, so reusing the object does not
  // leak, and a call that writes nothing leaves null.
  HSTRING* put() {
    WindowsDeleteString(_s);
    _s = nullptr;
    return &_s;
  }
  HSTRING get() const { return _s; }
  std::wstring Wide() const {
    UINT32 length = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(_s, &length);
    return raw ? std::wstring(raw, length) : std::wstring();
  }

 private:
  HSTRING _s = nullptr;
};

// Waits on this (multi-threaded) thread until the asynchronous operation or
// action ends; anything but completion is a failure.
template <typename Handler, typename Operation>
void WaitUntilDone(Operation* operation, const IID& handlerId) {
  // Manual reset, so the signal stays set when the handler runs before the wait below begins, as
  // it does for an operation that has already ended.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) throw ShareSourceFailure(HRESULT_FROM_WIN32(GetLastError()));
  // Atomic because the handler may run on another thread. The handler writes to this stack
  // variable, so the wait has no timeout: leaving early would let it write to a dead one.
  std::atomic<int> status{Started};
  auto* handler = new Completion<Handler, Operation>(handlerId, [&status, done](Operation*, AsyncStatus ended) {
    status = ended;
    SetEvent(done);
  });
  HRESULT hr = operation->put_Completed(handler);
  handler->Release();
  // Without a registered handler nothing would set the event, so a failed registration skips the
  // wait. The handle is closed before the checks because they throw.
  if (SUCCEEDED(hr)) WaitForSingleObject(done, INFINITE);
  CloseHandle(done);
  Check(hr);
  // A canceled and a failed operation both become E_FAIL; the operation's own error code is not
  // passed on.
  if (status != Completed) throw ShareSourceFailure(E_FAIL);
}

// GetResults is valid only after completion, hence the wait. It can succeed with a null object, so
// callers that expect one test it themselves: WebLink takes null as no link, StorageItemCount as
// zero items, and the others throw E_POINTER.
template <typename TResult>
void Await(IAsyncOp<TResult>* operation, const IID& handlerId, TResult* results) {
  WaitUntilDone<IAsyncOpCompletedHandler<TResult>>(operation, handlerId);
  Check(operation->GetResults(results));
}

void AwaitAction(IAsyncActionOp* action) {
  WaitUntilDone<IAsyncActionCompletedHandler>(action, IID_IAsyncActionCompletedHandler);
  Check(action->GetResults());
}

// The concrete type behind the folders OpenFolder returns. CopyInto and SaveBitmapAsPng downcast
// to it unchecked, so a ShareStorageFolder of another type must not be passed in.
struct SystemStorageFolder : ShareStorageFolder {
  ComRef<IStorageFolder> folder;
};

class SystemStorageItem : public SharedStorageItem {
 public:
  // Takes over the caller's reference: the pointer is stored without AddRef, which pairs with the
  // Detach in StorageItem.
  explicit SystemStorageItem(IStorageItem* item) { _item.p = item; }
  bool IsFile() override {
    boolean file = 0;
    Check(_item->IsOfType(kStorageItemTypeFile, &file));
    return file != 0;
  }
  // Works for files only: a shared folder has no IStorageFile, so the query throws for it. IsFile
  // tells the two apart beforehand.
  std::wstring CopyInto(ShareStorageFolder& folder) override {
    RtString name, path;
    ComRef<IStorageFile> file;
    ComRef<IAsyncOp<IStorageFile*>> operation;
    ComRef<IStorageFile> copy;
    ComRef<IStorageItem> copied;
    Check(_item->get_Name(name.put()));
    CheckGot(_item->QueryInterface(IID_IStorageFile, reinterpret_cast<void**>(file.put())), file);
    // On a name clash the system picks another name: of two shared files called photo.jpg, the
    // second copy gets a different one. The path is therefore read back from the copy, not built
    // from folder and name.
    CheckGot(file->CopyOverload(static_cast<SystemStorageFolder&>(folder).folder.get(), name.get(),
                                kNameCollisionGenerateUniqueName, operation.put()),
             operation);
    Await(operation.get(), IID_IStorageFileCompletedHandler, copy.put());
    if (!copy.get()) throw ShareSourceFailure(E_POINTER);
    CheckGot(copy->QueryInterface(IID_IStorageItem, reinterpret_cast<void**>(copied.put())), copied);
    Check(copied->get_Path(path.put()));
    return path.Wide();
  }

 private:
  ComRef<IStorageItem> _item;
};

class SystemShareData : public ShareTargetData {
 public:
  // Stores both pointers without AddRef, and the destructor releases them. If a call in here
  // throws, the destructor does not run, so the references still belong to the caller.
  SystemShareData(IShareOperation* operation, IDataPackageView* view, const ActivationFactorySource& factories)
      : _operation(operation), _view(view), _factories(factories) {
    ComRef<IStandardDataFormatsStatics> formats;
    ComRef<IStandardDataFormatsStatics2> formats2;
    CheckGot(factories(kStandardDataFormatsClass, IID_IStandardDataFormatsStatics,
                       reinterpret_cast<void**>(formats.put())),
             formats);
    // The format identifiers are read once and kept, so Contains needs no factory call. The web
    // link's identifier comes from a second interface of the same class.
    Check(formats->get_Text(_text.put()));
    Check(formats->get_StorageItems(_storageItems.put()));
    Check(formats->get_Bitmap(_bitmap.put()));
    CheckGot(formats->QueryInterface(IID_IStandardDataFormatsStatics2, reinterpret_cast<void**>(formats2.put())),
             formats2);
    Check(formats2->get_WebLink(_webLink.put()));
  }
  ~SystemShareData() override {
    _view->Release();
    _operation->Release();
  }

  bool Contains(ShareFormat format) override {
    const RtString& id = format == ShareFormat::webLink ? _webLink
                     : format == ShareFormat::text  ? _text
                     : format == ShareFormat::storageItems ? _storageItems
                                                           : _bitmap;
    boolean contained = 0;
    Check(_view->Contains(id.get(), &contained));
    return contained != 0;
  }
  std::optional<std::wstring> WebLink() override {
    ComRef<IDataPackageView2> view2;
    ComRef<IAsyncOp<IUriRuntimeClass*>> operation;
    ComRef<IUriRuntimeClass> uri;
    CheckGot(_view->QueryInterface(IID_IDataPackageView2, reinterpret_cast<void**>(view2.put())), view2);
    CheckGot(view2->GetWebLinkAsync(operation.put()), operation);
    Await(operation.get(), IID_IUriCompletedHandler, uri.put());
    if (!uri.get()) return std::nullopt;
    RtString absolute;
    Check(uri->get_AbsoluteUri(absolute.put()));
    return absolute.Wide();
  }
  std::wstring Text() override {
    ComRef<IAsyncOp<HSTRING>> operation;
    RtString text;
    CheckGot(_view->GetTextAsync(operation.put()), operation);
    Await(operation.get(), IID_ITextCompletedHandler, text.put());
    return text.Wide();
  }
  // Also loads _items, which StorageItem reads without a null test, so this must be called first.
  size_t StorageItemCount() override {
    ComRef<IAsyncOp<IStorageItemVectorView*>> operation;
    CheckGot(_view->GetStorageItemsAsync(operation.put()), operation);
    Await(operation.get(), IID_IStorageItemsCompletedHandler, _items.put());
    if (!_items.get()) return 0;
    UINT32 size = 0;
    Check(_items->get_Size(&size));
    return size;
  }
  // The index must be below the count from StorageItemCount; GetAt fails beyond the end, and that
  // is thrown.
  std::unique_ptr<SharedStorageItem> StorageItem(size_t index) override {
    ComRef<IStorageItem> item;
    CheckGot(_items->GetAt(static_cast<UINT32>(index), item.put()), item);
    return std::make_unique<SystemStorageItem>(item.Detach());
  }
  std::unique_ptr<ShareStorageFolder> OpenFolder(const std::wstring& path) override {
    ComRef<IStorageFolderStatics> statics;
    ComRef<IAsyncOp<IStorageFolder*>> operation;
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    CheckGot(_factories(kStorageFolderClass, IID_IStorageFolderStatics, reinterpret_cast<void**>(statics.put())),
             statics);
    // A string reference does not copy: name points into path and uses header as its storage. Both
    // must stay alive and unchanged while name is in use, and name is not deleted.
    Check(WindowsCreateStringReference(path.c_str(), static_cast<UINT32>(path.size()), &header, &name));
    CheckGot(statics->GetFolderFromPathAsync(name, operation.put()), operation);
    auto folder = std::make_unique<SystemStorageFolder>();
    Await(operation.get(), IID_IStorageFolderCompletedHandler, folder->folder.put());
    if (!folder->folder.get()) throw ShareSourceFailure(E_POINTER);
    return folder;
  }
  // Decodes the shared bitmap, then encodes it into a new file. Decoding comes first, so a bitmap
  // that cannot be read fails before a file is created.
  std::wstring SaveBitmapAsPng(const std::wstring& folderPath) override {
    if (folderPath.empty()) throw ShareSourceFailure(E_INVALIDARG);
    // The shared bitmap, decoded.
    ComRef<IAsyncOp<IRandomAccessStreamReference*>> referenceRead;
    ComRef<IRandomAccessStreamReference> reference;
    ComRef<IAsyncOp<IRandomAccessStreamWithContentType*>> streamRead;
    ComRef<IRandomAccessStreamWithContentType> shared;
    ComRef<IRandomAccessStream> source;
    CheckGot(_view->GetBitmapAsync(referenceRead.put()), referenceRead);
    Await(referenceRead.get(), IID_IStreamReferenceCompletedHandler, reference.put());
    if (!reference.get()) throw ShareSourceFailure(E_POINTER);
    CheckGot(reference->OpenReadAsync(streamRead.put()), streamRead);
    Await(streamRead.get(), IID_IContentStreamCompletedHandler, shared.put());
    if (!shared.get()) throw ShareSourceFailure(E_POINTER);
    CheckGot(shared->QueryInterface(IID_IRandomAccessStream, reinterpret_cast<void**>(source.put())), source);
    ComRef<IBitmapDecoderStatics> decoders;
    ComRef<IAsyncOp<IBitmapDecoder*>> decoding;
    ComRef<IBitmapDecoder> decoder;
    ComRef<IBitmapFrameWithSoftwareBitmap> frame;
    ComRef<IAsyncOp<ISoftwareBitmap*>> bitmapRead;
    ComRef<ISoftwareBitmap> bitmap;
    CheckGot(_factories(kBitmapDecoderClass, IID_IBitmapDecoderStatics, reinterpret_cast<void**>(decoders.put())),
             decoders);
    CheckGot(decoders->CreateAsync(source.get(), decoding.put()), decoding);
    Await(decoding.get(), IID_IBitmapDecoderCompletedHandler, decoder.put());
    if (!decoder.get()) throw ShareSourceFailure(E_POINTER);
    // The decoder itself stands for the first frame, so an image with several frames, such as an
    // animated GIF, is saved as its first one.
    CheckGot(decoder->QueryInterface(IID_IBitmapFrameWithSoftwareBitmap, reinterpret_cast<void**>(frame.put())), frame);
    CheckGot(frame->GetSoftwareBitmapAsync(bitmapRead.put()), bitmapRead);
    Await(bitmapRead.get(), IID_ISoftwareBitmapCompletedHandler, bitmap.put());
    if (!bitmap.get()) throw ShareSourceFailure(E_POINTER);

    // "shared_image.png" (a unique name when taken) in the per-share folder, as PNG.
    std::unique_ptr<ShareStorageFolder> folder = OpenFolder(folderPath);
    ComRef<IAsyncOp<IStorageFile*>> creating;
    ComRef<IStorageFile> file;
    ComRef<IAsyncOp<IRandomAccessStream*>> opening;
    ComRef<IRandomAccessStream> target;
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    static constexpr wchar_t kImageName[] = L"shared_image.png";
    Check(WindowsCreateStringReference(kImageName, static_cast<UINT32>(std::wcslen(kImageName)), &header, &name));
    CheckGot(static_cast<SystemStorageFolder&>(*folder).folder->CreateFileAsync(
                 name, kCreationCollisionGenerateUniqueName, creating.put()),
             creating);
    Await(creating.get(), IID_IStorageFileCompletedHandler, file.put());
    if (!file.get()) throw ShareSourceFailure(E_POINTER);
    CheckGot(file->OpenAsync(kFileAccessReadWrite, opening.put()), opening);
    Await(opening.get(), IID_IStreamCompletedHandler, target.put());
    if (!target.get()) throw ShareSourceFailure(E_POINTER);
    ComRef<IBitmapEncoderStatics> encoders;
    ComRef<IAsyncOp<IBitmapEncoder*>> encoding;
    ComRef<IBitmapEncoder> encoder;
    ComRef<IBitmapEncoderWithSoftwareBitmap> withBitmap;
    ComRef<IAsyncActionOp> flushing;
    ComRef<IClosableObject> closable;
    GUID png{};
    CheckGot(_factories(kBitmapEncoderClass, IID_IBitmapEncoderStatics, reinterpret_cast<void**>(encoders.put())),
             encoders);
    Check(encoders->get_PngEncoderId(&png));
    CheckGot(encoders->CreateAsync(png, target.get(), encoding.put()), encoding);
    Await(encoding.get(), IID_IBitmapEncoderCompletedHandler, encoder.put());
    if (!encoder.get()) throw ShareSourceFailure(E_POINTER);
    CheckGot(encoder->QueryInterface(IID_IBitmapEncoderWithSoftwareBitmap, reinterpret_cast<void**>(withBitmap.put())),
             withBitmap);
    // The pixels reach the target stream only through FlushAsync, so the flush has to be awaited
    // before the stream is closed.
    Check(withBitmap->SetSoftwareBitmap(bitmap.get()));
    CheckGot(encoder->FlushAsync(flushing.put()), flushing);
    AwaitAction(flushing.get());
    // Closed explicitly and not left to the last Release, so the stream no longer holds the file
    // open for writing when its path reaches the caller.
    CheckGot(target->QueryInterface(IID_IClosableObject, reinterpret_cast<void**>(closable.put())), closable);
    Check(closable->Close());

    ComRef<IStorageItem> item;
    RtString path;
    CheckGot(file->QueryInterface(IID_IStorageItem, reinterpret_cast<void**>(item.put())), item);
    Check(item->get_Path(path.put()));
    return path.Wide();
  }
  void ReportCompleted() override { Check(_operation->ReportCompleted()); }

 private:
  IShareOperation* _operation;
  IDataPackageView* _view;
  ActivationFactorySource _factories;
  RtString _text, _webLink, _storageItems, _bitmap;
  ComRef<IStorageItemVectorView> _items;
};

class SystemShareActivation : public ShareActivationSource {
 public:
  explicit SystemShareActivation(ActivationFactorySource factories) : _factories(std::move(factories)) {}

  // Keeps the arguments in _args for ShareData. A successful call that yields null arguments is
  // Kind::none, not a failure.
  Kind ActivationKind() override {
    ComRef<IAppInstanceStatics> statics;
    CheckGot(_factories(kAppInstanceClass, IID_IAppInstanceStatics, reinterpret_cast<void**>(statics.put())), statics);
    Check(statics->GetActivatedEventArgs(_args.put()));
    if (!_args.get()) return Kind::none;
    INT32 kind = 0;
    Check(_args->get_Kind(&kind));
    return kind == kActivationKindShareTarget ? Kind::shareTarget : Kind::other;
  }

  std::unique_ptr<ShareTargetData> ShareData() override {
    ComRef<IShareTargetActivatedEventArgs> share;
    ComRef<IShareOperation> operation;
    ComRef<IDataPackageView> view;
    // Reached with null when ActivationKind has not run or found no arguments. Arguments of
    // another kind lack the share interface, so the query below throws for them.
    if (!_args.get()) throw ShareSourceFailure(E_UNEXPECTED);
    CheckGot(_args->QueryInterface(IID_IShareTargetActivatedEventArgs, reinterpret_cast<void**>(share.put())), share);
    CheckGot(share->get_ShareOperation(operation.put()), operation);
    CheckGot(operation->get_Data(view.put()), view);
    // Until the constructor has succeeded, the two ComRefs still own their pointers and release
    // them on a throw. Detaching afterwards hands each reference over once; without it both sides
    // would release it.
    auto data = std::make_unique<SystemShareData>(operation.get(), view.get(), _factories);
    operation.Detach();
    view.Detach();
    return data;
  }

 private:
  ActivationFactorySource _factories;
  ComRef<IActivatedEventArgs> _args;
};

}  // namespace

std::unique_ptr<ShareActivationSource> SystemShareActivation(ActivationFactorySource factories) {
  // The function hides the class of the same name, so the class keyword is needed to name the type
  // here.
  return std::make_unique<class SystemShareActivation>(std::move(factories));
}

}  // namespace host
