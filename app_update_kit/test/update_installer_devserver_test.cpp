// The installer against the devserver: reuse of a verified file, a changed
// file downloaded again, the refusals (no SHA-256, 404, http, a changed file
// at the start), a cancel in the body, progress without a known size; and the
// manifest fetch that keeps the found update on a captive portal's page.
#include <QFileInfo>
#include <QTimer>

#include "app_update_kit/update_installer_windows.h"
#include "update_devserver_fixture.h"

namespace app::update_test {
namespace {

using testing_support::runTask;

// Drives the installer and the update check through real requests to a devserver whose replies are
// scripted per operation. Each installer test builds an update entry, scripts the download reply
// where one is wanted, runs the coroutine to its end with runTask, and then compares the file on
// disk, the logged lines and the count of requests. The last test leaves the installer aside and
// follows one found update through failing checks and a final good one. Scripts must be set before
// the call that makes the request.
constexpr int kSize = 300'000;

class InstallerDevserver : public UpdateDevserverTest {
 protected:
  // The hash belongs to the full kSize bytes whatever size is passed, so a case can make size and
  // hash disagree. With std::nullopt the entry has no size and the hash alone decides; withSha =
  // false leaves the hash out.
  UpdateInfo update(std::optional<qint64> size = kSize, bool withSha = true) {
    UpdateInfo u;
    u.version = QStringLiteral("1.7.0");
    u.build = 700;
    u.page = QUrl(base() + QStringLiteral("/download"));
    u.url = QUrl(base() + QStringLiteral("/downloads/PelorinChat-1.7.0-700.exe"));
    u.size = size;
    if (withSha) u.sha256 = sha256Hex(installerBytes(kSize));
    return u;
  }
  // Fills in what a rule leaves out. A rule with a status gets no byte count, so a 404 stays a
  // plain refusal; an empty rule becomes a good reply of 300000 bytes.
  void serve(QJsonObject rule = {}) {
    rule[QStringLiteral("operation")] = QStringLiteral("DownloadsInstaller");
    if (!rule.contains(QStringLiteral("bytes")) && !rule.contains(QStringLiteral("status")))
      rule[QStringLiteral("bytes")] = kSize;
    script(rule);
  }
  // Replaces the whole content, and the file is closed when f goes out of scope, so the installer
  // called next reads complete bytes.
  void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  // Read by the signatureProblem callback at each call, so one installer can meet a refusal and
  // later an acceptance without being built again.
  bool installerOptionsRefusing = false;
  QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(InstallerDevserver, ARightFileIsReusedWithoutARequestAndAChangedOneIsDownloadedAgain) {
  UpdateInstallerWindows installer(update(), {});
  const QString target = installer.targetFile();
  EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(downloads.path()).absoluteFilePath());
  EXPECT_EQ(QFileInfo(target).fileName(), QStringLiteral("PelorinChat-1.7.0-700.exe"));
  // The file is in place before download() runs, so the counters must reach their final values
  // with no request made.
  writeFile(target, installerBytes(kSize));
  EXPECT_TRUE(runTask(installer.download()));
  EXPECT_EQ(installer.receivedBytes(), kSize);
  EXPECT_EQ(installer.progress(), 1.0);
  EXPECT_EQ(callsOf(QStringLiteral("DownloadsInstaller")), 0);
  EXPECT_TRUE(logged(QStringLiteral("reusing PelorinChat-1.7.0-700.exe: checks ok")));

