#pragma once
// What a chat screen uses of the rest of the application besides
// AppController: the notification layer, the socket rooms, the companion
// link, the app-wide notifiers and debug switches, the application's
// lifecycle, the clock. The program fills them from the service registry
// (programPorts); tests hand in fakes that record their calls.

#include <QObject>
#include <QWidget>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "ui/chat_detail_screen/app_bar/app_bar_ports.h"

namespace app {

class HvService;
class PelMessagePush;

// The application's lifecycle and window metrics, as the screen observes
// them (only the resumed state is told).
class AppLifecycleEvents : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  int observerCount() const { return receivers(SIGNAL(resumed())); }
  // The lifecycle state by name ("resumed", "inactive", "hidden", "paused"); none while unknown.
  const std::optional<QString>& state() const { return _state; }
  void setState(std::optional<QString> state) { _state = std::move(state); }

 signals:
  void resumed();
  void metricsChanged();

 private:
  std::optional<QString> _state;
};

struct ChatScreenPorts {
  Clock* clock = nullptr;
  PelMessagePush* push = nullptr;
  HvService* hv = nullptr;
  AppLifecycleEvents* lifecycle = nullptr;
  // SocketIoService.joinChat.
  std::function<void(const QString&)> joinChat;
  // A counter whose every increment asks the open screen for its app menu.
  Observable<int>* appMenuRequestNotifier = nullptr;
  Observable<std::optional<QString>>* hvTryOfferNotifier = nullptr;
  Observable<bool>* composerSystemMenuButton = nullptr;
  Observable<bool>* composerGeometryDebug = nullptr;
  // HvPrefs: keep secret mode on when leaving a chat.
  std::function<bool()> keepHvModeAcrossChats;
  // Whether the clipboard offers an image (the paste toolbar).
  std::function<QCoro::Task<bool>()> clipboardHasImage;
  // Chat store and realtime operations the screen starts that the
  // controller does not offer yet; empty ones are skipped.
  std::function<void(const QString& chatId)> refreshPeerPresenceFor;
  std::function<void()> fetchAccountHvAddress;
  // The search prompt (its initial text -> the entered text, none when cancelled); empty: the one-field sheet.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString initial)> promptSearch;
  // The common error sheet over the screen; empty: the app kit's sheet.
  std::function<void(QWidget* context, const QString& message)> showApiError;
  // The app bar's and the chat menu's services.
  AppBarPorts appBar;
};

}  // namespace app
