// Secret texts and files through the test companion: the caches, one request
// per text or file, the replay after the companion comes back or unlocks,
// the staged copies, the decrypted copies and the start-up purge.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "domain/hv/hv_files.h"
#include "domain/hv/hv_helpers.h"
#include "hv_link_fixture.h"

namespace app {
namespace {

// Follows secret texts and files from the service to a real companion process and back, and counts
// the requests the peer received to tell a cached answer from a new one. Files pass through
// several folders: a plaintext copy is staged in the exchange folder, containers go to an "hv_up_"
// folder and decrypted copies to "hv_files", both under temp. A test starts the peer, makes the
// service, then pairs; that order stores the token which the second connections and the restarted
// peers need. Texts are cached under their trimmed form, files under their upload id.
class HvSecretsTest : public HvLinkServiceTest {
 protected:
  QString temp() const { return folder() + QStringLiteral("/temp"); }
  QString exchange() const { return folder() + QStringLiteral("/.hv_ipc/ipc_exchange"); }
  QString support() const { return folder() + QStringLiteral("/support"); }

  // Waits for the start-up purge as well as the token. The purge deletes staged files and
  // decrypted copies, so a test that went on earlier could lose files it had just made.
  std::unique_ptr<HvLinkService> makeFileService() {
    HvLinkSetup setup = baseSetup();
    setup.exchangeDir = exchange();
    setup.tempDir = temp();
    setup.supportDir = support();
    // Counts the purges, which shows that each service runs this hook once at its start.
    setup.purgePlaintextTwins = [this]() -> QCoro::Task<> {
      ++twinPurges;
      co_return;
    };
    auto service = std::make_unique<HvLinkService>(setup);
    EXPECT_TRUE(spinUntil([&] { return service->tokenRead() && service->startPurgeDone(); }));
    return service;
  }

  // An armoured text of the companion, made over a connection of its own
  // (so the service under test has not seen its plaintext).
  QString armoredBy(PeerProcess& peer, const QString& plaintext) {
    // Needs an earlier pairWith(), because hello() presents the token stored by it. The extra
    // connection also adds lines to what the peer has received, though no decrypt request.
    std::unique_ptr<HvIpcClient> client = runTask(HvIpcClient::connect(peer.address()));
    runTask(client->hello(QStringLiteral("other"), secrets.value(HvLinkService::kTokenKey)));
    const QString armored = runTask(client->encrypt(HvJson::object(), plaintext, QStringLiteral("hv-bob")));
    runTask(client->close());
    return armored;
  }

  // Counts raw request lines since the peer process started. The closing quote is part of the
  // search, so "decrypt" does not count "decryptFile" requests.
  static int requests(PeerProcess& peer, const char* method) {
    int count = 0;
    const std::string wanted = std::string("\"method\":\"") + method + "\"";
    for (const std::string& line : peer.linesReceived()) count += line.find(wanted) != std::string::npos;
    return count;
  }

  static QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // A file that cannot be opened reads as empty, so a missing one fails the content checks instead
  // of stopping the test.
  static QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // A paired service and the container it made of a small text file.
  struct Paired {
    // The service is declared after the peer and so is destroyed first, also when a test unpacks
    // the struct into names.
    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<HvLinkService> service;
    QString source;
    HvEncryptedFile container;
  };
  Paired pairedWithAContainer() {
    // Braced initializers are evaluated from left to right, so the peer is running before the
    // service is made.
    Paired paired{startPeer(), makeFileService(), writeFile(folder() + QStringLiteral("/src/a.txt"), "text"), {}};
    pairWith(*paired.service);
    paired.container = runTask(
        paired.service->encryptFile(QStringLiteral("a.txt"), std::nullopt, paired.source, QStringLiteral("hv-bob")));
    return paired;
  }