  QByteArray changed = installerBytes(kSize);
  // Flipping one bit always changes the byte but keeps the length at 300000, so the size check
  // passes and the hash has to find the difference.
  changed[1000] = char(changed[1000] ^ 1);
  writeFile(target, changed);
  serve();
  // The same version and build give the same target path, so this second installer finds the
  // changed file and must overwrite it.
  UpdateInstallerWindows again(update(), {});
  EXPECT_TRUE(runTask(again.download()));
  EXPECT_TRUE(logged(QStringLiteral("existing file rejected: sha256 mismatch: ")));
  EXPECT_EQ(callsOf(QStringLiteral("DownloadsInstaller")), 1);
  EXPECT_EQ(readFile(target), installerBytes(kSize));
  EXPECT_TRUE(logged(QStringLiteral("downloaded PelorinChat-1.7.0-700.exe: 300000 bytes, checks ok")));
  // The downloaded installer is this user's alone, and can be started.
  const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFileInfo(target).permissions() & others, QFileDevice::Permissions());
  EXPECT_TRUE(QFileInfo(target).permissions() & QFile::ExeOwner);
}

TEST_F(InstallerDevserver, RefusalsLeaveNoFile) {
  // A case without a rule scripts nothing and expects its refusal before any request. In "wrong
  // size" the entry claims 300001 and the server sends 300000; in "wrong bytes" the server sends
  // 299999 of 300000. The HTML page has no size to compare with, so it gets as far as the hash.
  struct Case {
    const char* name;
    UpdateInfo update;
    std::optional<QJsonObject> rule;
    const char* line;
    int requests;
  } cases[] = {
      {"no sha256", update(kSize, false), std::nullopt, "existing file rejected: no size/sha256 in manifest", 0},
      {"404", update(), QJsonObject{{QStringLiteral("status"), 404}}, "HTTP 404", 1},
      {"wrong size", update(kSize + 1), QJsonObject{}, "size mismatch: 300000 != 300001", 1},
      {"wrong bytes", update(), QJsonObject{{QStringLiteral("bytes"), kSize - 1}}, "size mismatch: 299999 != 300000", 1},
      {"an HTML page", update(std::nullopt), QJsonObject{{QStringLiteral("body"), QStringLiteral("<html>portal</html>")}},
       "sha256 mismatch", 1},
  };
  // The request count runs on through the whole test, so the expected value is a running total: 0,
  // 1, 2, 3, 4 after the five cases, and still 4 after the http address.
  int requests = 0;
  for (Case& c : cases) {
    // Without this, a line logged by an earlier case could satisfy the check of a later one.
    lines.clear();
    if (c.rule) serve(*c.rule);
    UpdateInstallerWindows installer(c.update, {});
    EXPECT_FALSE(runTask(installer.download())) << c.name;
    EXPECT_TRUE(logged(QString::fromLatin1(c.line))) << c.name << ": " << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(installer.targetFile())) << c.name;
    requests += c.requests;
    EXPECT_EQ(callsOf(QStringLiteral("DownloadsInstaller")), requests) << c.name;
  }
  // An http address is never requested.
  UpdateInfo plain = update();
  plain.url = QUrl(QStringLiteral("http://%1/__scope/%2/downloads/x.exe").arg(host, scope));
  UpdateInstallerWindows installer(plain, {});
  EXPECT_FALSE(runTask(installer.download()));
  EXPECT_TRUE(logged(QStringLiteral("download failed: the installer address is not https")));
  EXPECT_EQ(callsOf(QStringLiteral("DownloadsInstaller")), requests);
}

TEST_F(InstallerDevserver, ACancelInTheBodyAnswersFalseAndLeavesNoFile) {
  // The delay between chunks keeps the body unfinished long enough for the cancel to fall inside
  // it.
  serve({{QStringLiteral("chunkDelayMs"), 20}});
  UpdateInstallerWindows installer(update(), {});
  // The cancel comes from inside the installer's own progress signal, so cancel() has to work
  // while the download is reporting. A report with no bytes yet is let through, because the test
  // is about a cancel after the body has begun.
  QObject::connect(&installer, &UpdateInstallerWindows::progressChanged, &installer, [&installer] {
    if (installer.receivedBytes() > 0) installer.cancel();
  });
  EXPECT_FALSE(runTask(installer.download()));
  EXPECT_GT(installer.receivedBytes(), 0);
  EXPECT_LT(installer.receivedBytes(), kSize);
  EXPECT_FALSE(QFileInfo::exists(installer.targetFile()));
}

TEST_F(InstallerDevserver, WithoutALengthAndASizeTheProgressStaysNoneWhileBytesCount) {
  serve({{QStringLiteral("noLength"), true}, {QStringLiteral("chunkDelayMs"), 2}});
  UpdateInstallerWindows installer(update(std::nullopt), {});
  std::vector<std::pair<qint64, std::optional<double>>> seen;
  QObject::connect(&installer, &UpdateInstallerWindows::progressChanged, &installer,
                   [&] { seen.emplace_back(installer.receivedBytes(), installer.progress()); });
  EXPECT_TRUE(runTask(installer.download()));
  // At least three reports are needed for the loop to see two unfinished ones. The last entry is
  // left out of the loop because it carries the final 1.0.
  ASSERT_GT(seen.size(), 2u);
  for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_FALSE(seen[i].second) << seen[i].first;
  EXPECT_EQ(seen.back(), std::make_pair(qint64(kSize), std::optional<double>(1.0)));
  // The total stays unknown even after success, so the closing 1.0 stands for completion and is
  // not a share of a known total.
  EXPECT_FALSE(installer.totalBytes());
}

