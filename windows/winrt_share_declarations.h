#pragma once
// The few Windows Runtime interfaces that the share-target intake uses, which
// the mingw-w64 headers do not declare: declared here by hand. The interface
// ids and the order of the methods in each table follow the public Windows
// Runtime API reference (Windows.ApplicationModel.Activation,
// Windows.ApplicationModel.DataTransfer, Windows.Foundation); the ids of the
// generic instances are the ones the Windows Runtime derives from their type
// signatures. A table slot before the used ones that is not called is declared
// under a placeholder name so that the order stays right.

#include <windows.h>

#include <asyncinfo.h>
#include <hstring.h>
#include <inspectable.h>

namespace winrt_share {

#define WINRT_SHARE_UNUSED_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// Windows.ApplicationModel.Activation.ActivationKind.ShareTarget.
inline constexpr INT32 kActivationKindShareTarget = 2;

// Windows.Foundation.IUriRuntimeClass (the default interface of Uri).
struct IUriRuntimeClass : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_AbsoluteUri(HSTRING* value) = 0;
};

// Windows.Foundation.IAsyncOperation<TResult> and its completion handler, for
// the two result types read here (a text and a Uri).
template <typename TResult>
struct IAsyncOp;
template <typename TResult>
struct IAsyncOpCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOp<TResult>* operation, AsyncStatus status) = 0;
};
template <typename TResult>
struct IAsyncOp : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOpCompletedHandler<TResult>* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOpCompletedHandler<TResult>** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(TResult* results) = 0;
};
// IAsyncOperation<String> and AsyncOperationCompletedHandler<String>.
inline constexpr GUID IID_ITextOperation = {0x3e1fe603, 0xf897, 0x5263, {0xb3, 0x28, 0x08, 0x06, 0x42, 0x6b, 0x8a, 0x79}};
inline constexpr GUID IID_ITextCompletedHandler = {
    0xb79a741f, 0x7fb5, 0x50ae, {0x9e, 0x99, 0x91, 0x12, 0x01, 0xec, 0x3d, 0x41}};
// IAsyncOperation<Uri> and AsyncOperationCompletedHandler<Uri>.
inline constexpr GUID IID_IUriOperation = {0x641cb9dd, 0xa28d, 0x59e2, {0xb8, 0xdb, 0xa2, 0x27, 0xed, 0xa6, 0xcf, 0x2e}};
inline constexpr GUID IID_IUriCompletedHandler = {
    0xad46f1cc, 0x2bb0, 0x585c, {0x98, 0x85, 0x03, 0xc2, 0x78, 0x0d, 0x4d, 0x58}};

// Windows.Storage.IStorageFolder (the default interface of StorageFolder); only passed on.
struct IStorageFolder : IInspectable {};
inline constexpr GUID IID_IStorageFolder = {0x72d1cb78, 0xb3ef, 0x4f75, {0xa8, 0x0b, 0x6f, 0xd9, 0xda, 0xe2, 0x94, 0x4b}};

// Windows.Storage.IStorageItem.
inline constexpr UINT32 kStorageItemTypeFile = 1;  // StorageItemTypes.File
struct IStorageItem : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(RenameAsyncOverloadDefaultOptions);
  WINRT_SHARE_UNUSED_SLOT(RenameAsync);
  WINRT_SHARE_UNUSED_SLOT(DeleteAsyncOverloadDefaultOptions);
  WINRT_SHARE_UNUSED_SLOT(DeleteAsync);
  WINRT_SHARE_UNUSED_SLOT(GetBasicPropertiesAsync);
  virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Path(HSTRING* value) = 0;
  WINRT_SHARE_UNUSED_SLOT(get_Attributes);
  WINRT_SHARE_UNUSED_SLOT(get_DateCreated);
  virtual HRESULT STDMETHODCALLTYPE IsOfType(UINT32 type, boolean* value) = 0;
};
inline constexpr GUID IID_IStorageItem = {0x4207a996, 0xca2f, 0x42f7, {0xbd, 0xe8, 0x8b, 0x10, 0x45, 0x7a, 0x7f, 0x30}};

