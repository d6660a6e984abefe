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

struct IStorageFile;
struct IRandomAccessStream;

// Windows.Storage.IStorageFolder (the default interface of StorageFolder).
inline constexpr INT32 kCreationCollisionGenerateUniqueName = 0;  // CreationCollisionOption.GenerateUniqueName
struct IStorageFolder : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(CreateFileAsyncOverloadDefaultOptions);
  virtual HRESULT STDMETHODCALLTYPE CreateFileAsync(HSTRING name, INT32 options, IAsyncOp<IStorageFile*>** operation) = 0;
};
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
inline constexpr INT32 kFileAccessReadWrite = 1;  // FileAccessMode.ReadWrite
struct IStorageFile : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_FileType);
  WINRT_SHARE_UNUSED_SLOT(get_ContentType);
  virtual HRESULT STDMETHODCALLTYPE OpenAsync(INT32 accessMode, IAsyncOp<IRandomAccessStream*>** operation) = 0;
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

// Windows.Foundation.IAsyncAction and its completion handler.
struct IAsyncActionOp;
struct IAsyncActionCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncActionOp* action, AsyncStatus status) = 0;
};
inline constexpr GUID IID_IAsyncActionCompletedHandler = {
    0xa4ed5c81, 0x76c9, 0x40bd, {0x8b, 0xe6, 0xb1, 0xd9, 0x0f, 0xb2, 0x0a, 0xe7}};
struct IAsyncActionOp : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncActionCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncActionCompletedHandler** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults() = 0;
};

// Windows.Foundation.IClosable.
struct IClosableObject : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
inline constexpr GUID IID_IClosableObject = {0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};

// Windows.Storage.Streams.IRandomAccessStream; only passed on and closed.
struct IRandomAccessStream : IInspectable {};
inline constexpr GUID IID_IRandomAccessStream = {
    0x905a0fe1, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
// AsyncOperationCompletedHandler<IRandomAccessStream>.
inline constexpr GUID IID_IStreamCompletedHandler = {
    0x398c4183, 0x793d, 0x5b00, {0x81, 0x9b, 0x4a, 0xef, 0x92, 0x48, 0x5e, 0x94}};
// Windows.Storage.Streams.IRandomAccessStreamWithContentType; only passed on.
struct IRandomAccessStreamWithContentType : IInspectable {};
// AsyncOperationCompletedHandler<IRandomAccessStreamWithContentType>.
inline constexpr GUID IID_IContentStreamCompletedHandler = {
    0x3dddecf4, 0x1d39, 0x58e8, {0x83, 0xb1, 0xdb, 0xed, 0x54, 0x1c, 0x7f, 0x35}};

// Windows.Storage.Streams.IRandomAccessStreamReference.
struct IRandomAccessStreamReference : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE OpenReadAsync(IAsyncOp<IRandomAccessStreamWithContentType*>** operation) = 0;
};
// AsyncOperationCompletedHandler<RandomAccessStreamReference>.
inline constexpr GUID IID_IStreamReferenceCompletedHandler = {
    0x3d203732, 0xded7, 0x5d32, {0x87, 0xe6, 0xc1, 0x79, 0x78, 0x1f, 0x79, 0x1f}};

// Windows.Graphics.Imaging.ISoftwareBitmap; only passed on.
struct ISoftwareBitmap : IInspectable {};
// AsyncOperationCompletedHandler<SoftwareBitmap>.
inline constexpr GUID IID_ISoftwareBitmapCompletedHandler = {
    0xb699b653, 0x33ed, 0x5e2d, {0xa7, 0x5f, 0x02, 0xbf, 0x90, 0xe3, 0x26, 0x19}};

// Windows.Graphics.Imaging.IBitmapFrameWithSoftwareBitmap (a BitmapDecoder answers it).
struct IBitmapFrameWithSoftwareBitmap : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetSoftwareBitmapAsync(IAsyncOp<ISoftwareBitmap*>** operation) = 0;
};
inline constexpr GUID IID_IBitmapFrameWithSoftwareBitmap = {
    0xfe287c9a, 0x420c, 0x4963, {0x87, 0xad, 0x69, 0x14, 0x36, 0xe0, 0x83, 0x83}};
// Windows.Graphics.Imaging.IBitmapDecoder (the default interface of BitmapDecoder).
struct IBitmapDecoder : IInspectable {};
// AsyncOperationCompletedHandler<BitmapDecoder>.
inline constexpr GUID IID_IBitmapDecoderCompletedHandler = {
    0xbb6514f2, 0x3cfb, 0x566f, {0x82, 0xbc, 0x60, 0xaa, 0xbd, 0x30, 0x2d, 0x53}};