  int twinPurges = 0;
};

// QCoro tasks start at once, so a call runs up to its first real wait and then returns. Two calls
// in a row therefore leave two decrypts under way together. The text is taken by value and lives
// in the coroutine until the end.
QCoro::Task<> decryptInto(HvLinkService* service, QString armored, std::optional<QString>* out) {
  QCoro::Task<HvDecryptResult> decrypting = service->decrypt(armored);
  const HvDecryptResult result = co_await std::move(decrypting);
  *out = result.plaintext;
}

TEST_F(HvSecretsTest, EncryptRemembersThePlaintextAndTwoBubblesShareOneDecrypt) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  const QString mine = runTask(service->encrypt(QStringLiteral("hello bob"), QStringLiteral("hv-bob")));
  // The added spaces and newline do not matter to the lookup.
  EXPECT_EQ(service->cachedDecrypt(QStringLiteral("  ") + mine + QStringLiteral("\n"))->plaintext, "hello bob");
  const HvJson encrypt = HvJson::parse(peer->linesReceived().back());
  EXPECT_EQ(encrypt["params"]["meta"]["data"]["name"], "pelorin_chat");
  EXPECT_TRUE(encrypt["params"]["meta"]["data"].contains("ver"));
  EXPECT_EQ(runTask(service->decrypt(mine)).plaintext, "hello bob");
  // Encrypting had already remembered the plaintext, so decrypting one's own text asks the
  // companion nothing.
  EXPECT_EQ(requests(*peer, "decrypt"), 0);

  const QString theirs = armoredBy(*peer, QStringLiteral("hi alice"));
  int changes = 0;
  QObject::connect(service.get(), &HvService::changed, [&] { ++changes; });
  std::optional<QString> first, second;
  QCoro::Task<> a = decryptInto(service.get(), theirs, &first);
  // The leading space makes a different string but the same envelope, so it joins the request
  // already under way.
  QCoro::Task<> b = decryptInto(service.get(), QStringLiteral(" ") + theirs, &second);
  ASSERT_TRUE(spinUntil([&] { return first && second; }));
  EXPECT_EQ(*first, "hi alice");
  EXPECT_EQ(*second, "hi alice");
  EXPECT_EQ(requests(*peer, "decrypt"), 1);
  // The shared answer is announced once, not once per waiting caller.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(hvTextAsShown(service.get(), theirs, true), "hi alice");
  EXPECT_EQ(hvTextAsShown(service.get(), theirs, false), theirs);
}

TEST_F(HvSecretsTest, TextsWaitWhileTheCompanionIsDownAndDecryptWhenItStartsAgain) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  // Copied now because the restarted peer is a new process, which has to be told the token it is
  // supposed to have issued.
  const QString token = *secrets.value(HvLinkService::kTokenKey);
  const QString mine = runTask(service->encrypt(QStringLiteral("sent by me"), QStringLiteral("hv-bob")));
  const QString theirs = armoredBy(*peer, QStringLiteral("from bob"));
  peer->kill();
  ASSERT_TRUE(spinUntil([&] { return service->offline(); }));
  // Going offline: no plaintext outlives the companion.
  EXPECT_FALSE(service->cachedDecrypt(mine));
  EXPECT_EQ(hvTextAsShown(service.get(), mine, true), mine);
  EXPECT_EQ(ipcErrorOf(service->decrypt(theirs)).code(), "unavailable");
  // Two are waiting: theirs, whose decrypt() just failed, and mine, which is queued although no
  // decrypt() was called for it.
  EXPECT_EQ(service->pendingDecryptCount(), 2);
  int changes = 0;
  // Connected only after the loss, so the signals of going offline are not counted as signs of the
  // replay.
  QObject::connect(service.get(), &HvService::changed, [&] { ++changes; });
  // The companion starts again (its marker touched): no user action needed.
  auto restarted = startPeer({QStringLiteral("--issued"), token});
  ASSERT_TRUE(spinUntil([&] { return service->cachedDecrypt(theirs) && service->cachedDecrypt(mine); }));
  EXPECT_EQ(service->cachedDecrypt(theirs)->plaintext, "from bob");
  EXPECT_EQ(service->cachedDecrypt(mine)->plaintext, "sent by me");
  EXPECT_EQ(service->pendingDecryptCount(), 0);
  EXPECT_GT(changes, 0);
  // Both texts go through a single replay, not one each.
  EXPECT_TRUE(logged(QStringLiteral("replay decrypt: 2 envelope(s)")));
}