// Windows.Storage.IStorageFile (the default interface of StorageFile).
inline constexpr INT32 kNameCollisionGenerateUniqueName = 0;  // NameCollisionOption.GenerateUniqueName
struct IStorageFile : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_FileType);
  WINRT_SHARE_UNUSED_SLOT(get_ContentType);
  WINRT_SHARE_UNUSED_SLOT(OpenAsync);
  WINRT_SHARE_UNUSED_SLOT(OpenTransactedWriteAsync);
  WINRT_SHARE_UNUSED_SLOT(CopyOverloadDefaultNameAndOptions);
  WINRT_SHARE_UNUSED_SLOT(CopyOverloadDefaultOptions);
  virtual HRESULT STDMETHODCALLTYPE CopyOverload(IStorageFolder* folder, HSTRING desiredNewName, INT32 option,
                                                 IAsyncOp<IStorageFile*>** operation) = 0;
};
inline constexpr GUID IID_IStorageFile = {0xfa3f6186, 0x4214, 0x428c, {0xa6, 0x4c, 0x14, 0xc9, 0xac, 0x73, 0x15, 0xea}};
// AsyncOperationCompletedHandler<StorageFile>.
inline constexpr GUID IID_IStorageFileCompletedHandler = {
    0xe521c894, 0x2c26, 0x5946, {0x9e, 0x61, 0x2b, 0x5e, 0x18, 0x8d, 0x01, 0xed}};

// Windows.Storage.IStorageFolderStatics (StorageFolder.GetFolderFromPathAsync).
struct IStorageFolderStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetFolderFromPathAsync(HSTRING path, IAsyncOp<IStorageFolder*>** operation) = 0;
};
inline constexpr GUID IID_IStorageFolderStatics = {
    0x08f327ff, 0x85d5, 0x48b9, {0xae, 0xe9, 0x28, 0x51, 0x1e, 0x33, 0x9f, 0x9f}};
inline constexpr wchar_t kStorageFolderClass[] = L"Windows.Storage.StorageFolder";
// AsyncOperationCompletedHandler<StorageFolder>.
inline constexpr GUID IID_IStorageFolderCompletedHandler = {
    0xc211026e, 0x9e63, 0x5452, {0xba, 0x54, 0x3a, 0x07, 0xd6, 0xa9, 0x68, 0x74}};

// Windows.Foundation.Collections.IVectorView<IStorageItem>.
struct IStorageItemVectorView : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IStorageItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};
// AsyncOperationCompletedHandler<IVectorView<IStorageItem>>.
inline constexpr GUID IID_IStorageItemsCompletedHandler = {
    0x51436e75, 0xace1, 0x5a68, {0xb2, 0x60, 0xf8, 0x43, 0xb8, 0x46, 0xf0, 0xdb}};

// Windows.ApplicationModel.DataTransfer.IDataPackageView.
struct IDataPackageView : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_Properties);
  WINRT_SHARE_UNUSED_SLOT(get_RequestedOperation);
  WINRT_SHARE_UNUSED_SLOT(ReportOperationCompleted);
  WINRT_SHARE_UNUSED_SLOT(get_AvailableFormats);
  virtual HRESULT STDMETHODCALLTYPE Contains(HSTRING formatId, boolean* value) = 0;
  WINRT_SHARE_UNUSED_SLOT(GetDataAsync);
  virtual HRESULT STDMETHODCALLTYPE GetTextAsync(IAsyncOp<HSTRING>** operation) = 0;
  WINRT_SHARE_UNUSED_SLOT(GetCustomTextAsync);
  WINRT_SHARE_UNUSED_SLOT(GetUriAsync);
  WINRT_SHARE_UNUSED_SLOT(GetHtmlFormatAsync);
  WINRT_SHARE_UNUSED_SLOT(GetResourceMapAsync);
  WINRT_SHARE_UNUSED_SLOT(GetRtfAsync);
  WINRT_SHARE_UNUSED_SLOT(GetBitmapAsync);
  virtual HRESULT STDMETHODCALLTYPE GetStorageItemsAsync(IAsyncOp<IStorageItemVectorView*>** operation) = 0;
};
inline constexpr GUID IID_IDataPackageView = {0x7b840471, 0x5900, 0x4d85, {0xa9, 0x0b, 0x10, 0xcb, 0x85, 0xfe, 0x35, 0x52}};

