/*
 * Decides from a byte count whether an attachment may go on, and explains a refusal in a sheet.
 * The AppController overloads build ports and forward; the path overload turns the file into a
 * size and a name and passes them to the ports overload that takes a size, where the decision is
 * made. An empty file is refused before the limit is asked for. Widgets are held through QPointer
 * because the limit lookup may suspend and the screen may close meanwhile.
 */
#include "ui/file_actions/upload_size_check.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "data/file_transfer/transfer_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"

namespace app {

namespace {

// showError stays empty, so showSheet falls back to the kit's sheet. The lambda holds the
// controller weakly: once that is destroyed the limit reads as unknown, which lets the file pass.
UploadSizeCheckPorts portsOf(AppController& app) {
  UploadSizeCheckPorts ports;
  QPointer<AppController> controller(&app);
  ports.uploadMaxBytes = [controller]() -> QCoro::Task<std::optional<qint64>> {
    if (!controller) co_return std::nullopt;
    QCoro::Task<std::optional<qint64>> probing = controller->ensureUploadMaxBytes();
    const std::optional<qint64> limit = co_await std::move(probing);
    co_return limit;
  };
  return ports;
}

// The kit's sheet is started and not awaited, so the check can answer while it is still open.
void showSheet(const UploadSizeCheckPorts& ports, QWidget* context, const QString& title, const QString& message) {
  if (ports.showError) {
    ports.showError(context, title, message);
    return;
  }
  // The kit's info sheet, which shows the title above the message (its error
  // sheet shows the message only).
  fireAndForget(kit::showInfoBottomSheet(context, kit::feedbackTexts().close, kit::Icon::errorOutline, message,
                                         kit::InfoSheetOptions{.iconColor = QColor(kit::kDangerRed), .title = title}),
                QStringLiteral("[upload] size check sheet"));
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

QCoro::Task<bool> ensureFileFitsLimit(QWidget* context, AppController& app, QString path) {
  QCoro::Task<bool> checking = ensureFileFitsLimit(context, portsOf(app), std::move(path));
  const bool fits = co_await std::move(checking);
  co_return fits;
}

QCoro::Task<bool> ensureSizeFitsLimit(QWidget* context, AppController& app, qint64 size, QString fileName) {
  QCoro::Task<bool> checking = ensureSizeFitsLimit(context, portsOf(app), size, std::move(fileName));
  const bool fits = co_await std::move(checking);
  co_return fits;
}

QCoro::Task<bool> ensureFileFitsLimit(QWidget* context, UploadSizeCheckPorts ports, QString path) {
  QPointer<QWidget> screen(context);
  // A missing or unreadable file reads as 0 bytes.
  const QFileInfo info(path);
  // A folder is not a file, so it also counts as 0 and gets the empty-file refusal.
  const qint64 size = info.isFile() && info.isReadable() ? info.size() : 0;
  // Nothing suspends after the guard is made, so this turns away a null context: false, with no
  // sheet and no log line.
  if (!screen) co_return false;
  QCoro::Task<bool> checking = ensureSizeFitsLimit(context, std::move(ports), size, info.fileName());
  const bool fits = co_await std::move(checking);
  co_return fits;
}

QCoro::Task<bool> ensureSizeFitsLimit(QWidget* context, UploadSizeCheckPorts ports, qint64 size, QString fileName) {
  QPointer<QWidget> screen(context);
  const QString bytes = QStringLiteral(" bytes=") + QString::number(size);
  if (size <= 0) {
    appLog(LogLabel::app, QStringLiteral("upload EMPTY pre-flight name=") + quoted(fileName) + bytes);
    if (screen) {
      const AppLocalizations t = textsFor(screen);
      showSheet(ports, screen, t.fileEmptyTitle(), t.fileEmptyBody());
    }
    co_return false;
  }
  std::optional<qint64> limit;
  // An empty port counts as an unknown limit.
  if (ports.uploadMaxBytes) {
    QCoro::Task<std::optional<qint64>> probing = ports.uploadMaxBytes();
    limit = co_await std::move(probing);
  }
  if (!limit) {
    appLog(LogLabel::app, QStringLiteral("upload pre-flight: limit unknown, skip name=") + quoted(fileName) + bytes);
    co_return true;
  }
  // The limit itself is allowed: with a limit of 1000, 1000 bytes pass and 1001 are refused.
  if (size <= *limit) co_return true;
  appLog(LogLabel::app, QStringLiteral("upload TOO-LARGE pre-flight name=") + quoted(fileName) + bytes +
                            QStringLiteral(" limit=") + QString::number(*limit));
  // The screen may have gone during the lookup; the file is then refused without a sheet.
  if (screen) {
    const AppLocalizations t = textsFor(screen);
    showSheet(ports, screen, t.fileTooLargeTitle(), t.fileTooLargeBody(formatBytes(*limit)));
  }
  co_return false;
}

}  // namespace app
