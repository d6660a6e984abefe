#pragma once
// The direct distribution's installer of one found update: downloads the
// Windows installer into the private download folder while hashing the same
// bytes, verifies size and SHA-256, reuses a file an earlier run verified,
// can be cancelled, and starts the installer detached ("/SILENT /NORESTART
// /RELAUNCH=1") after checking the file once more, then lets the application end.

#include <QPointer>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/update_sheet.h"
#include "app_update_kit/detached_start.h"
#include "app_update_kit/update_info.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace app {

struct UpdateInstallerOptions {
  // Trust for the download (default: the update checker's).
  std::optional<QSslConfiguration> ssl;
  // The download folder (default: the checker's, else updateDownloadFolder()).
  QString folder;
  // The detached start (default: startDetachedProcess on a worker thread).
  std::function<QCoro::Task<>(DetachedStart start)> launch;
  // The signature check right before the start (default: installerSignatureProblem
  // with the configured publisher).
  std::function<std::optional<QString>(const QString& path)> signatureProblem;
};

class UpdateInstallerWindows : public kit::UpdateInstaller {
  Q_OBJECT
 public:
  using OnExit = std::function<QCoro::Task<>()>;
  UpdateInstallerWindows(UpdateInfo update, OnExit onExit, UpdateInstallerOptions options = {});
  ~UpdateInstallerWindows() override;

  std::optional<double> progress() const override { return _progress; }
  qint64 receivedBytes() const override { return _receivedBytes; }
  std::optional<qint64> totalBytes() const override { return _totalBytes; }
  QCoro::Task<bool> download() override;
  void cancel() override;
  QCoro::Task<> installAndExit() override;

  // The folder joined with fileNameFor of the update; empty when the download
  // folder cannot be had.
  QString targetFile();

  // installerFilePrefix + version + "-" + build + ".exe"; the version only when
  // it is made of [0-9A-Za-z._+-], else the build alone.
  static QString fileNameFor(const UpdateInfo& update);
  static QCoro::Task<> sweepStaleDownloads(std::optional<QString> keep);
  // Sweeps one folder at the given time (tests).
  static QCoro::Task<> sweepStaleDownloadsIn(QString folder, QString prefix, std::optional<QString> keep, QDateTime now);
  static QCoro::Task<std::optional<QString>> verifyFile(QString path, std::optional<QString> sha256,
                                                        std::optional<qint64> size);
  static std::optional<QString> verifyArtifact(const QString& actualSha256, const std::optional<QString>& sha256,
                                               const std::optional<qint64>& size, qint64 actualSize);
  static QCoro::Task<> launchDetached(DetachedStart start);

 private:
  QCoro::Task<bool> fetch(QString path);
  void setReceived(qint64 count);
  void setProgress(std::optional<double> progress);
  void closeClient();
  QString folder();

  UpdateInfo _update;
  UpdateInfo _artifact;
  OnExit _onExit;
  UpdateInstallerOptions _options;
  std::optional<QString> _folder;
  std::optional<double> _progress;
  qint64 _receivedBytes = 0;
  std::optional<qint64> _totalBytes;
  QPointer<QNetworkAccessManager> _client;
  QPointer<QNetworkReply> _reply;
  bool _cancelled = false;
  bool _ready = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace app
