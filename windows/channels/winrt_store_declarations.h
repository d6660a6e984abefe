#pragma once
// The few Windows Runtime interfaces that the Store update backend uses, which
// the mingw-w64 headers do not declare: declared here by hand. The interface
// ids and the order of the methods in each table follow the public Windows
// Runtime API reference (Windows.Services.Store, Windows.ApplicationModel,
// Windows.Foundation); the ids of the generic instances are the ones the
// Windows Runtime derives from their type signatures. Only the methods used
// are named; a table slot before them that is not used is declared under a
// placeholder name so that the order stays right.

#include <windows.h>

#include <asyncinfo.h>
#include <inspectable.h>

namespace winrt_store {

// A table slot that this program never calls.
#define WINRT_STORE_UNUSED_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// Windows.ApplicationModel.PackageVersion.
struct PackageVersion {
  UINT16 Major, Minor, Build, Revision;
};

// Windows.Services.Store.StorePackageUpdateState (the result's overall state).
enum StorePackageUpdateState : INT32 {
  StorePackageUpdatePending = 0,
  StorePackageUpdateCompleted = 3,
};

// Windows.ApplicationModel.IPackageId.
struct IPackageId : IInspectable {
  WINRT_STORE_UNUSED_SLOT(get_Name);
  virtual HRESULT STDMETHODCALLTYPE get_Version(PackageVersion* value) = 0;
};
inline constexpr GUID IID_IPackageId = {0x1adb665e, 0x37c7, 0x4790, {0x99, 0x80, 0xdd, 0x7a, 0xe7, 0x4e, 0x8b, 0xb2}};

// Windows.ApplicationModel.IPackage (the default interface of Package).
struct IPackage : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(IPackageId** value) = 0;
};
inline constexpr GUID IID_IPackage = {0x163c792f, 0xbd75, 0x413c, {0xbf, 0x23, 0xb1, 0xfe, 0x7b, 0x95, 0xd8, 0x25}};

// Windows.ApplicationModel.IPackageStatics (Package.Current).
struct IPackageStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Current(IPackage** value) = 0;
};
inline constexpr GUID IID_IPackageStatics = {
    0x4e534bdf, 0x2960, 0x4878, {0x97, 0xa4, 0x96, 0x24, 0xde, 0xb7, 0x2f, 0x2d}};
inline constexpr wchar_t kPackageClass[] = L"Windows.ApplicationModel.Package";

// Windows.Services.Store.IStorePackageUpdate.
struct IStorePackageUpdate : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Package(IPackage** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Mandatory(boolean* value) = 0;
};
inline constexpr GUID IID_IStorePackageUpdate = {
    0x140fa150, 0x3cbf, 0x4a35, {0xb9, 0x1f, 0x48, 0x27, 0x1c, 0x31, 0xb0, 0x72}};

// Windows.Foundation.Collections.IVectorView<StorePackageUpdate>.
struct IStorePackageUpdateVectorView : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IStorePackageUpdate** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE IndexOf(IStorePackageUpdate* value, UINT32* index, boolean* found) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, IStorePackageUpdate** items,
                                            UINT32* count) = 0;
};
inline constexpr GUID IID_IStorePackageUpdateVectorView = {
    0x971c3ea6, 0x4388, 0x5a38, {0xae, 0x13, 0x49, 0x29, 0xb6, 0xd6, 0xd7, 0x80}};

// Windows.Foundation.Collections.IIterable<StorePackageUpdate> (what the
// install request takes; the vector view answers it).
struct IStorePackageUpdateIterable : IInspectable {
  WINRT_STORE_UNUSED_SLOT(First);
};
inline constexpr GUID IID_IStorePackageUpdateIterable = {
    0x6b076c51, 0x849e, 0x5ec5, {0xae, 0xd5, 0x9b, 0x05, 0x85, 0x59, 0x19, 0x02}};

struct IUpdatesQueryOperation;
// Windows.Foundation.AsyncOperationCompletedHandler<IVectorView<StorePackageUpdate>>.
struct IUpdatesQueryCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IUpdatesQueryOperation* operation, AsyncStatus status) = 0;
};
inline constexpr GUID IID_IUpdatesQueryCompletedHandler = {
    0xf8491bcd, 0x2db5, 0x58e0, {0x8c, 0x47, 0x44, 0xe6, 0xeb, 0x10, 0xc1, 0x2d}};

// Windows.Foundation.IAsyncOperation<IVectorView<StorePackageUpdate>>.
struct IUpdatesQueryOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IUpdatesQueryCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IUpdatesQueryCompletedHandler** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(IStorePackageUpdateVectorView** results) = 0;
};
inline constexpr GUID IID_IUpdatesQueryOperation = {
    0x0ac66c33, 0x45b8, 0x546b, {0xaa, 0xaf, 0xd5, 0x8d, 0x62, 0xa4, 0xc5, 0xc5}};

