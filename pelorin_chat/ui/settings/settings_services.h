#pragma once
// What the settings screens read and call; the application installs it once
// (AppController, the service registry), tests install fakes.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_ui_kit/feedback.h"
#include "auth/passkey_api.h"
#include "domain/realtime/realtime_contracts.h"
#include "models/app_data.h"
#include "state/app_state.h"
#include "ui/settings/text_scale_sheet.h"
#include "ui/sign_in/face_password_account.h"

namespace app {
class AppLogger;
class CallDiagnostics;
class ChatWallpaperStore;
}

namespace app::settings {

// The chat section's setters: each stores a changed value and saves the
// document (none: the row does nothing).
struct ChatSectionSetters {
  std::function<void(bool)> autoCapitalize;
  std::function<void(bool)> doubleSpacePeriod;
  std::function<void(bool)> pasteBar;
  std::function<void(bool)> uploadProgressShowBytes;
  std::function<void(bool)> printHeaderFooter;
  std::function<void(bool)> spellAutocorrect;
  std::function<QCoro::Task<>(QString)> emojiSuggestMode;
  std::function<QCoro::Task<>(QString)> unreadFilterMode;
  std::function<QCoro::Task<>(QString)> chatListItemMode;
  std::function<void(QString)> removeSpellCustomWord;
};

struct SettingsServices {
  std::function<AppState()> state;
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  std::function<void(HomeTabId)> setHomeActiveTab;
  std::function<void(bool)> setPinConfigured;
  // The interface section's setters (each stores and saves; none: the row does nothing).
  std::function<void(QString)> setThemeMode;
  std::function<void(bool)> setAppBarLoadingIndicator;
  std::function<void(QList<HomeTabId>)> setHomeTabsOrder;
  std::function<void(bool)> setHomeProfileTabEnabled;
  TextScalePorts textScale;
  ChatSectionSetters chat;
  // The chat wallpaper's choice; none: the program's store.
  ChatWallpaperStore* wallpapers = nullptr;
  // The profile: the account details for the chat pane (no settings chip,
  // no badge) and the account sheet where there is no pane.
  std::function<QWidget*()> profilePaneContent;
  std::function<void(QWidget* context)> openAccountSheet;
  // Opens a web page in the browser; none: the system's handler.
  std::function<void(QUrl)> openExternal;
  // The page on top of the window's navigator (the tray's offer opens over it); none: no window.
  std::function<QWidget*()> rootContext;
  // Ends the application for the update's installer (the tray's quit
  // sequence, else the window closes).
  std::function<QCoro::Task<>()> quitForUpdate;
  // Tells the server's session the UI language (its LCID); not awaited, failures ignored.
  std::function<void(qint64 lcid)> assignSessionLocale;
  // The account deletion's steps, in their order.
  std::function<QCoro::Task<>()> deleteAllPelorinContacts;
  std::function<QCoro::Task<>()> deleteHistory;
  std::function<QCoro::Task<>()> logout;
  // The error sheet of a failed step; none: the kit's.
  std::function<QCoro::Task<>(QWidget* context, kit::ApiErrorSheetRequest request)> showError;
  // The companion app: none while no companion service is registered.
  std::function<bool()> hvLinked;
  std::function<QCoro::Task<>(QPointer<QWidget> context)> unlinkHushvaneApp;
  // Owner confirmation and the PIN set-up flow; none: the PIN screens' own.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString reason)> confirmOwner;
  std::function<QCoro::Task<bool>(QPointer<QWidget> context)> runPinSetupFlow;
  // The account's face password: set, change and recover it.
  FacePasswordAccount facePassword;

  // The log screen's exports: the system share sheet for files (one MIME
  // type, anchored at a screen box), the multi-chat picker (the picked chat
  // ids, none when closed) and the chat send (an error text only when the
  // file cannot be queued). None: the share does nothing, the picker is the
  // forwarding one and the send goes through the controller.
  std::function<void(QWidget* context, QStringList paths, QString mimeType)> shareFiles;
  std::function<QCoro::Task<std::optional<QStringList>>(QWidget* context)> pickChats;
  std::function<QCoro::Task<std::optional<QString>>(QString chatId, QString path)> sendChatFile;
  // The debug section's push renewal; none: the controller's.
  std::function<QCoro::Task<PushEnsureResult>()> resubscribeToPush;
  // The log the log screen shows; none: the application's.
  AppLogger* logger = nullptr;
  // The call reports' switch ("Send call reports"); none: the row is left out.
  CallDiagnostics* callDiagnostics = nullptr;

  // Passkeys: the platform's client (none: the section stays hidden) and
  // the server's ceremonies.
  PasskeyClient* passkeyClient = nullptr;
  PasskeyApi* passkeyApi = nullptr;

  static SettingsServices& installed();
};

// Opens a web page through the installed openExternal, else the system's handler.
void openInBrowser(const QUrl& url);

// The installed owner confirmation, else the PIN screens' own.
QCoro::Task<bool> confirmOwnerInSettings(QPointer<QWidget> context, QString reason);

}  // namespace app::settings
