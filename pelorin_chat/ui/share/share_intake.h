#pragma once
// Turns what the user shares into the program (files on the command line or
// from "Send to", a second start's share, text and links) into a deep link
// or the share-target picker. Shares wait while the user is signed out or
// the app is locked (the newest share wins) and are delivered as soon as the
// application is ready. One intake per process; it runs on the UI thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_ui_kit/sheet_parts.h"
#include "services/share/share_source.h"
#include "state/app_state.h"

namespace kit {
class Route;
}

namespace app {

// One item of a share payload.
struct SharedMediaItem {
  QString path;  // a file path, the link, or the text itself
  QString type;  // "image", "video", "file", "url" or "text"
  std::optional<QString> mimeType;
  std::optional<QString> message;  // extra text with a link or text item
  bool isFile() const;
  bool isText() const;
  friend bool operator==(const SharedMediaItem&, const SharedMediaItem&) = default;
};

// Strict decoding of the payload text (a JSON array of objects); nothing when
// a type is unknown, a path is missing or a key has the wrong JSON type.
std::optional<QList<SharedMediaItem>> decodeSharePayload(const QString& payload);

struct SharedFileFacts {
  bool exists = false;
  qint64 size = -1;
  std::optional<QString> error;  // the query failed
};
// The facts of each path, read on a worker thread.
QCoro::Task<QList<SharedFileFacts>> statFilesOnWorker(QStringList paths);

// Opens the share-target picker for the items under the navigator's context;
// the route it pushed (its completion is the picker's close).
using SharePickerOpener = std::function<kit::Route*(QWidget* context, const QList<SharedMediaItem>& items)>;

struct ShareIntakeEnvironment {
  Clock* clock = nullptr;
  std::function<AppState()> state;
  std::function<kit::LifecycleState()> lifecycle;
  // The root navigator's widget; none before the root exists.
  std::function<QWidget*()> navigatorContext;
  // A link found in a shared text, handled like any outside link.
  std::function<void(QString link)> handleDeepLink;
  std::function<std::optional<QString>(const QString& text)> extractLink;
  // The share receiver plug-in.
  std::function<QCoro::Task<std::optional<QString>>()> getInitialMedia;
  std::function<QCoro::Task<>()> reset;
  // Subscribes to the media stream (payloads and errors); gives the unsubscriber.
  std::function<std::function<void()>(std::function<void(QString)> onPayload, std::function<void(QString)> onError)>
      subscribeMedia;
  // Existence and size of each path, found off the UI thread.
  std::function<QCoro::Task<QList<SharedFileFacts>>(QStringList paths)> statFiles;
  SharePickerOpener openPicker;
  // The transient bar at the bottom of the window.
  std::function<void(QWidget* context, QString text)> showMessageBar;
};

class ShareIntake : public QObject {
  Q_OBJECT
 public:
  // The process-wide intake.
  static ShareIntake& instance();
  void configure(ShareIntakeEnvironment environment);

  // After the root's first frame; only the first call does anything.
  void startListening();
  // After every change of the application state, when the lock screens are
  // gone, and on every return to the foreground.
  QCoro::Task<> tryFlushPending();
  void maybeShowPreparingForResume();

  QCoro::Task<ShareSource> buildShareSourceFromFiles(QList<SharedMediaItem> items);

  bool listening() const { return _listening; }
  std::optional<QList<SharedMediaItem>> pending() const { return _pending; }
  // Forgets everything (tests).
  void resetForTest();

 private:
  QCoro::Task<> readInitial();
  QCoro::Task<> handleIncoming(QList<SharedMediaItem> items);
  QCoro::Task<> deliver(QList<SharedMediaItem> items);
  QCoro::Task<> pushPicker(QPointer<QWidget> context, QList<SharedMediaItem> items);
  QCoro::Task<> waitForRelockVerdict();
  QCoro::Task<> resetPlugin(QString consoleLabel);
  QCoro::Task<> handleStreamEvent(QString payload);
  bool isReady() const;
  QCoro::Task<QString> describe(QList<SharedMediaItem> items);
  // The facts of the items' file paths, in order (empty paths left out).
  QCoro::Task<QList<SharedFileFacts>> factsOf(QList<SharedMediaItem> items);

  ShareIntakeEnvironment _env;
  bool _listening = false;
  std::function<void()> _unsubscribe;
  int _lockListener = 0;
  std::optional<QList<SharedMediaItem>> _pending;
  QPointer<kit::Route> _openPicker;
};

}  // namespace app