TEST_F(HvSecretsTest, ALockedCompanionIsAskedAgainEveryThreeSeconds) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  const QString token = *secrets.value(HvLinkService::kTokenKey);
  const QString theirs = armoredBy(*peer, QStringLiteral("later"));
  peer->command({{"cmd", "lock"}});
  peer->sync();
  EXPECT_EQ(ipcErrorOf(service->decrypt(theirs)).code(), "locked");
  EXPECT_EQ(service->pendingDecryptCount(), 1);
  // The companion comes back still locked: the new connection replays the
  // text, and the replay is retried 3 s later.
  peer->kill();
  auto restarted = startPeer({QStringLiteral("--issued"), token, QStringLiteral("--locked")});
  ASSERT_TRUE(spinUntil([&] { return service->replayRetryScheduled(); }));
  // The count starts from zero with the new process, so this one request is the replay itself.
  EXPECT_EQ(requests(*restarted, "decrypt"), 1);
  // The two steps of 2999 ms and 1 ms pin the delay at exactly 3 s. The sync between them lets a
  // request sent too early reach the peer before the count.
  clock.advance(std::chrono::milliseconds(2999));
  restarted->sync();
  EXPECT_EQ(requests(*restarted, "decrypt"), 1);
  clock.advance(std::chrono::milliseconds(1));
  // The third attempt needs its timer in place before the clock moves again. Unlocking any sooner
  // could also let the second attempt succeed.
  ASSERT_TRUE(spinUntil([&] { return requests(*restarted, "decrypt") == 2 && service->replayRetryScheduled(); }));
  restarted->command({{"cmd", "unlock"}});
  restarted->sync();
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(spinUntil([&] { return service->cachedDecrypt(theirs).has_value(); }));
  EXPECT_EQ(service->cachedDecrypt(theirs)->plaintext, "later");
  // One replay on connecting, one retry still locked and one after unlocking make 3.
  EXPECT_EQ(requests(*restarted, "decrypt"), 3);
  EXPECT_FALSE(service->replayRetryScheduled());
}