TEST_F(InstallerDevserver, TheStartChecksTheFileAgainAndPassesTheInstallerArguments) {
  serve();
  std::vector<DetachedStart> started;
  int exits = 0;
  UpdateInstallerOptions options;
  options.signatureProblem = [this](const QString&) -> std::optional<QString> {
    if (installerOptionsRefusing) return QStringLiteral("signed by someone else");
    return std::nullopt;
  };
  // The outer lambda is a plain function: it records the start at once and returns a finished
  // task. The coroutine inside captures nothing, so it cannot refer to a closure that has already
  // gone. The exit callback below is built the same way.
  options.launch = [&started](DetachedStart start) -> QCoro::Task<> {
    started.push_back(start);
    return []() -> QCoro::Task<> { co_return; }();
  };
  UpdateInstallerWindows installer(update(), [&exits]() -> QCoro::Task<> {
    ++exits;
    return []() -> QCoro::Task<> { co_return; }();
  }, options);
  ASSERT_TRUE(runTask(installer.download()));

  // Changed after the verification: refused, nothing starts, the application stays.
  QByteArray changed = installerBytes(kSize);
  // The length is unchanged, so the refusal has to come from hashing the file again and not from
  // the result kept by download().
  changed[0] = 'M';
  writeFile(installer.targetFile(), changed);
  EXPECT_THROW(runTask(installer.installAndExit()), std::exception);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(logged(QStringLiteral("installer refused: sha256 mismatch")));

  // The right bytes go back first, so that the next refusal can come from the signature alone.
  writeFile(installer.targetFile(), installerBytes(kSize));
  // A signature the platform refuses: nothing starts either.
  installerOptionsRefusing = true;
  EXPECT_THROW(runTask(installer.installAndExit()), std::exception);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(logged(QStringLiteral("installer refused: signed by someone else")));
  installerOptionsRefusing = false;
  runTask(installer.installAndExit());
  // Exactly one entry after three attempts shows that both refusals launched nothing, and it
  // guards the indexing below.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, installer.targetFile());
  EXPECT_EQ(started[0].arguments, QStringList({QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"), QStringLiteral("/RELAUNCH=1")}));
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(logged(QStringLiteral("starting installer PelorinChat-1.7.0-700.exe, exiting app")));
  EXPECT_TRUE(logged(QStringLiteral("installer started")));
}

TEST_F(InstallerDevserver, AFreshManifestEntryOfTheSameBuildReplacesTheArtifact) {
  const QByteArray fresh = installerBytes(1000);
  // The scripted manifest has the build of the update in hand, 700, but another address, size and
  // hash. download() has to read it before fetching the file.
  script({{QStringLiteral("operation"), QStringLiteral("DownloadsManifest")},
          {QStringLiteral("manifest"),
           QJsonObject{{QStringLiteral("version"), QStringLiteral("1.7.0")},
                       {QStringLiteral("build"), 700},
                       {QStringLiteral("artifacts"),
                        QJsonObject{{QStringLiteral("windows"),
                                     QJsonObject{{QStringLiteral("url"), base() + QStringLiteral("/downloads/new.exe")},
                                                 {QStringLiteral("size"), 1000},
                                                 {QStringLiteral("sha256"), sha256Hex(fresh)}}}}}}}});
  // A body of 1000 bytes would fail against the old entry of 300000, so success means that the new
  // size and hash were used.
  serve({{QStringLiteral("bytes"), 1000}});
  UpdateInstallerWindows installer(update(), {});
  EXPECT_TRUE(runTask(installer.download()));
  EXPECT_EQ(installer.totalBytes(), 1000);
  EXPECT_TRUE(logged(QStringLiteral("artifact of build 700 changed since last check: size 300000 -> 1000")));
  EXPECT_EQ(prefs.getInt(QStringLiteral("update_check_found_size")), 1000);
}

TEST_F(UpdateDevserverTest, ACaptivePortalsPageKeepsTheFoundUpdate) {
  const QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("1.7.0")},
                             {QStringLiteral("build"), 700},
                             {QStringLiteral("artifacts"), QJsonObject{{QStringLiteral("windows"), QJsonObject{}}}}};
  script({{QStringLiteral("operation"), QStringLiteral("DownloadsManifest")}, {QStringLiteral("manifest"), manifest}});
  runTask(UpdateCheck::start());
  // The forced start-up check runs on its own; wait for its answer.
  QEventLoop loop;
  const int id = UpdateCheck::available().listen([&loop](const std::optional<UpdateInfo>&) { loop.quit(); });
  QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
  // The answer may already be there, and a quit() before exec() has no effect, so the value is
  // tested first. The timer bounds the wait at 20 seconds, after which the assertion fails instead
  // of the test hanging.
  if (!UpdateCheck::available().value()) loop.exec();
  // The listener refers to the local loop, so it is removed before an assertion can leave the
  // function.
  UpdateCheck::available().unlisten(id);
  ASSERT_TRUE(UpdateCheck::available().value());
  // Dismissing stores build 700, which gives the failed checks below a second piece of state to
  // preserve.
  runTask(UpdateCheck::dismissOffer(*UpdateCheck::available().value()));

  script({{QStringLiteral("operation"), QStringLiteral("DownloadsManifest")},
          {QStringLiteral("reply"), QStringLiteral("<html><body>Sign in to the hotel network</body></html>")}});
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::failed);
  EXPECT_EQ(UpdateCheck::available().value()->build, 700);
  EXPECT_EQ(prefs.getInt(UpdateCheck::kDismissedKey), 700);
  EXPECT_EQ(prefs.getInt(QStringLiteral("update_check_found_build")), 700);
  EXPECT_TRUE(logged(QStringLiteral("check failed: manifest is not JSON")));

  // This script serves one request; the check after it falls back to the default manifest.
  script({{QStringLiteral("operation"), QStringLiteral("DownloadsManifest")}, {QStringLiteral("status"), 503}});
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::failed);
  EXPECT_TRUE(logged(QStringLiteral("check failed: HTTP 503")));
  // The default manifest (build 613) is up to date for build 650 and clears it.
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::upToDate);
  EXPECT_FALSE(prefs.contains(UpdateCheck::kDismissedKey));
}

}  // namespace
}  // namespace app::update_test