// Windows.Graphics.Imaging.IBitmapDecoderStatics.
struct IBitmapDecoderStatics : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_BmpDecoderId);
  WINRT_SHARE_UNUSED_SLOT(get_JpegDecoderId);
  WINRT_SHARE_UNUSED_SLOT(get_PngDecoderId);
  WINRT_SHARE_UNUSED_SLOT(get_TiffDecoderId);
  WINRT_SHARE_UNUSED_SLOT(get_GifDecoderId);
  WINRT_SHARE_UNUSED_SLOT(get_JpegXRDecoderId);
  WINRT_SHARE_UNUSED_SLOT(get_IcoDecoderId);
  WINRT_SHARE_UNUSED_SLOT(GetDecoderInformationEnumerator);
  virtual HRESULT STDMETHODCALLTYPE CreateAsync(IRandomAccessStream* stream, IAsyncOp<IBitmapDecoder*>** operation) = 0;
};
inline constexpr GUID IID_IBitmapDecoderStatics = {
    0x438ccb26, 0xbcef, 0x4e95, {0xba, 0xd6, 0x23, 0xa8, 0x22, 0xe5, 0x8d, 0x01}};
inline constexpr wchar_t kBitmapDecoderClass[] = L"Windows.Graphics.Imaging.BitmapDecoder";

// Windows.Graphics.Imaging.IBitmapEncoder (the default interface of BitmapEncoder).
struct IBitmapEncoder : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_EncoderInformation);
  WINRT_SHARE_UNUSED_SLOT(get_BitmapProperties);
  WINRT_SHARE_UNUSED_SLOT(get_BitmapContainerProperties);
  WINRT_SHARE_UNUSED_SLOT(get_IsThumbnailGenerated);
  WINRT_SHARE_UNUSED_SLOT(put_IsThumbnailGenerated);
  WINRT_SHARE_UNUSED_SLOT(get_GeneratedThumbnailWidth);
  WINRT_SHARE_UNUSED_SLOT(put_GeneratedThumbnailWidth);
  WINRT_SHARE_UNUSED_SLOT(get_GeneratedThumbnailHeight);
  WINRT_SHARE_UNUSED_SLOT(put_GeneratedThumbnailHeight);
  WINRT_SHARE_UNUSED_SLOT(get_BitmapTransform);
  WINRT_SHARE_UNUSED_SLOT(SetPixelData);
  WINRT_SHARE_UNUSED_SLOT(GoToNextFrameAsync);
  WINRT_SHARE_UNUSED_SLOT(GoToNextFrameWithEncodingOptionsAsync);
  virtual HRESULT STDMETHODCALLTYPE FlushAsync(IAsyncActionOp** action) = 0;
};
// AsyncOperationCompletedHandler<BitmapEncoder>.
inline constexpr GUID IID_IBitmapEncoderCompletedHandler = {
    0x5df1afc5, 0x478d, 0x55dd, {0xb3, 0x17, 0x02, 0x42, 0x74, 0x06, 0x2a, 0x0d}};
// Windows.Graphics.Imaging.IBitmapEncoderWithSoftwareBitmap.
struct IBitmapEncoderWithSoftwareBitmap : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE SetSoftwareBitmap(ISoftwareBitmap* bitmap) = 0;
};
inline constexpr GUID IID_IBitmapEncoderWithSoftwareBitmap = {
    0x686cd241, 0x4330, 0x4c77, {0xac, 0xe4, 0x03, 0x34, 0x96, 0x8b, 0x17, 0x68}};
// Windows.Graphics.Imaging.IBitmapEncoderStatics.
struct IBitmapEncoderStatics : IInspectable {
  WINRT_SHARE_UNUSED_SLOT(get_BmpEncoderId);
  WINRT_SHARE_UNUSED_SLOT(get_JpegEncoderId);
  virtual HRESULT STDMETHODCALLTYPE get_PngEncoderId(GUID* value) = 0;
  WINRT_SHARE_UNUSED_SLOT(get_TiffEncoderId);
  WINRT_SHARE_UNUSED_SLOT(get_GifEncoderId);
  WINRT_SHARE_UNUSED_SLOT(get_JpegXREncoderId);
  WINRT_SHARE_UNUSED_SLOT(GetEncoderInformationEnumerator);
  virtual HRESULT STDMETHODCALLTYPE CreateAsync(GUID encoderId, IRandomAccessStream* stream,
                                                IAsyncOp<IBitmapEncoder*>** operation) = 0;
};
inline constexpr GUID IID_IBitmapEncoderStatics = {
    0xa74356a7, 0xa4e4, 0x4eb9, {0x8e, 0x40, 0x56, 0x4d, 0xe7, 0xe1, 0xcc, 0xb2}};
inline constexpr wchar_t kBitmapEncoderClass[] = L"Windows.Graphics.Imaging.BitmapEncoder";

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
  virtual HRESULT STDMETHODCALLTYPE GetBitmapAsync(IAsyncOp<IRandomAccessStreamReference*>** operation) = 0;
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