// Windows.Services.Store.IStorePackageUpdateResult.
struct IStorePackageUpdateResult : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_OverallState(StorePackageUpdateState* value) = 0;
};
inline constexpr GUID IID_IStorePackageUpdateResult = {
    0xe79142ed, 0x61f9, 0x4893, {0xb4, 0xfe, 0xcf, 0x19, 0x16, 0x03, 0xaf, 0x7b}};

struct IInstallOperation;
// Windows.Foundation.AsyncOperationWithProgressCompletedHandler<
//   StorePackageUpdateResult, StorePackageUpdateStatus>.
struct IInstallCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInstallOperation* operation, AsyncStatus status) = 0;
};
inline constexpr GUID IID_IInstallCompletedHandler = {
    0xb3be0c8b, 0xef1d, 0x56dc, {0x85, 0x47, 0x4d, 0xa0, 0x6e, 0xa5, 0x63, 0xdf}};

// Windows.Foundation.IAsyncOperationWithProgress<StorePackageUpdateResult,
// StorePackageUpdateStatus>.
struct IInstallOperation : IInspectable {
  WINRT_STORE_UNUSED_SLOT(put_Progress);
  WINRT_STORE_UNUSED_SLOT(get_Progress);
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IInstallCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IInstallCompletedHandler** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(IStorePackageUpdateResult** results) = 0;
};
inline constexpr GUID IID_IInstallOperation = {
    0x42c436ca, 0x51f7, 0x50b2, {0x8f, 0xe4, 0x7b, 0x75, 0x40, 0x62, 0xe6, 0xeb}};

// Windows.Services.Store.IStoreContext: the slots up to the install request.
struct IStoreContext : IInspectable {
  WINRT_STORE_UNUSED_SLOT(get_User);
  WINRT_STORE_UNUSED_SLOT(add_OfflineLicensesChanged);
  WINRT_STORE_UNUSED_SLOT(remove_OfflineLicensesChanged);
  WINRT_STORE_UNUSED_SLOT(GetCustomerPurchaseIdAsync);
  WINRT_STORE_UNUSED_SLOT(GetCustomerCollectionsIdAsync);
  WINRT_STORE_UNUSED_SLOT(GetAppLicenseAsync);
  WINRT_STORE_UNUSED_SLOT(GetStoreProductForCurrentAppAsync);
  WINRT_STORE_UNUSED_SLOT(GetStoreProductsAsync);
  WINRT_STORE_UNUSED_SLOT(GetAssociatedStoreProductsAsync);
  WINRT_STORE_UNUSED_SLOT(GetAssociatedStoreProductsWithPagingAsync);
  WINRT_STORE_UNUSED_SLOT(GetUserCollectionAsync);
  WINRT_STORE_UNUSED_SLOT(GetUserCollectionWithPagingAsync);
  WINRT_STORE_UNUSED_SLOT(ReportConsumableFulfillmentAsync);
  WINRT_STORE_UNUSED_SLOT(GetConsumableBalanceRemainingAsync);
  WINRT_STORE_UNUSED_SLOT(AcquireStoreLicenseForOptionalPackageAsync);
  WINRT_STORE_UNUSED_SLOT(RequestPurchaseAsync);
  WINRT_STORE_UNUSED_SLOT(RequestPurchaseWithPurchasePropertiesAsync);
  virtual HRESULT STDMETHODCALLTYPE GetAppAndOptionalStorePackageUpdatesAsync(IUpdatesQueryOperation** operation) = 0;
  WINRT_STORE_UNUSED_SLOT(RequestDownloadStorePackageUpdatesAsync);
  virtual HRESULT STDMETHODCALLTYPE RequestDownloadAndInstallStorePackageUpdatesAsync(
      IStorePackageUpdateIterable* updates, IInstallOperation** operation) = 0;
};

// Windows.Services.Store.IStoreContextStatics (StoreContext.GetDefault).
struct IStoreContextStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetDefault(IStoreContext** value) = 0;
};
inline constexpr GUID IID_IStoreContextStatics = {
    0x9c06ee5f, 0x15c0, 0x4e72, {0x93, 0x30, 0xd6, 0x19, 0x1c, 0xeb, 0xd1, 0x9c}};
inline constexpr wchar_t kStoreContextClass[] = L"Windows.Services.Store.StoreContext";

#undef WINRT_STORE_UNUSED_SLOT

}  // namespace winrt_store
