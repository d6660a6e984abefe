#pragma once
// How the one live call and the call screens appear in the window: an
// incoming or outgoing call as a full-screen page or as the floating call
// card, the running call as the room page, the card, the floating video tile
// or (minimised audio call) the bar at the top, and the teardown when the
// call ends. Process-wide state behind static members (there is at most one
// live call); tests reset it. The screens themselves (room page, card host,
// tile host, incoming and outgoing screens, the contacts screen in invite
// mode) come from factories their owners register.
//
// An audio-only call shows in the card whenever the root navigator's overlay
// exists; a video call, and an audio-only call without an overlay, shows as
// pages.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "services/calls/done_signal.h"
#include "services/calls/video_room_records.h"

class QWidget;

namespace kit {
class Navigator;
class Overlay;
class Route;
}  // namespace kit

namespace app {

class CallRingback;
class CallSession;
class Clock;
class IVideoRoomController;

// A card stage: completes once when it leaves the card (replaced or
// removed) or when the incoming call on it is answered.
class CallCardStage {
 public:
  virtual ~CallCardStage() = default;
  const std::shared_ptr<DoneSignal>& completion() const { return _completion; }
  bool completed() const { return _completion->done(); }
  void complete() {
    if (!_completion->done()) _completion->signal();
  }

 private:
  std::shared_ptr<DoneSignal> _completion = std::make_shared<DoneSignal>();
};
using CallCardStagePtr = std::shared_ptr<CallCardStage>;

class IncomingCardStage : public CallCardStage {
 public:
  IncomingCardStage(QString callerName, QString avatarUrl, QString roomId)
      : callerName(std::move(callerName)), avatarUrl(std::move(avatarUrl)), roomId(std::move(roomId)) {}
  const QString callerName;
  const QString avatarUrl;
  const QString roomId;
};

class OutgoingCardStage : public CallCardStage {
 public:
  OutgoingCardStage(QStringList memberIds, QString title, QString avatarUrl, std::optional<QString> subtitle)
      : memberIds(std::move(memberIds)), title(std::move(title)), avatarUrl(std::move(avatarUrl)), subtitle(std::move(subtitle)) {}
  const QStringList memberIds;
  const QString title;
  const QString avatarUrl;
  const std::optional<QString> subtitle;
};

class RoomCardStage : public CallCardStage {
 public:
  explicit RoomCardStage(std::shared_ptr<CallSession> session) : session(std::move(session)) {}
  const std::shared_ptr<CallSession> session;
};

// The stage that animates out of the card.
struct LeavingCard {
  CallCardStagePtr stage;
  bool minimized = false;
  bool farewell = false;
};
using LeavingCardPtr = std::shared_ptr<const LeavingCard>;

// The remembered position of a floating view: the offset from the window's
// right and top edges (none until first moved) and whether it snapped left.
struct CallFloatingPlacement {
  std::optional<QPoint> offset;
  bool snappedLeft = false;
};

struct IncomingCallView {
  QString callerName;
  QString avatarUrl;
  QString roomId;
  bool audioOnly = false;
};

struct OutgoingCallView {
  QStringList memberIds;
  QString title;
  QString avatarUrl;
  std::optional<QString> subtitle;
  bool audioOnly = false;
};

// The call screens, registered by their owners. A factory left empty shows
// nothing (its page is not pushed, its entry not inserted); without a card
// host, audio-only calls take pages as without an overlay.
struct CallPresenterViews {
  std::function<QWidget*(QWidget* parent, std::shared_ptr<CallSession> session)> roomPage;
  // Observes the presenter's card and leaving-card notifiers.
  std::function<QWidget*(QWidget* parent)> cardHost;
  std::function<QWidget*(QWidget* parent, std::shared_ptr<CallSession> session, std::shared_ptr<CallFloatingPlacement> placement)>
      tileHost;
  std::function<QWidget*(QWidget* parent, IncomingCallView call)> incomingScreen;
  std::function<QWidget*(QWidget* parent, OutgoingCallView call)> outgoingScreen;
  // The contacts screen that invites contacts into the room.
  std::function<QWidget*(QWidget* parent, qint64 room)> inviteContacts;
};

// What the presenter reaches outside itself; empty members take the program's.
struct CallPresenterEnvironment {
  Clock* clock = nullptr;  // none: the registry's
  std::function<kit::Navigator*()> rootNavigator;  // none: the application window's
  std::function<std::shared_ptr<CallSession>(std::shared_ptr<IVideoRoomController>, VideoRoomInitParams,
                                             std::shared_ptr<CallRingback>)>
      newSession;  // none: a session on the standard platform
  std::function<bool()> producingFrames;  // none: the application window is visible
};

// Fires when the session or the card changes (the call buttons follow it).
class CallBusyListenable : public QObject {
  Q_OBJECT
 signals:
  void changed();
};

class CallPresenter {
 public:
  static constexpr std::chrono::milliseconds kFadeIn{220};
  static constexpr std::chrono::milliseconds kFadeOut{180};
  static constexpr std::chrono::milliseconds kDisposeDelay{350};
  static constexpr std::chrono::milliseconds kToast{2000};

