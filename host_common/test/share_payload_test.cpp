#include <gtest/gtest.h>

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host_common/share_payload.h"

namespace fs = std::filesystem;
using host::SharedItem;

namespace {

class ShareFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("share_payload_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string File(const std::string& name) {
    fs::path path = folder / name;
    std::ofstream(path) << "x";
    return host::PathToUtf8(path);
  }
  fs::path folder;
};

TEST(SharePayload, FilesAreClassifiedByTheirLowerCasedExtension) {
  struct Case {
    const char* path;
    const char* type;
    const char* mime;
  };
  for (const Case& c : std::vector<Case>{{"C:\\a\\Photo.JPG", "image", "image/jpeg"},
                                         {"/home/u/clip.MKV", "video", "video/x-matroska"},
                                         {"/tmp/x.m4v", "video", "video/mp4"},
                                         {"C:\\a\\notes.txt", "file", ""},
                                         {"C:\\a.b\\README", "file", ""},
                                         {"/tmp/dir.png/readme", "file", ""},
                                         {"image.tiff", "image", "image/tiff"}}) {
    SharedItem item;
    host::ClassifySharedFile(c.path, item);
    EXPECT_EQ(item.type, c.type) << c.path;
    EXPECT_EQ(item.mimeType, c.mime) << c.path;
  }
}

TEST(SharePayload, JsonIsCompactWithEscapesAndOptionalMimeType) {
  std::vector<SharedItem> items = {{"https://example.org/x", "url", ""},
                                   {std::string("q\" b\\ n\n t\t c\x01 v\x0b \xd0\xaf/\x7f"), "text", ""},
                                   {"C:\\a.png", "image", "image/png"}};
  EXPECT_EQ(host::BuildSharePayloadJson(items),
            "[{\"path\":\"https://example.org/x\",\"type\":\"url\"},"
            "{\"path\":\"q\\\" b\\\\ n\\n t\\t c\\u0001 v\\u000b \xd0\xaf/\x7f\",\"type\":\"text\"},"
            "{\"path\":\"C:\\\\a.png\",\"type\":\"image\",\"mimeType\":\"image/png\"}]");
  auto back = host::ParseSharePayload(host::BuildSharePayloadJson(items));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[1].path, items[1].path);
  EXPECT_EQ((*back)[2].mimeType, "image/png");
}

TEST(SharePayload, ReadingIsStrict) {
  EXPECT_TRUE(host::ParseSharePayload(
      R"( [ {"type":"text","path":"hi \u00e9\ud83d\ude00","message":{"a":[1,2.5e3,null,true]},"duration":12} ] )"));
  EXPECT_EQ(host::ParseSharePayload(R"([{"path":"\u00e9\ud83d\ude00","type":"text"}])")->front().path,
            "\xc3\xa9\xf0\x9f\x98\x80");
  for (const char* bad : {"", "[]", "{}", "[1]", R"([{"path":"a"}])", R"([{"path":"a","type":"folder"}])",
                          R"([{"path":1,"type":"file"}])", R"([{"path":"a","type":"file","mimeType":3}])",
                          R"([{"path":"a","type":"file"}] x)", R"([{"path":"a","type":"file"},])",
                          R"([{"path":"a
b","type":"text"}])", R"([{"path":"a","type":"text"})"}) {
    EXPECT_FALSE(host::ParseSharePayload(bad)) << bad;
  }
}

TEST_F(ShareFolder, ReceivedPayloadKeepsOnlyExistingRegularFiles) {
  const std::string photo = File("photo.png");
  fs::create_directories(folder / "album.png");
  const std::string json = host::BuildSharePayloadJson({{photo, "image", "image/png"},
                                                        {host::PathToUtf8(folder / "gone.mp4"), "video", "video/mp4"},
                                                        {host::PathToUtf8(folder / "album.png"), "image", "image/png"},
                                                        {"just text", "text", ""}});
  auto kept = host::ValidateReceivedPayload(json);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0].path, photo);
  EXPECT_EQ((*kept)[1].type, "text");
  EXPECT_FALSE(host::ValidateReceivedPayload(host::BuildSharePayloadJson({{"/no/such/file", "file", ""}})));
  EXPECT_FALSE(host::ValidateReceivedPayload("[{\"path\":\"x\",\"type\":\"exe\"}]"));
}

