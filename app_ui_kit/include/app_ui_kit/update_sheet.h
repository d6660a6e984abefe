#pragma once
// The self-update sheets: the offer of a found update with its release notes,
// and the install sheet that downloads the installer with a progress bar, then
// offers to close and install (or, after a failed download, the download page).
// Every text comes from the caller; the installer is behind an interface that
// the desktop integration implements.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>

class QWidget;

namespace kit {

struct UpdateOfferTexts {
  QString title;
  QString subtitle;                   // the version
  std::optional<QString> releasedOn;  // the line above the notes
  QString notesHeading;
  QString acceptLabel;
};

struct UpdateCloseConfirmTexts {
  QString whileDownloading;
  QString whenReady;
  QString confirmLabel;
  QString cancelLabel;
};

struct UpdateInstallTexts {
  QString title;
  QString subtitle;
  QString downloadingText;
  QString preparingText;
  QString readyText;
  QString failedText;
  QString cancelLabel;
  QString installLabel;
  QString openSiteLabel;
  UpdateCloseConfirmTexts closeConfirm;
};

// The installer of one found update.
class UpdateInstaller : public QObject {
  Q_OBJECT
 public:
  // The downloaded fraction (0 to 1), or nothing while it cannot be told.
  virtual std::optional<double> progress() const = 0;
  virtual qint64 receivedBytes() const = 0;
  virtual std::optional<qint64> totalBytes() const = 0;
  // Downloads and verifies the installer: true when both succeeded.
  virtual QCoro::Task<bool> download() = 0;
  // Stops a running download.
  virtual void cancel() = 0;
  // Starts the installer and ends the application; fails when the start fails
  // (with UpdateElevationDeclined when the user declined the elevation request).
  virtual QCoro::Task<> installAndExit() = 0;

 signals:
  // The progress or the received byte count changed.
  void progressChanged();
};

class UpdateElevationDeclined : public std::runtime_error {
 public:
  UpdateElevationDeclined() : std::runtime_error("elevation declined") {}
};

// True when the user pressed the button; false for any other close.
QCoro::Task<bool> showAppUpdateOfferSheet(QWidget* context, QStringList notes, UpdateOfferTexts texts);

using ByteSizeFormatter = std::function<QString(qint64 bytes)>;
using UpdateOpenSite = std::function<QCoro::Task<>(QWidget* context)>;

// Returns when the sheet closes (the application ends instead when the
// installer starts). Leaving it while the download runs cancels the download.
QCoro::Task<> showAppUpdateInstallSheet(QWidget* context, std::shared_ptr<UpdateInstaller> installer, UpdateOpenSite openSite,
                                        UpdateInstallTexts texts, ByteSizeFormatter formatBytes);

// The line under the progress bar.
QString updateProgressLine(qint64 received, std::optional<qint64> total, const QString& preparingText,
                           const ByteSizeFormatter& formatBytes);

}  // namespace kit
