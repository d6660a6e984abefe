// The log viewer's share and clear menus and what they run: the whole log
// file or the filtered entries, to another application, a chat, a file or
// the clipboard.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log_screen.h"
#include "app_log_kit/app_log_widgets.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/menus.h"

namespace app {

namespace {

// The switch has no default, so a compiler can warn when a new action lacks its case here or in
// menuText(). The return after it covers values outside the enum.
kit::Icon menuIcon(AppLogScreen::MenuAction action) {
  switch (action) {
    case AppLogScreen::MenuAction::shareToApp: return kit::Icon::share;
    case AppLogScreen::MenuAction::sendToChat: return kit::Icon::chat;
    case AppLogScreen::MenuAction::saveToFile: return kit::Icon::download;
    case AppLogScreen::MenuAction::copy: return kit::Icon::copy;
    case AppLogScreen::MenuAction::clear: return kit::Icon::deleteIcon;
  }
  return kit::Icon::none;
}

QString menuText(const AppLogTexts& texts, AppLogScreen::MenuAction action) {
  switch (action) {
    case AppLogScreen::MenuAction::shareToApp: return texts.shareToApp;
    case AppLogScreen::MenuAction::sendToChat: return texts.sendToChat;
    case AppLogScreen::MenuAction::saveToFile: return texts.saveToFile;
    case AppLogScreen::MenuAction::copy: return texts.copy;
    case AppLogScreen::MenuAction::clear: return texts.clear;
  }
  return QString();
}

// The main file after a flush; none without file logging.
QCoro::Task<std::optional<QString>> flushedMainFile(AppLogger* logger) {
  // Flushed before the path is asked for, so entries still waiting in the logger reach the file
  // before it is shared.
  QCoro::Task<> flushing = logger->flush();
  co_await std::move(flushing);
  QCoro::Task<std::optional<QString>> asking = logger->filePath();
  std::optional<QString> path = co_await std::move(asking);
  co_return path;
}

// The parameters are copies held in the coroutine's frame, since the caller's own variables may be
// gone while the worker writes. An empty selection gives no path and starts no worker.
QCoro::Task<std::optional<QString>> writtenSelection(QStringList lines, QString prefix, QDateTime now) {
  if (lines.isEmpty()) co_return std::nullopt;
  QFuture<std::optional<QString>> writing =
      QtConcurrent::run([lines, prefix, now] { return writeLogSelection(lines, prefix, now); });
  std::optional<QString> path = co_await writing;
  co_return path;
}

// Called on a pool thread. The copy's notes become entries under the label "log", so the logger
// must stay alive until the copy ends, even if the screen closes first.
void copyLogFile(AppLogger* logger, const QString& source, const QString& target) {
  kit::copyFileTo(source, target, [logger](const QString& note) { logger->log(QStringLiteral("log"), note); });
}

}  // namespace

// Writes the lines to the temporary folder and returns the path: prefix "app" on 5 March 2024 at
// 09:07 gives app-20240305-0907.txt. Every line, the last one too, ends in a newline. No lines
// means no file, and a failure to open, write or commit throws.
std::optional<QString> writeLogSelection(const QStringList& lines, const QString& prefix, const QDateTime& now) {
  if (lines.isEmpty()) return std::nullopt;
  const QString path = QDir(QDir::tempPath()).filePath(prefix + u'-' + AppLogView::stamp(now) + QStringLiteral(".txt"));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
  // QSaveFile puts the finished file in place only on commit, so a short write that throws here
  // leaves no half-written export under the final name.
  if (file.write(bytes) != bytes.size() || !file.commit()) throw std::runtime_error(file.errorString().toStdString());
  return path;
}

// A second export must not start while one is still being prepared, so the menu stays shut as long
// as withBusy() runs.
QCoro::Task<> AppLogScreen::openShareMenu() {
  if (_busy) co_return;
  QCoro::Task<> menu = openMenuOf({MenuAction::shareToApp, MenuAction::sendToChat, MenuAction::saveToFile, MenuAction::copy});
  co_await std::move(menu);
}

QCoro::Task<> AppLogScreen::openMenu() {
  QCoro::Task<> menu = openMenuOf({MenuAction::clear});
  co_await std::move(menu);
}

// Each row closes the sheet with its action's number, and that number comes back here as the
// sheet's result. No result means nothing was picked. The action starts after the sheet has
// answered, and not at all if the screen has gone by then.
QCoro::Task<> AppLogScreen::openMenuOf(QList<MenuAction> actions) {
  QPointer self(this);
  QList<kit::MenuEntry> entries;
  for (MenuAction action : actions) {
    entries << kit::AppBottomSheetMenuItem(
        menuIcon(action), menuText(_texts, action),
        [action](QWidget* row) { kit::closeRoute(row, int(action)); }, action == MenuAction::clear);
  }
  kit::WidgetBuilder menu = [entries](QWidget*) {
    auto* body = new kit::AppBottomSheetMenu(entries);
    body->setObjectName(QStringLiteral("AppLogMenu"));
    return body;
  };
  QCoro::Task<std::optional<int>> asking = kit::showAppBottomSheet<int>(this, menu, kit::AppSheetOptions{});
  const std::optional<int> picked = co_await std::move(asking);
  if (!self || !picked) co_return;
  QCoro::Task<> running = runAction(MenuAction(*picked));
  co_await std::move(running);
}

QCoro::Task<> AppLogScreen::runAction(MenuAction action) {
  QPointer self(this);
  switch (action) {
    case MenuAction::shareToApp:
    case MenuAction::sendToChat:
    case MenuAction::saveToFile: {
      // Saving is shaped as a FileAction like the two from the delegate, so all three share the
      // same preparation in shareTo(). An action the delegate left empty ends quietly below.
      FileAction act = action == MenuAction::shareToApp ? _delegate.shareToApp
                       : action == MenuAction::sendToChat
                           ? _delegate.sendToChat
                           : FileAction([self](QWidget* context, QString file) -> QCoro::Task<> {
                               // A plain lambda that passes on the member's task, so no coroutine
                               // frame depends on its captures. Both callers check that the screen
                               // still exists just before they run it, which is why self is used
                               // unchecked.
                               return self->saveToFile(context, std::move(file));
                             });
      if (!act) co_return;
      QCoro::Task<> sharing = shareTo(std::move(act));
      co_await std::move(sharing);
      co_return;
    }
    case MenuAction::copy: copySelection(); co_return;
    case MenuAction::clear: {
      QCoro::Task<> clearing = clearLog();
      co_await std::move(clearing);
      co_return;
    }
  }
}

// With a label, level or search filter on, the matching entries go out as a temporary text file;
// otherwise the action receives the log file itself.
QCoro::Task<> AppLogScreen::shareTo(FileAction action) {
  QCoro::Task<> sharing = _view.filterActive() ? shareSelection(std::move(action)) : shareWholeFile(std::move(action));
  co_await std::move(sharing);
}

QCoro::Task<> AppLogScreen::shareWholeFile(FileAction action) {
  QPointer self(this);
  // The work captures the logger and not the screen, so it can finish after the screen is
  // destroyed.
  AppLogger* logger = &_logger;
  QCoro::Task<std::optional<QString>> preparing = withBusy([logger] { return flushedMainFile(logger); });
  const std::optional<QString> path = co_await std::move(preparing);
  if (!self) co_return;
  // A path alone does not prove that the file has been written, so its existence is checked as
  // well.
  if (!path || !QFile::exists(*path)) {
    toast(_texts.nothingToShare);
    co_return;
  }
  QCoro::Task<> acting = action(this, *path);
  co_await std::move(acting);
}

QCoro::Task<> AppLogScreen::shareSelection(FileAction action) {
  QPointer self(this);
  // Lines, prefix and time are taken before the first wait. Entries or filter changes that come
  // while the worker writes do not alter this export.
  const QStringList lines = _view.selectionLines(_logger.store().entries());
  const QString prefix = _delegate.fileNamePrefix;
  const QDateTime now = _logger.clock().now();
  QCoro::Task<std::optional<QString>> preparing =
      withBusy([lines, prefix, now] { return writtenSelection(lines, prefix, now); });
  const std::optional<QString> file = co_await std::move(preparing);
  if (!self) co_return;
  if (!file) {
    toast(_texts.nothingToShare);
    co_return;
  }
  QCoro::Task<> acting = action(this, *file);
  co_await std::move(acting);
}

// Runs the work with the share button disabled. Busy is cleared on success and on failure, or a
// failed write would leave sharing blocked; the exception then goes on to the caller. The work is
// held by value, so it lives in this frame for the whole wait.
QCoro::Task<std::optional<QString>> AppLogScreen::withBusy(std::function<QCoro::Task<std::optional<QString>>()> work) {
  QPointer self(this);
  setBusy(true);
  std::optional<QString> result;
  try {
    QCoro::Task<std::optional<QString>> running = work();
    result = co_await std::move(running);
  } catch (...) {
    if (self) setBusy(false);
    throw;
  }
  if (self) setBusy(false);
  co_return result;
}

// The flag is what openShareMenu() reads; the button only mirrors it and is skipped if it is
// another kind of widget.
void AppLogScreen::setBusy(bool busy) {
  _busy = busy;
  if (auto* fab = qobject_cast<kit::PrimaryFab*>(_fab)) {
    fab->setBusy(busy);
    fab->setEnabled(!busy);
  }
}

// Works from the entries in memory even with no filter on, where shareTo() would take the log
// file.
void AppLogScreen::copySelection() {
  const QStringList lines = _view.selectionLines(_logger.store().entries());
  if (lines.isEmpty()) {
    toast(_texts.nothingToShare);
    return;
  }
  QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
  toast(_texts.copied);
}

QCoro::Task<> AppLogScreen::clearLog() {
  QPointer self(this);
  QCoro::Task<bool> clearing = _logger.clear();
  co_await std::move(clearing);
  if (!self) co_return;
  // Called directly, so the list is already up to date when the toast appears and does not wait
  // for onStoreChanged()'s timer.
  recompute();
  toast(_texts.cleared);
}

// The source's suffix decides the dialog's filter and the suggested name: a filtered export ending
// in .txt is offered as "Log (*.txt)". Cancelling the dialog ends here without a message.
QCoro::Task<> AppLogScreen::saveToFile(QWidget* context, QString file) {
  QPointer self(this);
  const QString extension = AppLogView::saveExtension(file);
  const QString suggested = AppLogView::suggestedSaveName(_delegate.fileNamePrefix, file, _logger.clock().now());
  QCoro::Task<std::optional<QString>> asking = kit::pickSaveFile(
      context, QStringLiteral("AppLogSaveDialog"), suggested, QStringLiteral("Log (*%1)").arg(extension));
  const std::optional<QString> chosen = co_await std::move(asking);
  if (!chosen || !self) co_return;
  const QString target = AppLogView::withExtension(*chosen, extension);
  AppLogger* logger = &_logger;
  // The worker holds copies of both paths, so closing the screen does not stop the copy; only the
  // sheet that follows is left out.
  QFuture<void> copying = QtConcurrent::run([logger, file, target] { copyLogFile(logger, file, target); });
  co_await copying;
  if (!self) co_return;
  kit::FileSavedSheetTexts texts{_texts.fileSavedTitle, _texts.openFile, _texts.showInFolder, _texts.close,
                                 _texts.openFileFailed};
  QCoro::Task<> sheet = kit::showFileSavedSheet(this, true, target, texts);
  co_await std::move(sheet);
}

void AppLogScreen::toast(const QString& text) { kit::showAppToast(this, text); }

}  // namespace app