TEST_F(ShareFolder, ReceivedFileItemsNameOneFileAndCarryItsType) {
  const std::string photo = File("photo.png");
  const std::string notes = File("notes.txt");
  const std::string withNewline = File("two\nlines.png");
  const std::string nul(1, '\0');
  // Each a single-item payload that names an existing regular file in one way or another.
  const std::vector<SharedItem> refused = {
      {notes + nul + "/../holiday.png", "image", "image/png"},  // the file checked would be notes.txt
      {photo + nul, "image", "image/png"},
      {withNewline, "image", "image/png"},
      {notes, "image", "image/png"},
      {photo, "file", ""},
      {photo, "image", "image/gif"},
  };
  for (const SharedItem& item : refused) {
    EXPECT_FALSE(host::ValidateReceivedPayload(host::BuildSharePayloadJson({item}))) << item.path << " " << item.type;
  }
  auto kept = host::ValidateReceivedPayload(
      host::BuildSharePayloadJson({{photo, "image", "image/png"}, {photo, "image", ""}, {notes, "file", ""}, {"a\tb\n", "text", ""}}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 4u);  // a MIME type may be left out; texts may hold control characters
}

TEST_F(ShareFolder, CommandLineTakesExistingFilesOnlyWithTheirPathsAsGiven) {
  const std::string picture = File("a.png");
  fs::create_directories(folder / "folder");
  fs::current_path(folder);
  auto payload = host::CollectCommandLineFiles(
      {"-x", picture, host::PathToUtf8(folder / "folder"), "missing.txt", "", "a.png"});
  ASSERT_TRUE(payload);
  const std::string expected = host::BuildSharePayloadJson({{picture, "image", "image/png"},
                                                            {"a.png", "image", "image/png"}});
  EXPECT_EQ(*payload, expected);  // the relative "a.png" stays relative
  EXPECT_FALSE(host::CollectCommandLineFiles({}));
  EXPECT_FALSE(host::CollectCommandLineFiles({"--flag", "missing.txt"}));
  fs::current_path(fs::temp_directory_path());
}

#ifndef _WIN32
TEST_F(ShareFolder, CommandLineFilesFollowTheRuleOfReceivedPayloads) {
  const std::string picture = File("a.png");
  const std::string fifo = host::PathToUtf8(folder / "pipe.mp4");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string withNewline = File("two\nlines.png");
  // A FIFO, a device and a name with a control character are no shared files;
  // what the command line gives is what a running instance accepts.
  auto payload = host::CollectCommandLineFiles({fifo, "/dev/zero", withNewline, picture});
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, host::BuildSharePayloadJson({{picture, "image", "image/png"}}));
  EXPECT_TRUE(host::ValidateReceivedPayload(*payload));
  EXPECT_FALSE(host::CollectCommandLineFiles({fifo, "/dev/zero"}));
}
#endif

TEST_F(ShareFolder, ShareFolderPathIsTheTickCountUnderPelorinShare) {
  EXPECT_EQ(host::ShareFolderPath(folder, 1000), folder / "pelorin_share" / "1000");
}

TEST_F(ShareFolder, TraceLogIsCappedKeepingTheNewestLines) {
  const fs::path log = folder / "pelorin_share_trace.log";
  for (int i = 0; i < 400; ++i) host::AppendShareTrace(log, "line " + std::to_string(i) + std::string(40, '.'), 4096);
  EXPECT_LE(fs::file_size(log), 4096u + 64u);
  std::ifstream in(log);
  std::string first, last, line;
  std::getline(in, first);
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(first.rfind("line ", 0), 0u);  // whole lines only
  EXPECT_EQ(last.rfind("line 399", 0), 0u);
}

}  // namespace
