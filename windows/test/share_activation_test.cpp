/*
 * Runs host::ReadSharePayload against a scripted share and checks the items it returns, the files
 * it writes, its trace log and its completion report. A test fills in a Script, and Read hands the
 * reader a factory that builds a FakeActivation around it; from there the reader reaches FakeData,
 * whose items copy themselves into a FakeFolder. The fakes hold the Script by reference, so what
 * they record is there for the test once Read returns. The trace log and the share folders build
 * up within a test, because they live in the fixture's temporary folder.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "host_common/share_payload.h"
#include "share_activation.h"
#include "share_test_temp.h"

namespace {

namespace fs = std::filesystem;
using host::ShareActivationSource;
using host::ShareFormat;
using host::SharedItem;

// The defaults describe a file that copies without trouble, so {L"README"} is enough for one.
// {L"Holiday", false} is a folder, and {L"locked.mp4", true, true} is a file whose copy fails.
struct SharedThing {
  std::wstring name;
  bool file = true;
  bool copyFails = false;
};

// What the fake share offers, and what the reader did with it.
struct Script {
  ShareActivationSource::Kind kind = ShareActivationSource::Kind::shareTarget;
  std::set<ShareFormat> formats;
  std::optional<std::wstring> webLink;
  bool webLinkFails = false;
  std::wstring text;
  std::vector<SharedThing> things;
  std::optional<size_t> itemFailsAt;  // taking this item out of the list fails
  bool openFolderFails = false;
  bool bitmapFails = false;
  bool containsFails = false;

  int completions = 0;
  DWORD thread = 0;
  APTTYPE apartment = APTTYPE_CURRENT;
};

class FakeFolder : public host::ShareStorageFolder {
 public:
  explicit FakeFolder(fs::path path) : path(std::move(path)) {}
  fs::path path;
};

class FakeItem : public host::SharedStorageItem {
 public:
  explicit FakeItem(SharedThing thing) : _thing(std::move(thing)) {}
  bool IsFile() override { return _thing.file; }
  std::wstring CopyInto(host::ShareStorageFolder& folder) override {
    if (_thing.copyFails) throw host::ShareSourceFailure(E_ACCESSDENIED);
    // The cast holds because FakeData::OpenFolder makes no other type of folder. UniqueIn looks at
    // the files on disk, so a second "notes.txt" becomes "notes (2).txt" only because the first
    // one has really been written by then.
    const fs::path copy = UniqueIn(static_cast<FakeFolder&>(folder).path, _thing.name);
    std::ofstream(copy) << "shared";
    return copy.wstring();
  }

 private:
  SharedThing _thing;
};

class FakeData : public host::ShareTargetData {
 public:
  explicit FakeData(Script& s) : _s(s) {}
  bool Contains(ShareFormat format) override {
    if (_s.containsFails) throw host::ShareSourceFailure(E_FAIL);
    return _s.formats.count(format) != 0;
  }
  std::optional<std::wstring> WebLink() override {
    if (_s.webLinkFails) throw host::ShareSourceFailure(E_FAIL);
    return _s.webLink;
  }
  std::wstring Text() override { return _s.text; }
  size_t StorageItemCount() override { return _s.things.size(); }
  std::unique_ptr<host::SharedStorageItem> StorageItem(size_t index) override {
    // An unset itemFailsAt compares unequal to any index, so no item fails by default.
    if (_s.itemFailsAt == index) throw host::ShareSourceFailure(E_FAIL);
    return std::make_unique<FakeItem>(_s.things.at(index));
  }
  std::unique_ptr<host::ShareStorageFolder> OpenFolder(const std::wstring& path) override {
    if (_s.openFolderFails) throw host::ShareSourceFailure(E_FAIL);
    return std::make_unique<FakeFolder>(path);
  }
  std::wstring SaveBitmapAsPng(const std::wstring& folderPath) override {
    // An empty folder path is refused as well; otherwise the bare file name would put the image in
    // the current directory.
    if (_s.bitmapFails || folderPath.empty()) throw host::ShareSourceFailure(E_FAIL);
    const fs::path file = UniqueIn(folderPath, L"shared_image.png");
    std::ofstream(file) << "png";
    return file.wstring();
  }
  void ReportCompleted() override { ++_s.completions; }

 private:
  Script& _s;
};

class FakeActivation : public ShareActivationSource {
 public:
  explicit FakeActivation(Script& s) : _s(s) {}
  Kind ActivationKind() override {
    // Thread and apartment are recorded here because the reader asks for the kind even on a normal
    // start, when it goes no further.
    _s.thread = GetCurrentThreadId();
    // CoGetApartmentType needs a place for the qualifier even though no test looks at it. The
    // apartment starts as APTTYPE_CURRENT, so a failed call cannot pass for the expected
    // APTTYPE_MTA.
    APTTYPEQUALIFIER qualifier;
    CoGetApartmentType(&_s.apartment, &qualifier);
    return _s.kind;
  }
  std::unique_ptr<host::ShareTargetData> ShareData() override { return std::make_unique<FakeData>(_s); }

 private:
  Script& _s;
};

// The temporary folder of these tests is a folder of their own.
class ShareActivationTest : public ::testing::Test {
 protected:
  // Gives nullopt when there was no payload. Otherwise the payload is parsed back, so the tests
  // compare items and not JSON text.
  std::optional<std::vector<SharedItem>> Read() {
    auto payload = host::ReadSharePayload([this] { return std::make_unique<FakeActivation>(script); });
    if (!payload) return std::nullopt;
    return host::ParseSharePayload(*payload);
  }
  // The events of the trace log, without their time and process prefix.
  std::vector<std::string> Trace() {
    // With 42 as this process's id, "12:34:56.789 [pid 42] Text collected" becomes "Text
    // collected". A line without the prefix fails the test but does not stop the reading, and a
    // missing log gives an empty list. Lines of earlier reads in the same test are included.
    std::ifstream in(temp / "pelorin_share_trace.log");
    const std::regex prefix(R"(^\d\d:\d\d:\d\d\.\d\d\d \[pid )" + std::to_string(GetCurrentProcessId()) + R"(\] )");
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      EXPECT_TRUE(std::regex_search(line, m, prefix)) << line;
      events.push_back(m.suffix());
    }
    return events;
  }
  std::vector<fs::path> ShareFolders() {
    std::vector<fs::path> folders;
    // With the error code, a missing pelorin_share folder yields no entries instead of an
    // exception. The test that has nothing to write relies on this.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temp / "pelorin_share", error)) folders.push_back(entry.path());
    return folders;
  }

  Script script;
  // Has to stay above temp, which binds to its path: members are initialised in the order they are
  // declared.
  ShareTestTemp tempFolder{L"pelorin_share_test"};
  const fs::path& temp = tempFolder.path;
};

TEST_F(ShareActivationTest, ANormalStartGivesNoPayloadAndIsReadInTheMultiThreadedApartmentOfAWorker) {
  script.kind = ShareActivationSource::Kind::none;
  EXPECT_FALSE(Read());
  EXPECT_EQ(Trace(), (std::vector<std::string>{"GetActivatedEventArgs...", "activation args: null (normal launch)"}));
  EXPECT_NE(script.thread, GetCurrentThreadId());
  EXPECT_EQ(script.apartment, APTTYPE_MTA);
  EXPECT_EQ(script.completions, 0);

  // The log still holds the lines of the first read, so only its last line is compared from here
  // on.
  script.kind = ShareActivationSource::Kind::other;
  EXPECT_FALSE(Read());
  EXPECT_EQ(Trace().back(), "activation kind: not ShareTarget");
}

TEST_F(ShareActivationTest, AWebLinkAndATextComeInThatOrderAndKeepTheBitmapOut) {
  script.formats = {ShareFormat::webLink, ShareFormat::text, ShareFormat::bitmap};
  script.webLink = L"https://example.org/a?b=1";
  script.text = L"say \"hi\"\n\u00e9";
  auto items = Read();
  ASSERT_TRUE(items);
  EXPECT_EQ(*items, (std::vector<SharedItem>{{"https://example.org/a?b=1", "url", ""}, {"say \"hi\"\n\xc3\xa9", "text", ""}}));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"GetActivatedEventArgs...", "activation kind: ShareTarget",
                                               "got DataPackageView", "WebLink present, fetching...",
                                               "WebLink collected", "Text present, fetching...", "Text collected"}));
  EXPECT_TRUE(ShareFolders().empty());  // nothing to write, no folder
  EXPECT_EQ(script.completions, 1);
}

TEST_F(ShareActivationTest, SharedFilesAreCopiedIntoOneNewShareFolder) {
  script.formats = {ShareFormat::storageItems, ShareFormat::bitmap};
  // notes.txt appears twice to force a numbered name, Photo.JPG has an upper-case extension that
  // must still count as an image, and README has no extension at all.
  script.things = {{L"Photo.JPG"}, {L"notes.txt"}, {L"Holiday", false}, {L"notes.txt"}, {L"locked.mp4", true, true},
                   {L"README"}};
  auto items = Read();
  ASSERT_TRUE(items);
  const std::vector<fs::path> folders = ShareFolders();
  ASSERT_EQ(folders.size(), 1u);
  const fs::path& folder = folders[0];
  // The folder's name has to be a positive decimal number without a leading zero.
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"([1-9]\d*)"))) << folder;
  auto at = [&](const wchar_t* name) { return host::PathToUtf8(folder / name); };
  // A folder is skipped; a copy that fails is left out; a copied file keeps the bitmap out.
  EXPECT_EQ(*items, (std::vector<SharedItem>{{at(L"Photo.JPG"), "image", "image/jpeg"},
                                             {at(L"notes.txt"), "file", ""},
                                             {at(L"notes (2).txt"), "file", ""},
                                             {at(L"README"), "file", ""}}));
  const std::vector<std::string> trace = Trace();
  // Skips the three opening lines, which end with "got DataPackageView". Holiday leaves no line,
  // so the six things give five lines after the "present" one.
  const std::vector<std::string> tail(trace.begin() + 3, trace.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"StorageItems present, fetching...", "StorageItem copied", "StorageItem copied",
                                            "StorageItem copied", "StorageItem copy FAILED", "StorageItem copied"}));
  EXPECT_EQ(script.completions, 1);
}

TEST_F(ShareActivationTest, ABitmapIsSavedAsSharedImagePngBesideAText) {
  script.formats = {ShareFormat::text, ShareFormat::bitmap, ShareFormat::storageItems};
  script.text = L"caption";
  script.things = {{L"Holiday", false}};  // only a folder: no file copied
  auto items = Read();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0], (SharedItem{"caption", "text", ""}));
  EXPECT_EQ((*items)[1].type, "image");
  EXPECT_EQ((*items)[1].mimeType, "image/png");
  ASSERT_EQ(ShareFolders().size(), 1u);  // the folder made for the items is the bitmap's too
  EXPECT_EQ(fs::path(host::Utf8Path((*items)[1].path)), ShareFolders()[0] / "shared_image.png");

  // A bitmap that cannot be saved is left out without a trace line.
  script.bitmapFails = true;
  script.things.clear();
  script.formats = {ShareFormat::bitmap};
  const size_t linesBefore = Trace().size();
  EXPECT_FALSE(Read());
  // The three new lines are the opening ones up to "got DataPackageView"; a line about the bitmap
  // would make it four.
  EXPECT_EQ(Trace().size(), linesBefore + 3);
}

TEST_F(ShareActivationTest, GuardedFailuresLeaveTheRestUnguardedOnesFallBackToTheCommandLine) {
  script.formats = {ShareFormat::webLink, ShareFormat::storageItems};
  script.webLinkFails = true;
  script.things = {{L"a.png"}, {L"b.png"}, {L"c.png"}};
  // a.png at index 0 is copied, taking out index 1 fails, and c.png at index 2 is not reached.
  script.itemFailsAt = 1;
  auto items = Read();
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 1u);  // the item before the failure stays, the rest are dropped
  std::vector<std::string> trace = Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "WebLink FAILED"), trace.end());
  EXPECT_EQ(trace.back(), "StorageItems FAILED");

  script.itemFailsAt.reset();
  // The web link still fails from before, so with no folder to copy into nothing is collected. The
  // share is reported completed all the same, which brings the count to 2.
  script.openFolderFails = true;
  EXPECT_FALSE(Read());
  EXPECT_EQ(Trace().back(), "StorageItems FAILED");
  EXPECT_EQ(script.completions, 2);

  // Asking the view for a format fails: no completion report, and the test's
  // own command line (no shared files) gives no payload either.
  script.containsFails = true;
  EXPECT_FALSE(Read());
  EXPECT_EQ(Trace().back(), "got DataPackageView");
  EXPECT_EQ(script.completions, 2);
}

}  // namespace