// Windows.ApplicationModel.DataTransfer.IDataPackageView2.
struct IDataPackageView2 : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(GetApplicationLinkAsync);
  virtual HRESULT STDMETHODCALLTYPE GetWebLinkAsync(IAsyncOp<IUriRuntimeClass*>** operation) = 0;
};
inline constexpr GUID IID_IDataPackageView2 = {0x40ecba95, 0x2450, 0x4c1d, {0xb6, 0xb4, 0xed, 0x45, 0x46, 0x3d, 0xee, 0x9c}};

// Windows.ApplicationModel.DataTransfer.IStandardDataFormatsStatics (and 2).
struct IStandardDataFormatsStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) = 0;
  WINRT_SHARE_UNUSED_SLOT(get_Uri);
  WINRT_SHARE_UNUSED_SLOT(get_Html);
  WINRT_SHARE_UNUSED_SLOT(get_Rtf);
  virtual HRESULT STDMETHODCALLTYPE get_Bitmap(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StorageItems(HSTRING* value) = 0;
};
inline constexpr GUID IID_IStandardDataFormatsStatics = {
    0x7ed681a1, 0xa880, 0x40c9, {0xb4, 0xed, 0x0b, 0xee, 0x1e, 0x15, 0xf5, 0x49}};
struct IStandardDataFormatsStatics2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_WebLink(HSTRING* value) = 0;
};
inline constexpr GUID IID_IStandardDataFormatsStatics2 = {
    0x42a254f4, 0x9d76, 0x42e8, {0x86, 0x1b, 0x47, 0xc2, 0x5d, 0xd0, 0xcf, 0x71}};
inline constexpr wchar_t kStandardDataFormatsClass[] = L"Windows.ApplicationModel.DataTransfer.StandardDataFormats";

// Windows.ApplicationModel.DataTransfer.ShareTarget.IShareOperation.
struct IShareOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Data(IDataPackageView** value) = 0;
  WINRT_SHARE_UNUSED_SLOT(get_QuickLinkId);
  WINRT_SHARE_UNUSED_SLOT(RemoveThisQuickLink);
  WINRT_SHARE_UNUSED_SLOT(ReportStarted);
  WINRT_SHARE_UNUSED_SLOT(ReportDataRetrieved);
  WINRT_SHARE_UNUSED_SLOT(ReportSubmittedBackgroundTask);
  WINRT_SHARE_UNUSED_SLOT(ReportCompletedWithQuickLink);
  virtual HRESULT STDMETHODCALLTYPE ReportCompleted() = 0;
};

// Windows.ApplicationModel.Activation.IActivatedEventArgs.
struct IActivatedEventArgs : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Kind(INT32* value) = 0;
};

// Windows.ApplicationModel.Activation.IShareTargetActivatedEventArgs.
struct IShareTargetActivatedEventArgs : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_ShareOperation(IShareOperation** value) = 0;
};
inline constexpr GUID IID_IShareTargetActivatedEventArgs = {
    0x4bdaf9c8, 0xcdb2, 0x4acb, {0xbf, 0xc3, 0x66, 0x48, 0x56, 0x33, 0x78, 0xec}};

// Windows.ApplicationModel.IAppInstanceStatics (AppInstance.GetActivatedEventArgs).
struct IAppInstanceStatics : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_RecommendedInstance);
  virtual HRESULT STDMETHODCALLTYPE GetActivatedEventArgs(IActivatedEventArgs** value) = 0;
};
inline constexpr GUID IID_IAppInstanceStatics = {
    0x9d11e77f, 0x9ea6, 0x47af, {0xa6, 0xec, 0x46, 0x78, 0x4c, 0x5b, 0xa2, 0x54}};
inline constexpr wchar_t kAppInstanceClass[] = L"Windows.ApplicationModel.AppInstance";

#undef WINRT_SHARE_UNUSED_SLOT

}  // namespace winrt_share
