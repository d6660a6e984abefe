#pragma once
// What the chat screen's benchmarks share: a service that answers an
// opening screen's loads with nothing new, the controller and window they
// run on, the offscreen application, and a turn of the event loop until
// nothing is left to do now.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <vector>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/clock.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/in_memory_preference_store.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

// The loads of an opening screen, all answered with nothing new.
class QuietChatApi : public vcapp::test::UnscriptedVcAppApi {
 public:
  QCoro::Task<vcapp::GetPinnedChatMessagesResponse> getPinnedChatMessages(QString) override {
    co_return vcapp::GetPinnedChatMessagesResponse{.list = QList<vcapp::ChatMessage>{}};
  }
  QCoro::Task<vcapp::GetChatUnreadReactionsResponse> getChatUnreadReactions(QString) override {
    co_return vcapp::GetChatUnreadReactionsResponse{.list = QList<vcapp::ChatMessageReaction>{}};
  }
  QCoro::Task<vcapp::GetLastChatMessagesResponse> getLastChatMessages(QString) override {
    co_return vcapp::GetLastChatMessagesResponse{.list = QList<vcapp::ChatMessage>{}};
  }
  QCoro::Task<vcapp::GetChatMessagesAfterDateResponse> getChatMessagesAfterDate(QString, ApiDateTime) override {
    co_return vcapp::GetChatMessagesAfterDateResponse{.list = QList<vcapp::ChatMessage>{}};
  }
  QCoro::Task<vcapp::GetChatMessagesBeforeDateResponse> getChatMessagesBeforeDate(QString, ApiDateTime) override {
    co_return vcapp::GetChatMessagesBeforeDateResponse{.list = QList<vcapp::ChatMessage>{}};
  }
  QCoro::Task<vcapp::GetChatUnreadMessagesResponse> getChatUnreadMessages(QString) override {
    co_return vcapp::GetChatUnreadMessagesResponse{.list = QList<vcapp::ChatMessage>{}};
  }
  QCoro::Task<vcapp::SetChatMessagesStateResponse> setChatMessagesState(QStringList, ChatMessageState) override {
    co_return vcapp::SetChatMessagesStateResponse{};
  }
  QCoro::Task<vcapp::GetChatMessagesInfoResponse> getChatMessagesInfo(QString, QStringList) override {
    co_return vcapp::GetChatMessagesInfoResponse{.list = QList<vcapp::ChatMessageInfo>{}};
  }
  // The chat as the store has it, read (the read marks' unread check asks).
  QCoro::Task<vcapp::GetChatItemResponse> getChatItem(QString chatId) override {
    vcapp::ChatInfo info;
    info.id = chatId;
    info.type = ChatType::p2P;
    info.name = QStringLiteral("Chat %1").arg(chatId);
    info.users = QList<vcapp::ChatUser>{};
    co_return vcapp::GetChatItemResponse{.info = info};
  }
};

// A cached message as the server sends it.
inline vcapp::ChatMessage wireMessageOf(const ChatMessage& m) {
  vcapp::ChatMessage a;
  a.id = m->id;
  a.text = m->text;
  a.userId = m->isMe ? QStringLiteral("me") : m->userId;
  a.created = ApiDateTime::utc(m->sentAt.microsecondsSinceEpoch());
  a.updated = a.created;
  a.state = m->state;
  return a;
}

// The opening screen's tail load answers `tail` (the newest page as the cache
// has it, so nothing is pruned); the other loads answer nothing new.
class TailChatApi : public QuietChatApi {
 public:
  QList<vcapp::ChatMessage> tail;
  QCoro::Task<vcapp::GetLastChatMessagesResponse> getLastChatMessages(QString) override {
    QList<vcapp::ChatMessage> page = tail;
    co_return vcapp::GetLastChatMessagesResponse{.list = page};
  }
};

// Whether the window's backing store shows what a fresh paint of it shows.
inline bool shownAsPainted(QWidget& window) {
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  return shown == fresh;
}

// Runs the event loop until nothing is left to do now (posted events,
// deferred deletes, zero timers, paints).
inline void settleEvents() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// A controller over in-memory stores and the given service, with quiet
// screen ports and a window for the screens; the benchmark starts it.
template <class Api>
struct ChatBenchRig {
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository{prefs, nullptr, dir.path(), writer};
  Api api;
  PresentActivation auth;
  RealClock clock;
  AppControllerDeps deps;
  std::unique_ptr<AppController> controller;
  test::QuietPorts quiet;
  QWidget window;

  ChatBenchRig() {
    deps.api = &api;
    deps.repository = &repository;
    deps.clock = &clock;
    deps.auth = &auth;
    deps.preferences = &prefs;
  }
};

// Times every event the UI thread delivers (outermost only), and closes a
// frame at each paint of the list viewport (a grab of it by the benchmark),
// or at a display tick when the window's own repaint painted the list.
class FrameTimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool timing = false;
  qint64 frameNs = 0;
  qint64 busyNs = 0;  // every timed event, across frames
  qint64 paintNs = 0;  // of which the windows' repaints into their backing stores (update requests)
  std::vector<double> framesMs;

  // A display tick: the work since the last frame is a frame when the
  // window painted the list in it (its update request, as the program's
  // frame-timing feed counts frames); else it goes on to the next tick.
  void closeFrameAtTick() {
    if (!_listPainted) return;
    _listPainted = false;
    framesMs.push_back(double(frameNs) / 1e6);
    frameNs = 0;
  }

  bool notify(QObject* receiver, QEvent* event) override {
    if (timing && event->type() == QEvent::Paint && qobject_cast<TimelineViewport*>(receiver)) _listPainted = true;
    if (!timing || _inside) return QApplication::notify(receiver, event);
    _inside = true;
    QElapsedTimer timer;
    timer.start();
    const bool done = QApplication::notify(receiver, event);
    const qint64 spent = timer.nsecsElapsed();
    frameNs += spent;
    busyNs += spent;
    if (event->type() == QEvent::UpdateRequest) paintNs += spent;
    if (event->type() == QEvent::Paint && qobject_cast<TimelineViewport*>(receiver)) {
      framesMs.push_back(double(frameNs) / 1e6);
      frameNs = 0;
    }
    _inside = false;
    return done;
  }

 private:
  bool _inside = false;
  bool _listPainted = false;
};

// The benchmark's application on the offscreen platform, made once.
template <class Application>
Application& offscreenApplication(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static Application* instance = new Application(argc, argv);
  return *instance;
}

}  // namespace app
