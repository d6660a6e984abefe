#include <gtest/gtest.h>

#include <windows.h>
#include <winstring.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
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

HSTRING MakeString(const std::wstring& text) {
  HSTRING s = nullptr;
  WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), &s);
  return s;
}

// What the fake activation offers, and what it saw.
struct Script {
  bool hasArgs = true;
  INT32 kind = kActivationKindShareTarget;
  std::set<std::wstring> formats;  // the offered format ids
  std::wstring webLink, text;
  AsyncStatus textStatus = Completed;
  std::vector<std::pair<std::wstring, bool>> items;  // name and whether it is a file, in the sharer's folder
  fs::path sharerFolder;
  std::vector<std::wstring> foldersOpened;
  int completions = 0;
  std::vector<std::thread> threads;  // the operations complete on threads of their own
  ~Script() {
    for (std::thread& t : threads) t.join();
  }
};

template <typename TResult>
class FakeOperation : public Fake<IAsyncOp<TResult>> {
 public:
  FakeOperation(Script& s, const IID& handlerId, AsyncStatus status, std::function<TResult()> result)
      : _s(s), _handlerId(handlerId), _status(status), _result(std::move(result)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? this->template Answer<IAsyncOp<TResult>>(this, out) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOpCompletedHandler<TResult>* handler) override {
    IUnknown* asked = nullptr;
    if (FAILED(handler->QueryInterface(_handlerId, reinterpret_cast<void**>(&asked)))) return E_NOINTERFACE;
    asked->Release();
    this->AddRef();
    handler->AddRef();
    _s.threads.emplace_back([this, handler] {
      handler->Invoke(this, _status);
      handler->Release();
      this->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOpCompletedHandler<TResult>**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResults(TResult* results) override {
    if (_status != Completed) return E_FAIL;
    *results = _result();
    return S_OK;
  }

 private:
  Script& _s;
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

#define UNUSED_SLOT(name) \
  HRESULT STDMETHODCALLTYPE name() override { return E_NOTIMPL; }

class FakeFolder : public Fake<IStorageFolder> {
 public:
  explicit FakeFolder(fs::path path) : path(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown || iid == IID_IStorageFolder ? Answer<IStorageFolder>(this, out) : E_NOINTERFACE;
  }
  fs::path path;
};

// A shared file or folder; a file copies itself as the system does, under a
// unique name when its own is taken.
class FakeStorageItem : public Fake<IStorageItem, IStorageFile> {
 public:
  FakeStorageItem(Script& s, fs::path path, bool file) : _s(s), _path(std::move(path)), _file(file) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IStorageItem) return Answer<IStorageItem>(this, out);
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
  UNUSED_SLOT(OpenAsync)
  UNUSED_SLOT(OpenTransactedWriteAsync)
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
  HRESULT STDMETHODCALLTYPE IsOfType(UINT32 type, boolean* value) override {
    *value = (type == kStorageItemTypeFile) == _file;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyOverload(IStorageFolder* folder, HSTRING name, INT32 option,
                                         IAsyncOp<IStorageFile*>** operation) override {
    if (option != kNameCollisionGenerateUniqueName) return E_INVALIDARG;
    const fs::path target = static_cast<FakeFolder*>(folder)->path;
    const std::wstring wanted = WindowsGetStringRawBuffer(name, nullptr);
    fs::path copy = target / wanted;
    for (int n = 2; fs::exists(copy); ++n) {
      copy = target / (fs::path(wanted).stem().wstring() + L" (" + std::to_wstring(n) + L")" +
                       fs::path(wanted).extension().wstring());
    }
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

class FakeItemList : public Fake<IStorageItemVectorView> {
 public:
  explicit FakeItemList(Script& s) : _s(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return iid == IID_IUnknown ? Answer<IStorageItemVectorView>(this, out) : E_NOINTERFACE;
  }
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
    _s.foldersOpened.push_back(folder);
    Give<IAsyncOp<IStorageFolder*>>(
        new FakeOperation<IStorageFolder*>(_s, IID_IStorageFolderCompletedHandler, Completed,
                                           [folder]() -> IStorageFolder* { return new FakeFolder(folder); }),
        operation);
    return S_OK;
  }

 private:
  Script& _s;
};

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
  UNUSED_SLOT(GetBitmapAsync)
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

host::ActivationFactorySource FakeActivation(Script& s) {
  return [&s](const wchar_t* classId, REFIID iid, void** factory) -> HRESULT {
    *factory = nullptr;
    if (std::wcscmp(classId, kAppInstanceClass) == 0 && iid == IID_IAppInstanceStatics) {
      *factory = static_cast<IAppInstanceStatics*>(new FakeAppInstance(s));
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
  std::optional<std::string> Read() {
    return host::ReadSharePayload([this] { return host::SystemShareActivation(FakeActivation(script)); });
  }
  std::string LastTraceLine() {
    std::ifstream in(temp / "pelorin_share_trace.log");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }

  Script script;
  ShareTestTemp tempFolder{L"pelorin_share_source_test"};
  const fs::path& temp = tempFolder.path;
};

TEST_F(SystemShareActivationTest, ANormalStartAndAnotherActivationGiveNoPayload) {
  script.hasArgs = false;
  EXPECT_FALSE(Read());
  EXPECT_NE(LastTraceLine().find("activation args: null (normal launch)"), std::string::npos) << LastTraceLine();
  script.hasArgs = true;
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
  script.sharerFolder = temp / "sharer";
  fs::create_directories(script.sharerFolder / "Album");
  std::ofstream(script.sharerFolder / "Photo.JPG") << "jpeg";
  std::ofstream(script.sharerFolder / "notes.txt") << "text";
  script.items = {{L"Photo.JPG", true}, {L"Album", false}, {L"notes.txt", true}, {L"Photo.JPG", true}};
  script.formats = {L"items"};
  auto payload = Read();
  ASSERT_TRUE(payload);
  ASSERT_EQ(script.foldersOpened.size(), 1u);
  const fs::path folder = script.foldersOpened[0];
  EXPECT_EQ(folder.parent_path(), temp / "pelorin_share");
  EXPECT_EQ(*payload, host::BuildSharePayloadJson({{host::PathToUtf8(folder / "Photo.JPG"), "image", "image/jpeg"},
                                                    {host::PathToUtf8(folder / "notes.txt"), "file", ""},
                                                    {host::PathToUtf8(folder / "Photo (2).JPG"), "image", "image/jpeg"}}));
  std::ifstream copied(folder / "notes.txt");
  std::string content;
  std::getline(copied, content);
  EXPECT_EQ(content, "text");
  EXPECT_EQ(script.completions, 1);
}

}  // namespace