TEST_F(HvSecretsTest, EncryptFileStagesWithASafeExtensionAndDeletesThePlaintextCopy) {
  auto peer = startPeer();
  auto service = makeFileService();
  pairWith(*service);
  const QString source = writeFile(folder() + QStringLiteral("/src/report.bin"), QByteArray(5000, 'r'));
  struct Case {
    QString name, stagedExt;
  } cases[] = {{QStringLiteral("a/b\\c.pdf"), QStringLiteral(".pdf")},
               {QStringLiteral("notes.abcdefghi"), QString()},
               {QStringLiteral("Report.PDF.hvf"), QStringLiteral(".pdf")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const HvEncryptedFile container =
        runTask(service->encryptFile(c.name, QStringLiteral("note"), source, QStringLiteral("hv-bob")));
    const HvJson request = HvJson::parse(peer->linesReceived().back());
    ASSERT_EQ(request["method"], "encryptFile");
    // The request shows the path the companion was given, which is the only view of the staged
    // file, since it is gone by the time the call returns.
    const QFileInfo staged(hvText(request["params"]["path"]));
    EXPECT_EQ(staged.absolutePath(), exchange());
    EXPECT_TRUE(staged.fileName().startsWith("in_"));
    const QString stagedExt = staged.fileName().contains('.') ? QLatin1Char('.') + staged.suffix() : QString();
    EXPECT_EQ(stagedExt, c.stagedExt);
    // The companion still learns the full original name; only the file on disk goes without it.
    EXPECT_EQ(request["params"]["name"], c.name.toStdString());
    EXPECT_FALSE(staged.exists());
    EXPECT_TRUE(hvLooksHvfFilename(container.uploadName));
    EXPECT_TRUE(QFileInfo(container.path).dir().dirName().startsWith("hv_up_"));
    // The name to upload and the name on disk agree, so the file can be sent from its path as it
    // is.
    EXPECT_EQ(QFileInfo(container.path).fileName(), container.uploadName);
    EXPECT_TRUE(readAll(container.path).startsWith("HVF1"));
  }
  EXPECT_TRUE(QDir(exchange()).entryList(QDir::Files).isEmpty());
  // A failed request deletes the staged plaintext too.
  peer->command({{"cmd", "lock"}});
  peer->sync();
  EXPECT_EQ(ipcErrorOf(service->encryptFile(QStringLiteral("x.txt"), std::nullopt, source, QStringLiteral("hv-bob"))).code(),
            "locked");
  EXPECT_TRUE(QDir(exchange()).entryList(QDir::Files).isEmpty());
#ifndef _WIN32
  // Tests that these bits are all clear: group and others cannot read the folder, and others
  // cannot write to it.
  EXPECT_EQ(QFileInfo(exchange()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
#endif
}

QCoro::Task<> decryptFileInto(HvLinkService* service, QString path, std::optional<HvDecryptedFile>* out) {
  QCoro::Task<HvDecryptedFile> decrypting = service->decryptFile(path, QStringLiteral("41"));
  *out = co_await std::move(decrypting);
}

TEST_F(HvSecretsTest, DecryptFileCopiesIntoHvFilesOnceAndARestartLeavesNone) {
  auto peer = startPeer();
  auto service = makeFileService();
  pairWith(*service);
  const QByteArray body("%PDF-1.4 secret body");
  const QString source = writeFile(folder() + QStringLiteral("/src/plan.pdf"), body);
  const HvEncryptedFile container =
      runTask(service->encryptFile(QStringLiteral("plan.pdf"), std::nullopt, source, QStringLiteral("hv-bob")));
  // The container is copied to a path outside the service's own folders, as a download would be.
  const QString downloaded = writeFile(folder() + QStringLiteral("/dl/m-41.hvf"), readAll(container.path));
  int changes = 0;
  QObject::connect(service.get(), &HvService::changed, [&] { ++changes; });
  std::optional<HvDecryptedFile> first, second;
  QCoro::Task<> a = decryptFileInto(service.get(), downloaded, &first);
  // The path differs by a trailing space, yet one request serves both calls, so the sharing does
  // not hang on equal path strings.
  QCoro::Task<> b = decryptFileInto(service.get(), downloaded + QStringLiteral(" "), &second);
  ASSERT_TRUE(spinUntil([&] { return first && second; }));
  EXPECT_EQ(requests(*peer, "decryptFile"), 1);
  EXPECT_EQ(first->path, second->path);
  EXPECT_EQ(first->name, "plan.pdf");
  EXPECT_EQ(first->contentType, "application/pdf");
  EXPECT_EQ(first->size, body.size());
  // The copy is named "u", the upload id, a dash and the original name, so equal names from
  // different uploads do not collide.
  EXPECT_EQ(QFileInfo(first->path).fileName(), "u41-plan.pdf");
  EXPECT_EQ(QFileInfo(first->path).absolutePath(), temp() + "/hv_files");
  EXPECT_EQ(readAll(first->path), body);
#ifndef _WIN32
  EXPECT_EQ(QFileInfo(temp() + "/hv_files").permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);
#endif
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(service->cachedFileDecrypt(QStringLiteral("41")));
  EXPECT_TRUE(QDir(exchange()).entryList(QDir::Files).isEmpty());
  // Cached: no second request.
  EXPECT_EQ(runTask(service->decryptFile(downloaded, QStringLiteral("41"))).path, first->path);
  EXPECT_EQ(requests(*peer, "decryptFile"), 1);
  // Without an upload id: a "t" copy, not cached.
  const HvDecryptedFile loose = runTask(service->decryptFile(downloaded, QStringLiteral("0")));
  EXPECT_TRUE(QFileInfo(loose.path).fileName().startsWith("t"));

  // Left over by a crash: copies, a stale staged plaintext, an upload
  // staging folder and an old support-folder copy.
  writeFile(exchange() + QStringLiteral("/in_123.pdf"), "plain");
  writeFile(support() + QStringLiteral("/hv_files/old.pdf"), "plain");
  // Ending the service leaves the copy in place, which the next line confirms. Its absence later
  // is thus the work of the new service's start and not of this destructor.
  service.reset();
  ASSERT_TRUE(QFileInfo::exists(first->path));
  auto restarted = makeFileService();
  EXPECT_FALSE(QFileInfo::exists(temp() + "/hv_files"));
  EXPECT_FALSE(QFileInfo::exists(support() + "/hv_files"));
  EXPECT_TRUE(QDir(exchange()).entryList({QStringLiteral("in_*")}, QDir::Files).isEmpty());
  // The folder in question was left by encryptFile() above, which does not remove its container
  // after returning it.
  EXPECT_TRUE(QDir(temp()).entryList({QStringLiteral("hv_up_*")}, QDir::Dirs).isEmpty());
  // One purge for each of the two services made here.
  EXPECT_EQ(twinPurges, 2);
}

TEST_F(HvSecretsTest, AnswerPathsThatAreNotRegularLocalFilesAreRefused) {
  auto [peer, service, source, container] = pairedWithAContainer();
  // The target has a container's name and first line, so the link to it is refused for being a
  // link and not for its content.
  const QString secret = writeFile(folder() + QStringLiteral("/elsewhere/secret.hvf"), "HVF1\nnot the user's");
  const QString link = folder() + QStringLiteral("/elsewhere/link.hvf");
  ASSERT_TRUE(QFile::link(secret, link));
  // The reverse case: the content starts like a container, but the name does not end like one.
  const QString plainName = writeFile(folder() + QStringLiteral("/elsewhere/notes.txt"), "HVF1\nplain");
  struct Case {
    QString path;
    bool container;  // refused as the answer of encryptFile, else of decryptFile
  } cases[] = {{link, true}, {QStringLiteral("/dev/zero"), true}, {plainName, true},
               {QStringLiteral("//server/share/x.hvf"), true}, {link, false}, {QStringLiteral("/dev/zero"), false},
               {folder() + QStringLiteral("/elsewhere"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // From here the peer names this path as its result, whatever file it was asked to handle.
    peer->command({{"cmd", "answerPath"}, {"path", c.path.toStdString()}});
    peer->sync();
    const HvIpcError error =
        c.container ? ipcErrorOf(service->encryptFile(QStringLiteral("a.txt"), std::nullopt, source, QStringLiteral("hv-bob")))
                    : ipcErrorOf(service->decryptFile(container.path, QStringLiteral("9")));
    // Each refusal has the same code, and the message ends with the path, so the log or the user
    // can tell which one was meant.
    EXPECT_EQ(error.code(), "internal");
    EXPECT_TRUE(error.message().endsWith(c.path));
  }
  // A refused answer leaves nothing behind: no cache entry, no folder of copies and no staged
  // plaintext.
  EXPECT_FALSE(service->cachedFileDecrypt(QStringLiteral("9")));
  EXPECT_FALSE(QFileInfo::exists(temp() + QStringLiteral("/hv_files")));
  EXPECT_TRUE(QDir(exchange()).entryList(QDir::Files).isEmpty());
}

TEST_F(HvSecretsTest, DroppingTheFileCacheDeletesTheCopiesAndTellsTheListeners) {
  auto [peer, service, source, container] = pairedWithAContainer();
  const HvDecryptedFile copy = runTask(service->decryptFile(container.path, QStringLiteral("7")));
  EXPECT_EQ(copy.contentType, "text/plain");
  int changes = 0;
  QObject::connect(service.get(), &HvService::changed, [&] { ++changes; });
  // Dropping deletes the copies on disk along with the entries, so paths handed out earlier stop
  // working. The signal tells listeners to look them up again; the text given here only goes to
  // the log.
  service->dropFileDecryptCache(QStringLiteral("secret mode off"));
  EXPECT_FALSE(QFileInfo::exists(copy.path));
  EXPECT_FALSE(service->cachedFileDecrypt(QStringLiteral("7")));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(logged(QStringLiteral("file decrypt cache dropped: secret mode off")));
}

}  // namespace
}  // namespace app
