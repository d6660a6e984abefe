/*
 * Tests the Store update channel and its Win32 backend against a fake Store written as COM
 * objects. A Script says what the fakes offer and how their operations end, and records what they
 * were asked for. The backend gets its objects through FakeStore: a context yields a query, the
 * query a list of updates, and each update a package with an id and a version. Operations complete
 * on threads of their own, while the test thread pumps messages until the answer or the log line
 * arrives. Set the script before the call that is to read it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "win32_channel_pump.h"
#include "winrt_fakes.h"
#include "win32_dispatcher.h"
#include "win32_store_backend.h"
#include "winrt_store_declarations.h"

using engine::EncodableMap;
using engine::EncodableValue;
using namespace winrt_store;
using winrt_fakes::Fake;
using winrt_fakes::Give;

namespace {

constexpr HRESULT kNoPackage = static_cast<HRESULT>(0x80073D54);  // APPMODEL_ERROR_NO_PACKAGE as an HRESULT

// What the fake Store offers and what it saw.
struct Script {
  // Without a value, the package statics answer kNoPackage, as for a process that has no package
  // identity.
  std::optional<winrt_store::PackageVersion> running = winrt_store::PackageVersion{1, 2, 94, 0};
  std::vector<winrt_store::PackageVersion> offered;
  // An operation can fail in two places: by the status its handler is given, or by the code
  // GetResults returns. The install fields further down work the same way.
  AsyncStatus queryStatus = Completed;
  HRESULT queryResults = S_OK;
  HRESULT getDefault = S_OK;
  AsyncStatus installStatus = Completed;
  HRESULT installResults = S_OK;
  StorePackageUpdateState installState = StorePackageUpdateCompleted;

  // Counts the contexts really handed out; a GetDefault that fails is not counted.
  int contextsMade = 0;
  std::vector<HWND> owners;
  std::vector<void*> installedLists;  // the list each install request was given
  std::vector<std::thread> completions;  // the Store completes on threads of its own
  ~Script() {
    // Destroying a thread that is still joinable ends the program, so a test without the fixture
    // relies on this join.
    for (std::thread& t : completions) t.join();
  }
};

// The last step in reading a version: statics or update, then package, then id. The same class
// serves the running package and the offered ones.
class FakePackageId : public Fake<IPackageId> {
 public:
  explicit FakePackageId(winrt_store::PackageVersion v) : _v(v) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IPackageId ? Answer<IPackageId>(this, out) : E_NOINTERFACE;
  }
  // The interface demands this method, but the fake gives no name; a call gets an error code
  // instead of made-up data.
  HRESULT STDMETHODCALLTYPE get_Name() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Version(winrt_store::PackageVersion* value) override {
    *value = _v;
    return S_OK;
  }

 private:
  winrt_store::PackageVersion _v;
};

class FakePackage : public Fake<IPackage> {
 public:
  explicit FakePackage(winrt_store::PackageVersion v) : _v(v) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IPackage ? Answer<IPackage>(this, out) : E_NOINTERFACE;
  }
  // Makes a new id object at each call, so callers must not expect two calls to return the same
  // pointer.
  HRESULT STDMETHODCALLTYPE get_Id(IPackageId** value) override {
    Give<IPackageId>(new FakePackageId(_v), value);
    return S_OK;
  }

 private:
  winrt_store::PackageVersion _v;
};

class FakePackageStatics : public Fake<IPackageStatics> {
 public:
  explicit FakePackageStatics(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IPackageStatics ? Answer<IPackageStatics>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Current(IPackage** value) override {
    // Leaves the out pointer unset on failure, so the caller has to look at the result code before
    // using it.
    if (!_s.running) return kNoPackage;
    Give<IPackage>(new FakePackage(*_s.running), value);
    return S_OK;
  }

 private:
  Script& _s;
};

// An offered update, known by its version alone. It wraps that version in the same FakePackage
// that stands for the running package, so both are read along the same path.
class FakeUpdate : public Fake<IStorePackageUpdate> {
 public:
  explicit FakeUpdate(winrt_store::PackageVersion v) : _v(v) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IStorePackageUpdate ? Answer<IStorePackageUpdate>(this, out)
                                                                  : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Package(IPackage** value) override {
    Give<IPackage>(new FakePackage(_v), value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Mandatory(boolean* value) override {
    *value = 0;
    return S_OK;
  }

 private:
  winrt_store::PackageVersion _v;
};

// The offered list: a vector view that is also the iterable the install request takes.
class FakeUpdateList : public Fake<IStorePackageUpdateVectorView, IStorePackageUpdateIterable> {
 public:
  explicit FakeUpdateList(std::vector<winrt_store::PackageVersion> v) : _v(std::move(v)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // The object has two COM bases at different addresses. IUnknown must lead to the same one each
    // time, because COM compares IUnknown pointers to tell whether two interfaces belong to one
    // object.
    if (iid == IID_IUnknown || iid == IID_IStorePackageUpdateVectorView) {
      return Answer<IStorePackageUpdateVectorView>(this, out);
    }
    if (iid == IID_IStorePackageUpdateIterable) return Answer<IStorePackageUpdateIterable>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IStorePackageUpdate** item) override {
    // The last valid index is size - 1; with an empty offer even index 0 is refused.
    if (index >= _v.size()) return E_INVALIDARG;
    Give<IStorePackageUpdate>(new FakeUpdate(_v[index]), item);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
    *size = static_cast<UINT32>(_v.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IndexOf(IStorePackageUpdate*, UINT32*, boolean*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMany(UINT32, UINT32, IStorePackageUpdate**, UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE First() override { return E_NOTIMPL; }

 private:
  std::vector<winrt_store::PackageVersion> _v;
};

// Completes on a thread of its own once a handler is set, as the Store does.
// The handler must answer the id the system asks a completion handler for.
template <typename Operation, typename Handler>
HRESULT CompleteLater(Script& s, Operation* operation, Handler* handler, const IID& handlerId, AsyncStatus status) {
  // Asks for the interface just to see that the handler knows the id, and gives the reference back
  // at once. A handler that does not is refused with E_NOINTERFACE, and no thread is started for
  // it.
  IUnknown* asked = nullptr;
  if (FAILED(handler->QueryInterface(handlerId, reinterpret_cast<void**>(&asked)))) return E_NOINTERFACE;
  asked->Release();
  // These references keep both objects alive until the thread has called the handler, even if the
  // caller releases its own as soon as the handler is set. The thread gives them back after
  // Invoke.
  operation->AddRef();
  handler->AddRef();
  // The status is copied into the thread, so changing the script later does not alter how this
  // operation completes.
  s.completions.emplace_back([operation, handler, status] {
    handler->Invoke(operation, status);
    handler->Release();
    operation->Release();
  });
  return S_OK;
}

// The query for updates. Setting its handler starts the completion, and GetResults then hands out
// the offer or the scripted failure.
class FakeQuery : public Fake<IUpdatesQueryOperation> {
 public:
  explicit FakeQuery(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IUpdatesQueryOperation ? Answer<IUpdatesQueryOperation>(this, out)
                                                                     : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Completed(IUpdatesQueryCompletedHandler* handler) override {
    // The cast makes the template take the interface as its Operation type, so that is the pointer
    // handed to Invoke, not one to the fake class.
    return CompleteLater(_s, static_cast<IUpdatesQueryOperation*>(this), handler, IID_IUpdatesQueryCompletedHandler,
                         _s.queryStatus);
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IUpdatesQueryCompletedHandler**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults(IStorePackageUpdateVectorView** results) override {
    if (FAILED(_s.queryResults)) return _s.queryResults;
    // The list gets its own copy of the offer, so a test may change or clear script.offered
    // without touching a list already handed out.
    Give<IStorePackageUpdateVectorView>(new FakeUpdateList(_s.offered), results);
    return S_OK;
  }

 private:
  Script& _s;
};

class FakeInstallResult : public Fake<IStorePackageUpdateResult> {
 public:
  // The state is copied when the result is made, so it stays as it was when GetResults was called.
  explicit FakeInstallResult(StorePackageUpdateState state) : _state(state) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IStorePackageUpdateResult ? Answer<IStorePackageUpdateResult>(this, out)
                                                                        : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_OverallState(StorePackageUpdateState* value) override {
    *value = _state;
    return S_OK;
  }

 private:
  StorePackageUpdateState _state;
};

// The install request, built like FakeQuery but driven by its own script fields, so a test can let
// the query succeed and the install fail.
class FakeInstall : public Fake<IInstallOperation> {
 public:
  explicit FakeInstall(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IInstallOperation ? Answer<IInstallOperation>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Progress() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Progress() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Completed(IInstallCompletedHandler* handler) override {
    return CompleteLater(_s, static_cast<IInstallOperation*>(this), handler, IID_IInstallCompletedHandler,
                         _s.installStatus);
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IInstallCompletedHandler**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults(IStorePackageUpdateResult** results) override {
    // Read when the results are fetched, after the operation has completed. An install can
    // therefore complete with a good status and still fail here.
    if (FAILED(_s.installResults)) return _s.installResults;
    Give<IStorePackageUpdateResult>(new FakeInstallResult(_s.installState), results);
    return S_OK;
  }

 private:
  Script& _s;
};

// For interface methods that these tests do not need. Each has to be overridden, or FakeContext
// would stay abstract; a call to one gets E_NOTIMPL.
#define UNUSED_SLOT(name) \
  HRESULT STDMETHODCALLTYPE name() override { return E_NOTIMPL; }

// The Store context. It also answers IInitializeWithWindow, the interface by which a desktop
// program tells such an object which window owns its dialogs.
class FakeContext : public Fake<IStoreContext, IInitializeWithWindow> {
 public:
  explicit FakeContext(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // As with the update list, IUnknown goes through one fixed base of the two.
    if (iid == IID_IUnknown) return Answer<IStoreContext>(this, out);
    if (iid == IID_IInitializeWithWindow) return Answer<IInitializeWithWindow>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Initialize(HWND owner) override {
    // One entry for each call, so the tests can see both which window was given and that it was
    // given once.
    _s.owners.push_back(owner);
    return S_OK;
  }
  UNUSED_SLOT(get_User)
  UNUSED_SLOT(add_OfflineLicensesChanged)
  UNUSED_SLOT(remove_OfflineLicensesChanged)
  UNUSED_SLOT(GetCustomerPurchaseIdAsync)
  UNUSED_SLOT(GetCustomerCollectionsIdAsync)
  UNUSED_SLOT(GetAppLicenseAsync)
  UNUSED_SLOT(GetStoreProductForCurrentAppAsync)
  UNUSED_SLOT(GetStoreProductsAsync)
  UNUSED_SLOT(GetAssociatedStoreProductsAsync)
  UNUSED_SLOT(GetAssociatedStoreProductsWithPagingAsync)
  UNUSED_SLOT(GetUserCollectionAsync)
  UNUSED_SLOT(GetUserCollectionWithPagingAsync)
  UNUSED_SLOT(ReportConsumableFulfillmentAsync)
  UNUSED_SLOT(GetConsumableBalanceRemainingAsync)
  UNUSED_SLOT(AcquireStoreLicenseForOptionalPackageAsync)
  UNUSED_SLOT(RequestPurchaseAsync)
  UNUSED_SLOT(RequestPurchaseWithPurchasePropertiesAsync)
  UNUSED_SLOT(RequestDownloadStorePackageUpdatesAsync)
  HRESULT STDMETHODCALLTYPE GetAppAndOptionalStorePackageUpdatesAsync(IUpdatesQueryOperation** operation) override {
    Give<IUpdatesQueryOperation>(new FakeQuery(_s), operation);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RequestDownloadAndInstallStorePackageUpdatesAsync(IStorePackageUpdateIterable* updates,
                                                                              IInstallOperation** operation) override {
    // The cast down is valid because the iterables in these tests are FakeUpdateList objects. The
    // address is kept for counting requests and no reference is taken, so do not read through it
    // later.
    _s.installedLists.push_back(static_cast<FakeUpdateList*>(updates));
    Give<IInstallOperation>(new FakeInstall(_s), operation);
    return S_OK;
  }

 private:
  Script& _s;
};

class FakeContextStatics : public Fake<IStoreContextStatics> {
 public:
  explicit FakeContextStatics(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IStoreContextStatics ? Answer<IStoreContextStatics>(this, out)
                                                                   : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetDefault(IStoreContext** value) override {
    // Fails before anything is made or counted, which lets a test check that a later call tries
    // again.
    if (FAILED(_s.getDefault)) return _s.getDefault;
    ++_s.contextsMade;
    Give<IStoreContext>(new FakeContext(_s), value);
    return S_OK;
  }

 private:
  Script& _s;
};

// The fake activation factories: the Store context and the package classes.
host::ActivationFactorySource FakeStore(Script& s) {
  // Holds the script by reference, as do the fakes made from it that read it, so the script must
  // outlive them.
  return [&s](const wchar_t* classId, REFIID iid, void** factory) -> HRESULT {
    *factory = nullptr;
    // Both the class name and the interface id have to match. A known class asked for another
    // interface falls through to the error at the end.
    if (std::wcscmp(classId, kStoreContextClass) == 0 && iid == IID_IStoreContextStatics) {
      *factory = static_cast<IStoreContextStatics*>(new FakeContextStatics(s));
      return S_OK;
    }
    if (std::wcscmp(classId, kPackageClass) == 0 && iid == IID_IPackageStatics) {
      *factory = static_cast<IPackageStatics*>(new FakePackageStatics(s));
      return S_OK;
    }
    // The answer Windows gives for a class that is not registered.
    return REGDB_E_CLASSNOTREG;
  };
}

// Wires the real channel, backend and dispatcher to the fake Store, and collects the log lines.
// The log is shared with the completion threads, so it is read and written under the mutex.
class Win32StoreBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A message-only window stands in for the main window; it is never shown, and the tests just
    // compare its handle.
    owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The sink captures this, so TearDown has to remove it before the fixture goes away.
    host::SetStoreUpdateLogSink([this](const std::string& line) {
      std::lock_guard lock(mutex);
      log.push_back(line);
    });
    channel = std::make_unique<host::StoreUpdateChannel>(
        harness.engine.messenger(), std::make_unique<host::Win32StoreBackend>(owner, FakeStore(script)),
        std::make_unique<host::MessageWindowDispatcher>(L"PelorinStoreBackendTestDispatcher", WM_APP + 0x5A));
  }
  void TearDown() override {
    // The order matters: the channel goes first, then the completion threads are joined, as their
    // handlers may still write to the log. Only then are the sink and the owner window taken away.
    channel.reset();
    for (std::thread& t : script.completions) t.join();
    // Without this, the script's destructor would join the same threads a second time, which
    // throws.
    script.completions.clear();
    host::SetStoreUpdateLogSink(nullptr);
    DestroyWindow(owner);
  }
  channel_testing::Answer Call(const char* method) {
    // Sends an argument that no method here asks for, so the calls are also shown to ignore what
    // they do not know.
    return channel_testing::Call(harness, host::kStoreUpdateChannel, method, EncodableValue(EncodableMap{{"x", 1}}));
  }
  // Waits up to 5 seconds for a whole line, its line break included. The mutex is held for one
  // look at a time, not while pumping, so other threads can go on logging.
  bool Logged(const std::string& line) {
    bool found = false;
    channel_testing::Pump(harness, [&] {
      std::lock_guard lock(mutex);
      for (const std::string& l : log) found |= l == line;
      return found;
    }, 5000);
    return found;
  }

  // Declared before the channel, so the script is destroyed after it.
  Script script;
  HWND owner = nullptr;
  channel_testing::ChannelHarness harness;
  std::mutex mutex;
  std::vector<std::string> log;
  std::unique_ptr<host::StoreUpdateChannel> channel;
};

TEST_F(Win32StoreBackendTest, CheckAnswersTheHighestVersionWithOneContextOwnedByTheMainWindow) {
  EXPECT_EQ(Call("packageVersion").value, EncodableValue("1.2.94.0"));
  script.offered = {{1, 2, 95, 3}, {1, 2, 93, 0}, {1, 2, 95, 1}};
  auto check = Call("check");
  EXPECT_EQ(check.kind, "success");
  EXPECT_EQ(check.value, EncodableValue(EncodableMap{{"version", "1.2.95.3"}}));
  script.offered.clear();
  // With nothing offered, the check answers the running version, not an error.
  EXPECT_EQ(Call("check").value, EncodableValue(EncodableMap{{"version", "1.2.94.0"}}));
  // Two checks, but one context and one owner: the backend keeps the context it was given first.
  EXPECT_EQ(script.contextsMade, 1);
  EXPECT_EQ(script.owners, std::vector<HWND>{owner});
}

TEST_F(Win32StoreBackendTest, AQueryThatDoesNotCompleteOrCannotStartAnswersCheckFailed) {
  script.queryStatus = Canceled;
  auto canceled = Call("check");
  EXPECT_EQ(canceled.code, "check_failed");
  // The number is the AsyncStatus value; Canceled is 2.
  EXPECT_EQ(canceled.message, "GetAppAndOptionalStorePackageUpdatesAsync status 2");
  EXPECT_TRUE(Logged("[store_update] GetAppAndOptionalStorePackageUpdatesAsync status 2\n"));
  // Start makes the same query before it installs, so it fails with the same message.
  EXPECT_EQ(Call("start").message, "GetAppAndOptionalStorePackageUpdatesAsync status 2");

  script.queryStatus = Completed;
  // Now the query completes, but reading its results fails. E_FAIL is 0x80004005, and the message
  // must begin with that code and a space.
  script.queryResults = E_FAIL;
  auto unreadable = Call("check");
  EXPECT_EQ(unreadable.code, "check_failed");
  EXPECT_EQ(unreadable.message.rfind("0x80004005 ", 0), 0u) << unreadable.message;
  // No failed query, not even the one made by start, may lead to an install request.
  EXPECT_TRUE(script.installedLists.empty());
}

TEST_F(Win32StoreBackendTest, StartRequestsTheWholeOfferAndLogsHowTheInstallEnded) {
  EXPECT_EQ(Call("start").code, "no_updates");
  script.offered = {{1, 2, 95, 0}, {1, 0, 0, 7}};
  auto started = Call("start");
  EXPECT_EQ(started.kind, "success");
  EXPECT_TRUE(started.value.IsNull());
  ASSERT_EQ(script.installedLists.size(), 1u);
  // Status 1 is Completed and state 3 is StorePackageUpdateCompleted. The end of the install is
  // reported in the log, as the answer to start carries no value.
  EXPECT_TRUE(Logged("[store_update] install finished: status=1 state=3\n"));

  // The first install has logged its end, so it no longer reads this field. The next one fails
  // after its request, yet start still answers success.
  script.installResults = E_FAIL;
  EXPECT_EQ(Call("start").kind, "success");
  EXPECT_EQ(script.installedLists.size(), 2u);
  bool failed = false;
  channel_testing::Pump(harness, [&] {
    std::lock_guard lock(mutex);
    // Compares just the beginning, because text follows the code; Logged would need the whole
    // line.
    for (const std::string& l : log) failed |= l.rfind("[store_update] install failed: 0x80004005 ", 0) == 0;
    return failed;
  }, 5000);
  EXPECT_TRUE(failed);
  EXPECT_EQ(script.contextsMade, 1);
}

TEST_F(Win32StoreBackendTest, WithoutPackageOrStoreTheCallsAnswerTheirErrors) {
  // No Store context to be had: nothing is kept, and the next call tries again.
  script.getDefault = E_ACCESSDENIED;
  auto noContext = Call("start");
  EXPECT_EQ(noContext.code, "check_failed");
  // E_ACCESSDENIED is 0x80070005: the reason GetDefault gave is passed on in the message.
  EXPECT_EQ(noContext.message.rfind("0x80070005 ", 0), 0u) << noContext.message;
  script.getDefault = S_OK;

  script.running.reset();
  auto version = Call("packageVersion");
  EXPECT_EQ(version.code, "no_package");
  EXPECT_EQ(version.message.rfind("0x80073D54 ", 0), 0u) << version.message;
  // The Store answered, but the running version cannot be read.
  EXPECT_EQ(Call("check").code, "check_failed");
  // The failed GetDefault is not counted, so this one context comes from the check, made after the
  // Store became available again.
  EXPECT_EQ(script.contextsMade, 1);
  EXPECT_EQ(Call("download").kind, "notImplemented");
}

// The second install call gets the channel made by the first and does not attach it to the second
// engine. Hence the first engine answers with a version, while the second one has no handler and
// answers notImplemented.
TEST(StoreUpdateChannelInstall, IsOncePerProcess) {
  channel_testing::ChannelHarness first, second;
  Script script;
  host::StoreUpdateChannel& installed = host::InstallStoreUpdateChannel(first.engine.messenger(), nullptr, FakeStore(script));
  EXPECT_EQ(&host::InstallStoreUpdateChannel(second.engine.messenger(), nullptr, FakeStore(script)), &installed);
  EXPECT_EQ(host::InstalledStoreUpdateChannel(), &installed);
  EXPECT_EQ(channel_testing::Call(first, host::kStoreUpdateChannel, "packageVersion").value, EncodableValue("1.2.94.0"));
  EXPECT_EQ(channel_testing::Call(second, host::kStoreUpdateChannel, "packageVersion").kind, "notImplemented");
}

}  // namespace
