/*
 * Wraps the log kit's viewer for this application: it supplies the log, the translated texts, the
 * labels and two export actions. The screen hands the viewer a delegate whose actions start
 * shareLogToApp() or sendLogToChats(); both expand the exported file into its list of files and
 * pass that on. Logger, chat picker, sending and sharing can be replaced through SettingsServices,
 * which is looked up at the time of use.
 */
#include "ui/settings/app_log_screen.h"

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/people/recipient_picker.h"
#include "ui/settings/settings_services.h"
#include "utils/registry/legacy_service_locator.h"

namespace app::settings {

namespace {

// An installed logger takes precedence over the application's own.
AppLogger& shownLogger() {
  AppLogger* installed = SettingsServices::installed().logger;
  return installed ? *installed : appLogger();
}

QCoro::Task<std::optional<QStringList>> pickChats(QWidget* context) {
  if (const auto& pick = SettingsServices::installed().pickChats) return pick(context);
  return people::showForwardChatPicker(context, {}, {});
}

// Sends one file to one chat and returns the error text, or no value on success. An installed
// sender replaces the controller.
QCoro::Task<std::optional<QString>> sendFile(QString chatId, QString path) {
  if (const auto& send = SettingsServices::installed().sendChatFile) {
    QCoro::Task<std::optional<QString>> sending = send(chatId, path);
    std::optional<QString> error = co_await std::move(sending);
    co_return error;
  }
  // Without a controller the result is an ordinary error text, so the caller's toast reports it
  // like any other failed send.
  if (!LegacyServiceLocator::isRegistered<AppController>()) co_return QStringLiteral("signed out");
  QCoro::Task<ErrorText> sending = LegacyServiceLocator::get<AppController>().sendChatFile(chatId, path);
  const ErrorText error = co_await std::move(sending);
  co_return error;
}

}  // namespace

// Copies the texts out at the time of the call, so a viewer built with them keeps that language.
// The "all" text serves both the label filter and the level filter.
AppLogTexts appLogTextsFor(const AppLocalizations& l10n) {
  AppLogTexts t;
  t.title = l10n.appLog();
  t.searchHint = l10n.appLogSearchHint();
  t.labelAll = l10n.all();
  t.levelAll = l10n.all();
  t.levelDebug = l10n.debug();
  t.levelInfo = l10n.appLogLevelInfo();
  t.levelWarning = l10n.appLogLevelWarnings();
  t.levelError = l10n.appLogLevelErrors();
  t.shareToApp = l10n.appLogShareToApp();
  t.sendToChat = l10n.appLogSendToChat();
  t.saveToFile = l10n.appLogSaveToFile();
  t.fileSavedTitle = l10n.fileSavedTitle();
  t.openFile = l10n.openFile();
  t.showInFolder = l10n.showInFolder();
  t.close = l10n.close();
  t.openFileFailed = l10n.openFileFailed();
  t.copied = l10n.copied();
  t.clear = l10n.appLogClear();
  t.cleared = l10n.appLogCleared();
  t.empty = l10n.appLogEmpty();
  t.newestFirst = l10n.appLogNewestFirst();
  t.oldestFirst = l10n.appLogOldestFirst();
  t.nothingToShare = l10n.appLogNothingToShare();
  t.levelsTitle = l10n.appLogLevelsTitle();
  t.labelsTitle = l10n.appLogLabelsTitle();
  t.entriesTitle = l10n.appLogEntriesTitle();
  t.loggingOff = l10n.appLogLoggingOff();
  t.share = l10n.share();
  t.copy = l10n.copy();
  return t;
}

QStringList knownLogLabels() {
  QStringList out;
  for (LogLabel label : allLogLabels()) out << logLabelId(label);
  return out;
}

// The context is a QPointer because the widget may close while the files are listed. The logger is
// a plain pointer and must outlive the task. With no share function installed nothing is shared.
QCoro::Task<> shareLogToApp(QPointer<QWidget> context, AppLogger* logger, QString file) {
  QCoro::Task<QStringList> listing = appLogFiles(*logger, file);
  const QStringList files = co_await std::move(listing);
  if (!context) co_return;
  if (const auto& share = SettingsServices::installed().shareFiles) share(context, files, QStringLiteral("text/plain"));
}

QCoro::Task<> sendLogToChats(QPointer<QWidget> context, AppLogger* logger, QString file) {
  if (!context) co_return;
  // Fetched while the widget is known to exist; the toast at the end uses these texts after
  // several waits.
  const AppLocalizations l10n = textsFor(context);
  QCoro::Task<std::optional<QStringList>> picking = pickChats(context);
  const std::optional<QStringList> chats = co_await std::move(picking);
  // Covers a cancelled picker, an empty choice and a screen closed meanwhile. The files are listed
  // only after this.
  if (!chats || chats->isEmpty() || !context) co_return;
  QCoro::Task<QStringList> listing = appLogFiles(*logger, file);
  const QStringList files = co_await std::move(listing);
  std::optional<QString> firstError;
  // The sends do not depend on the screen, so they go on after it is closed; only the toast needs
  // it. With two chats and three files there are six sends, and if the second and the fifth fail,
  // the toast names the second's error.
  for (const QString& chat : *chats) {
    for (const QString& path : files) {
      QCoro::Task<std::optional<QString>> sending = sendFile(chat, path);
      const std::optional<QString> error = co_await std::move(sending);
      if (error && !firstError) firstError = error;
    }
  }
  if (!context) co_return;
  kit::showAppToast(context, firstError ? l10n.appLogSendFailed(*firstError) : l10n.appLogSent());
}

AppLogScreen::AppLogScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AppLogPage"));
  const AppLocalizations l10n = textsFor(parent ? static_cast<QObject*>(parent) : this);
  // The viewer and both exports get this same logger, so an export comes from the log on display.
  AppLogger* logger = &shownLogger();
  AppLogScreenDelegate delegate;
  delegate.shareToApp = [logger](QWidget* context, QString file) {
    return shareLogToApp(QPointer<QWidget>(context), logger, std::move(file));
  };
  delegate.sendToChat = [logger](QWidget* context, QString file) {
    return sendLogToChats(QPointer<QWidget>(context), logger, std::move(file));
  };
  delegate.presets = {callLogFilterPreset(l10n.appLogPresetCall())};
  delegate.fileNamePrefix = QStringLiteral("pelorin-log");
  // The namespace is spelled out because the bare name means this wrapper class here.
  _viewer = new app::AppLogScreen(*logger, std::move(delegate), appLogTextsFor(l10n), knownLogLabels(), this);
}

// There is no layout, so the viewer is stretched over the whole widget by hand at each resize.
void AppLogScreen::resizeEvent(QResizeEvent*) { _viewer->setGeometry(rect()); }

// Does nothing when the context has no navigator.
void openAppLogScreen(QWidget* context) {
  kit::Navigator* navigator = kit::Navigator::maybeOf(context);
  if (!navigator) return;
  kit::Route* route = navigator->push(new kit::PageRoute([](QWidget* c) -> QWidget* { return new AppLogScreen(c); }));
  route->name = QStringLiteral("app-log");
}

}  // namespace app::settings
