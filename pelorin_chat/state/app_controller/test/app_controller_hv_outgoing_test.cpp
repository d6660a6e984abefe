// The companion app's own sends: served only for a verified paired companion,
// routed by the recipient's address to its one-to-one chat, and a named file
// taken only when it is a regular container file.

#include <QDir>
#include <QFile>

#include "data/file_transfer/file_uploader.h"
#include "domain/hv/hv_helpers.h"
#include "app_controller_fixture.h"
#include "hv_link_fake.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// Remembers each path it is handed and completes at once with a fixed result, so a test can tell
// which files got as far as the uploader without any transfer.
class NoUploads : public FileUploader {
 public:
  QStringList paths;
  QCoro::Task<UploadedFile> uploadFile(QString path, std::optional<QString>, std::optional<QString>,
                                       Progress) override {
    paths << path;
    co_return UploadedFile{.uploadId = "7", .contentType = "application/octet-stream", .byteSize = 8, .fileName = "x.hvf"};
  }
  std::optional<qint64> maxBytes() const override { return std::nullopt; }
  void noteMaxBytes(qint64) override {}
};

class HvOutgoingTest : public AppControllerTest {
 protected:
  // Builds two contacts that differ in one point: u1 shares the one-to-one chat c1, while u2
  // appears only in the group g1. An address of u2 therefore finds a contact but no chat to send
  // to, which gives "no_chat" rather than "no_peer".
  void SetUp() override {
    deps.hv = &hv;
    deps.uploader = &uploader;
    AppData saved = signedIn();
    PelorinContact peer;
    peer.id = QStringLiteral("u1");
    // Padded on purpose. The "sent" case passes "  addr-1" with different padding, so the two
    // match only if spaces are ignored on both sides.
    peer.hvAddress = QStringLiteral(" addr-1 ");
    PelorinContact noChat;
    noChat.id = QStringLiteral("u2");
    noChat.hvAddress = QStringLiteral("addr-2");
    saved.pelorinContacts = {peer, noChat};
    start(saved);
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("g1", ChatType::privateGroup, {"me", "u2", "u3"})});
    api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString&) {
      return vcapp::SendChatMessageResponse{.message = apiMessage("s1", text, "me", clock->nowMicros())};
    };
    api.SendChatFile.answer = [this](const QString&, const std::optional<QString>&, const vcapp::UploadInfo&,
                                     const QString&) {
      return vcapp::SendChatFileResponse{.message = apiMessage("f1", "", "me", clock->nowMicros())};
    };
  }
  void TearDown() override {
    settle();
    // The link and the uploader are members of this derived fixture, and C++ destroys those before
    // the members of its base. Left to the default order, the controller would outlive objects it
    // holds pointers to.
    controller.reset();  // before the link it uses
  }
  // Writes the bytes under the fixture's directory, replacing a file of that name. The QFile goes
  // out of scope on return, which flushes and closes it, so the caller gets a path whose content
  // is on disk.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  FakeHvLink hv;
  bool& verified = hv.verified;
  NoUploads uploader;
};

TEST_F(HvOutgoingTest, AMessageGoesToTheRecipientsChatOnlyForAVerifiedCompanion) {
  const QString armored = QString::fromLatin1(kHvArmorHeader) + "\nabc\n";
  struct Case {
    const char* name;
    bool verified;
    QString text;
    QString address;
    std::optional<QString> result;
  };
  // Each refusal spoils one condition of the working call. The "sent" row has to stay last,
  // because the checks after the loop read the calls it leaves behind.
  const Case cases[] = {
      {"no verified companion", false, armored, "addr-1", QStringLiteral("not_paired")},
      {"not armoured", true, "hello", "addr-1", QStringLiteral("bad_payload")},
      {"unknown address", true, armored, "addr-9", QStringLiteral("no_peer")},
      {"no one-to-one chat", true, armored, "addr-2", QStringLiteral("no_chat")},
      {"sent", true, armored, "  addr-1", std::nullopt},
  };
  for (const Case& c : cases) {
    verified = c.verified;
    // Emptied per case so the count below belongs to this case alone.
    api.SendChatMessage.calls.clear();
    EXPECT_EQ(runTask(controller->acceptHvOutgoingMessage(c.text, c.address)), c.result) << c.name;
    // Lets pending work run first; otherwise a count of 0 could just mean that the send had not
    // happened yet.
    settle();
    EXPECT_EQ(api.SendChatMessage.calls.size(), c.result ? 0u : 1u) << c.name;
  }
  EXPECT_EQ(std::get<0>(api.SendChatMessage.calls.front()), QStringLiteral("c1"));
  // The armoured text ends in a line break, which is gone by the time it reaches the server call.
  EXPECT_EQ(std::get<1>(api.SendChatMessage.calls.front()), armored.trimmed());
}

TEST_F(HvOutgoingTest, AFileIsTakenOnlyWhenItIsARegularContainer) {
  const QString container = file("x.hvf", "HVF1....");
  // Has the container's extension and the same length of eight bytes, so the leading bytes are
  // what gets it refused.
  const QString plain = file("plain.hvf", "%PDF-1.4");
  // The link points at the valid container, so following it would pass the header check; it must
  // be refused for being a link.
  QFile::link(container, dir.filePath("link.hvf"));
  QDir(dir.path()).mkdir("folder.hvf");
  struct Case {
    const char* name;
    bool verified;
    QString path;
    std::optional<QString> result;
  };
  const Case cases[] = {
      {"no verified companion", false, container, QStringLiteral("not_paired")},
      {"a link to a container", true, dir.filePath("link.hvf"), QStringLiteral("bad_payload")},
      {"a folder", true, dir.filePath("folder.hvf"), QStringLiteral("bad_payload")},
      {"no container header", true, plain, QStringLiteral("bad_payload")},
      {"not named as a container", true, file("x.pdf", "HVF1...."), QStringLiteral("bad_payload")},
      {"sent", true, container, std::nullopt},
  };
  for (const Case& c : cases) {
    verified = c.verified;
    EXPECT_EQ(runTask(controller->acceptHvOutgoingFile("addr-1", c.path)), c.result) << c.name;
  }
  // Acceptance is reported by the task's result, but the upload and the send may still be running
  // then, so the test waits for the send itself.
  ASSERT_TRUE(settleUntil([&] { return api.SendChatFile.calls.size() == 1; }));
  // One path in the list also shows that none of the refused cases reached the uploader.
  EXPECT_EQ(uploader.paths, QStringList{container});
  EXPECT_EQ(std::get<0>(api.SendChatFile.calls.front()), QStringLiteral("c1"));
}

}  // namespace