  static Observable<std::shared_ptr<CallSession>>& sessionNotifier();
  static Observable<CallCardStagePtr>& cardNotifier();
  static Observable<LeavingCardPtr>& leavingCardNotifier();
  static Observable<bool>& minimizedNotifier();
  static CallBusyListenable& busyListenable();
  // Not busy, as a value for the call buttons that observe one (kept with busy).
  static Observable<bool>& callsAllowedNotifier();

  static std::shared_ptr<CallSession> session() { return sessionNotifier().value(); }
  static bool minimized() { return minimizedNotifier().value(); }
  static bool hasCall() { return session() != nullptr; }
  static bool hasCard() { return cardNotifier().value() != nullptr; }
  static bool busy() { return hasCall() || hasCard(); }
  // A call card or video tile is on screen.
  static bool floatingCallShown();
  // Set by minimize for an audio page; the call bar reads and clears it.
  static bool takeSpeakerHint();
  static bool speakerHint();

  static void setViews(CallPresenterViews views);
  static const CallPresenterViews& views();
  static void setEnvironment(CallPresenterEnvironment environment);
  // Forgets every call, entry and route reference and the listeners (tests).
  static void reset();

  // The completion of the card stage, or of the incoming page.
  static std::shared_ptr<DoneSignal> showIncoming(kit::Navigator* navigator, bool audioOnly, QString avatarUrl, QString callerName,
                                                  QString roomId);
  // Completes when the attempt is over; when it led to a call, when the call is.
  static QCoro::Task<> showOutgoing(QWidget* context, bool audioOnly, QString avatarUrl, QString title, QStringList memberIds,
                                    std::optional<QString> subtitle = std::nullopt);
  // Starts the session of the joined room and shows it; completes when the call is finished.
  static QCoro::Task<> showRoom(QWidget* context, std::shared_ptr<IVideoRoomController> controller, VideoRoomInitParams params,
                                bool replaceCurrentRoute = false, std::shared_ptr<CallRingback> ringback = nullptr);
  static void minimize();
  static void expand();
  // Ends the live call (of that room when one is given); false when there is none.
  static bool endForPush(const std::optional<QString>& room);
  static void openInvite();
  // The room page when it goes (the presenter registers the page it builds
  // and calls this when that page is destroyed).
  static void onPageDetached(const std::shared_ptr<CallSession>& session, QWidget* page);
  // From the card host.
  static void incomingAnswered(const CallCardStagePtr& stage);
  static void dismissCard(const CallCardStagePtr& stage);
  static void cardLeft(const LeavingCardPtr& leaving);

  // The routes and entries the presenter holds (views and tests read them).
  static kit::Route* callPageRoute();
  static kit::Route* inviteRoute();
  static QWidget* cardEntry();
  static QWidget* tileEntry();
  static std::shared_ptr<CallFloatingPlacement> tilePlacement();

 private:
  struct State;
  static State& state();
  static void _busyChanged();
  static void _setSession(std::shared_ptr<CallSession> session);
  static kit::Navigator* _rootNavigator();
  static kit::Overlay* _overlay();
  // The overlay when a call card can be shown in it (a card host is registered).
  static kit::Overlay* _cardOverlay();
  static Clock& _clock();
  static void _setCard(CallCardStagePtr stage, LeavingCardPtr leaving = nullptr);
  static void _insertCardEntry(kit::Overlay* overlay);
  static void _removeCardEntry();
  static bool _showTile(const std::shared_ptr<CallSession>& session);
  static void _removeTile();
  static void _popRoute(kit::Route* route);
  static void _removePage();
  static void _finish(const std::shared_ptr<CallSession>& session, bool immediate);
  static void _onSessionClosed(const std::shared_ptr<CallSession>& session);
  static void _toastEnded(const std::shared_ptr<CallSession>& session);
  // The room page as a plain page or in the fade route, in place of `replacing` when given.
  static kit::Route* _pushPage(kit::Navigator* navigator, const std::shared_ptr<CallSession>& session, bool fade,
                               kit::Route* replacing);
  static QCoro::Task<> _waitOutgoing(std::shared_ptr<DoneSignal> attempt);
};

}  // namespace app
