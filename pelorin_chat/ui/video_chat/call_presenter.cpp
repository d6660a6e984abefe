/*
 * Keeps the one live call of the process and decides where it shows: as a card or tile in the root
 * overlay, or as a page on a navigator. The static methods share one State. showIncoming and
 * showOutgoing present an attempt; showRoom creates and starts the session, shows it and waits.
 * The ways a call ends, by the session, a push, a replacement or the loss of its page, meet in
 * _finish, which clears the state, signals the waiting coroutines and disposes of the session at
 * once or after a delay.
 */
#include "ui/video_chat/call_presenter.h"

#include <QCoreApplication>
#include <map>

#include "app_core_kit/clock.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_audio.h"
#include "ui/shell/shell_slots.h"
#include "ui/video_chat/call_fade_route.h"
#include "ui/video_chat/call_session.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

void presenterLog(const QString& details) { appLog(LogLabel::push, QStringLiteral("CallPresenter"), details); }

QString roomTextOf(const std::shared_ptr<CallSession>& session) {
  return session ? QString::number(session->controller()->roomNumber()) : QStringLiteral("null");
}

// Takes the overlay entry out of its overlay and forgets it.
void removeEntry(QPointer<QWidget>& held) {
  // The holder is emptied first, so code reached during the removal already finds no entry.
  // Deletion is deferred, which lets an entry be removed from its own event handler.
  QPointer<QWidget> entry = std::exchange(held, nullptr);
  if (!entry) return;
  if (auto* overlay = qobject_cast<kit::Overlay*>(entry->parentWidget())) overlay->remove(entry);
  entry->hide();
  entry->deleteLater();
}

// The session keeps a reference to the texts it starts with: one copy per
// language lives as long as the process.
const AppLocalizations& lastingTexts(const AppLocalizations& texts) {
  static std::map<QString, AppLocalizations> kept;
  auto it = kept.find(texts.localeName());
  // Adding to a std::map does not move its existing elements, so references handed out earlier
  // stay valid when another language is added.
  if (it == kept.end()) it = kept.emplace(texts.localeName(), texts).first;
  return it->second;
}

}  // namespace

// The QPointers turn null when a route or widget is destroyed elsewhere, so a check for null also
// tells whether it still exists.
struct CallPresenter::State {
  Observable<std::shared_ptr<CallSession>> session{nullptr};
  Observable<CallCardStagePtr> card{nullptr};
  Observable<LeavingCardPtr> leaving{nullptr};
  Observable<bool> minimized{false};
  std::shared_ptr<CallFloatingPlacement> tilePlacement = std::make_shared<CallFloatingPlacement>();
  // Belongs to the current session: showRoom makes a new one for each call, and _finish signals it
  // to release the coroutines that wait for the call's end.
  std::shared_ptr<DoneSignal> sessionDone;
  QPointer<kit::Route> callPageRoute;
  // The registered room page, compared by identity (it may be mid-destruction).
  const QObject* callPage = nullptr;
  QPointer<kit::Route> inviteRoute;
  QPointer<QWidget> cardEntry;
  QPointer<QWidget> tileEntry;
  // Set when an audio call's page is minimised while the speaker could be switched on but is not
  // in use; takeSpeakerHint clears it as it reads it.
  bool speakerHint = false;
  CallPresenterViews views;
  CallPresenterEnvironment environment;
};

CallPresenter::State& CallPresenter::state() {
  static State s;
  return s;
}

Observable<std::shared_ptr<CallSession>>& CallPresenter::sessionNotifier() { return state().session; }
Observable<CallCardStagePtr>& CallPresenter::cardNotifier() { return state().card; }
Observable<LeavingCardPtr>& CallPresenter::leavingCardNotifier() { return state().leaving; }
Observable<bool>& CallPresenter::minimizedNotifier() { return state().minimized; }

CallBusyListenable& CallPresenter::busyListenable() {
  // Never deleted, so static objects destroyed at exit can still reach it.
  static CallBusyListenable* listenable = new CallBusyListenable;
  return *listenable;
}

Observable<bool>& CallPresenter::callsAllowedNotifier() {
  static Observable<bool> allowed{true};
  return allowed;
}

void CallPresenter::_busyChanged() {
  // The value is set before the signal goes out, so a listener to the signal that reads the
  // notifier gets the new state.
  callsAllowedNotifier().set(!busy());
  emit busyListenable().changed();
}

void CallPresenter::_setSession(std::shared_ptr<CallSession> session) {
  if (state().session.value() == session) return;
  state().session.set(std::move(session));
  _busyChanged();
}

bool CallPresenter::floatingCallShown() { return state().cardEntry || state().tileEntry; }
bool CallPresenter::speakerHint() { return state().speakerHint; }
bool CallPresenter::takeSpeakerHint() { return std::exchange(state().speakerHint, false); }

void CallPresenter::setViews(CallPresenterViews views) { state().views = std::move(views); }
const CallPresenterViews& CallPresenter::views() { return state().views; }
void CallPresenter::setEnvironment(CallPresenterEnvironment environment) { state().environment = std::move(environment); }

// Does not go through _finish: dispose is not called on a live session and sessionDone is not
// signalled, so this is no way to hang up.
void CallPresenter::reset() {
  State& s = state();
  if (s.cardEntry) s.cardEntry->deleteLater();
  if (s.tileEntry) s.tileEntry->deleteLater();
  s.session = Observable<std::shared_ptr<CallSession>>(nullptr);
  s.card = Observable<CallCardStagePtr>(nullptr);
  s.leaving = Observable<LeavingCardPtr>(nullptr);
  s.minimized = Observable<bool>(false);
  s.tilePlacement = std::make_shared<CallFloatingPlacement>();
  s.sessionDone.reset();
  s.callPageRoute = nullptr;
  s.callPage = nullptr;
  s.inviteRoute = nullptr;
  s.cardEntry = nullptr;
  s.tileEntry = nullptr;
  s.speakerHint = false;
  s.views = {};
  s.environment = {};
  QObject::disconnect(&busyListenable(), nullptr, nullptr, nullptr);
  callsAllowedNotifier().set(true);
}

kit::Route* CallPresenter::callPageRoute() { return state().callPageRoute; }
kit::Route* CallPresenter::inviteRoute() { return state().inviteRoute; }
QWidget* CallPresenter::cardEntry() { return state().cardEntry; }
QWidget* CallPresenter::tileEntry() { return state().tileEntry; }
std::shared_ptr<CallFloatingPlacement> CallPresenter::tilePlacement() { return state().tilePlacement; }

kit::Navigator* CallPresenter::_rootNavigator() {
  const auto& find = state().environment.rootNavigator;
  kit::Navigator* nav = find ? find() : appNavigator().data();
  // A closing navigator counts as none, so callers need only a null check before they push or
  // insert.
  return nav && !nav->isClosing() ? nav : nullptr;
}

kit::Overlay* CallPresenter::_overlay() {
  kit::Navigator* nav = _rootNavigator();
  return nav ? nav->overlay() : nullptr;
}

// Null without a card view as well, which sends audio calls to the full-screen routes instead.
kit::Overlay* CallPresenter::_cardOverlay() { return state().views.cardHost ? _overlay() : nullptr; }

Clock& CallPresenter::_clock() {
  Clock* clock = state().environment.clock;
  return clock ? *clock : LegacyServiceLocator::get<Clock>();
}

// ---- the card ----

void CallPresenter::_setCard(CallCardStagePtr stage, LeavingCardPtr leaving) {
  State& s = state();
  if (stage == s.card.value()) return;
  kit::Overlay* overlay = _overlay();
  const auto& frames = s.environment.producingFrames;
  const bool producingFrames = frames ? frames() : kit::WindowVisibility::instance().visible().value();
  // The entry may outlive its card only if a leaving animation can run. Without an entry, an
  // overlay or frames, or with reduced motion, it is removed at once and does not wait for
  // cardLeft.
  const bool animated = !stage && leaving && s.cardEntry && overlay && producingFrames && !kit::Motion::reduced();
  // Set before the card changes, so a listener to the card already finds what is leaving.
  s.leaving.set(animated ? leaving : nullptr);
  CallCardStagePtr previous = s.card.value();
  s.card.set(stage);
  _busyChanged();
  // Completed only after the card value has changed. When a room card replaces an outgoing one,
  // this lets _waitOutgoing go on, and it finds the sessionDone that showRoom has already set.
  if (previous) previous->complete();
  // A card that follows another takes over the entry in the overlay; a new entry is made only when
  // there is none.
  if (!stage && !animated) {
    _removeCardEntry();
  } else if (stage && !s.cardEntry && overlay) {
    _insertCardEntry(overlay);
  }
}

void CallPresenter::_insertCardEntry(kit::Overlay* overlay) {
  State& s = state();
  if (!s.views.cardHost) return;
  QWidget* entry = s.views.cardHost(overlay);
  if (!entry) return;
  entry->setObjectName(QStringLiteral("CallCardEntry"));
  overlay->insert(entry);
  s.cardEntry = entry;
}

void CallPresenter::_removeCardEntry() { removeEntry(state().cardEntry); }

void CallPresenter::cardLeft(const LeavingCardPtr& leaving) {
  State& s = state();
  // If a new card came during the animation, _setCard has cleared leaving and kept the entry for
  // it. A late call for the old card must not remove that entry.
  if (!leaving || leaving != s.leaving.value()) return;
  s.leaving.set(nullptr);
  _removeCardEntry();
}

void CallPresenter::dismissCard(const CallCardStagePtr& stage) {
  // A late dismissal for an earlier stage leaves the present card alone.
  if (!stage || stage != state().card.value()) return;
  _setCard(nullptr, std::make_shared<LeavingCard>(LeavingCard{stage, false, false}));
}

void CallPresenter::incomingAnswered(const CallCardStagePtr& stage) {
  // Only releases those who wait on the stage; the card itself stays until another replaces it or
  // it is dismissed.
  if (stage) stage->complete();
}

// ---- incoming and outgoing ----

std::shared_ptr<DoneSignal> CallPresenter::showIncoming(kit::Navigator* navigator, bool audioOnly, QString avatarUrl,
                                                        QString callerName, QString roomId) {
  State& s = state();
  if (audioOnly) {
    // A repeated request for the room already on the card returns the same completion, so both
    // callers wait on one card.
    if (auto shown = std::dynamic_pointer_cast<IncomingCardStage>(s.card.value()); shown && shown->roomId == roomId) {
      return shown->completion();
    }
    // When a different card is up it is not replaced; the call goes on to the full-screen route
    // below.
    if (!s.card.value() && _cardOverlay()) {
      auto stage = std::make_shared<IncomingCardStage>(callerName, avatarUrl, roomId);
      _setCard(stage);
      return stage->completion();
    }
  }
  auto done = std::make_shared<DoneSignal>();
  if (!navigator || navigator->isClosing() || !s.views.incomingScreen) {
    presenterLog(QStringLiteral("showIncoming: no incoming-call screen to show room=") + roomId);
    // Signalled at once, since with no screen shown nothing else would ever complete it.
    done->signal();
    return done;
  }
  const IncomingCallView view{callerName, avatarUrl, roomId, audioOnly};
  auto build = s.views.incomingScreen;
  auto* route = new kit::PageRoute([build, view](QWidget* parent) { return build(parent, view); });
  QObject::connect(route, &kit::Route::completed, route, [done] {
    if (!done->done()) done->signal();
  });
  navigator->push(route);
  return done;
}

QCoro::Task<> CallPresenter::_waitOutgoing(std::shared_ptr<DoneSignal> attempt) {
  if (attempt) {
    DoneSignal::Awaiter attempting{attempt};
    co_await attempting;
  }
  // The call the attempt led to, when there is one.
  std::shared_ptr<DoneSignal> call = state().sessionDone;
  if (call) {
    DoneSignal::Awaiter calling{call};
    co_await calling;
  }
}

QCoro::Task<> CallPresenter::showOutgoing(QWidget*, bool audioOnly, QString avatarUrl, QString title, QStringList memberIds,
                                          std::optional<QString> subtitle) {
  if (busy()) {
    presenterLog(QStringLiteral("showOutgoing skipped: call in progress room=") + roomTextOf(session()));
    expand();
    co_return;
  }
  State& s = state();
  std::shared_ptr<DoneSignal> attempt;
  if (!audioOnly || !_cardOverlay()) {
    kit::Navigator* nav = _rootNavigator();
    if (nav && s.views.outgoingScreen) {
      attempt = std::make_shared<DoneSignal>();
      const OutgoingCallView view{memberIds, title, avatarUrl, subtitle, audioOnly};
      // The route keeps its own copy of the builder, so a later setViews or reset does not affect
      // it.
      auto build = s.views.outgoingScreen;
      auto* route = new kit::PageRoute([build, view](QWidget* parent) { return build(parent, view); });
      QObject::connect(route, &kit::Route::completed, route, [attempt] {
        if (!attempt->done()) attempt->signal();
      });
      nav->push(route);
    } else {
      presenterLog(QStringLiteral("showOutgoing: no outgoing-call screen to show"));
      co_return;
    }
  } else {
    auto stage = std::make_shared<OutgoingCardStage>(memberIds, title, avatarUrl, subtitle);
    _setCard(stage);
    attempt = stage->completion();
  }
  QCoro::Task<> waiting = _waitOutgoing(attempt);
  co_await std::move(waiting);
}

// ---- the room ----

QCoro::Task<> CallPresenter::showRoom(QWidget* context, std::shared_ptr<IVideoRoomController> controller, VideoRoomInitParams params,
                                      bool replaceCurrentRoute, std::shared_ptr<CallRingback> ringback) {
  // The widget can be destroyed while start is awaited, so it is checked again before its
  // navigator is looked up.
  QPointer<QWidget> shownFrom(context);
  if (std::shared_ptr<CallSession> live = session()) {
    presenterLog(QStringLiteral("showRoom: replacing live session room=") + roomTextOf(live));
    _removePage();
    // Must come before sessionDone is overwritten below: _finish signals the old one and so
    // releases those who wait for the replaced call.
    _finish(live, true);
  }
  State& s = state();
  const auto& make = s.environment.newSession;
  std::shared_ptr<CallSession> created =
      make ? make(controller, params, ringback)
           : std::make_shared<CallSession>(controller, params, ringback, CallSessionPlatform::standard());
  auto done = std::make_shared<DoneSignal>();
  // In place before the session starts, because the session may close while starting, and _finish
  // then has to signal the very object this coroutine waits on.
  s.sessionDone = done;
  s.minimized.set(false);
  s.tilePlacement = std::make_shared<CallFloatingPlacement>();
  _setSession(created);
  // The session holds the callback itself, so a strong pointer in it would be a cycle that keeps
  // the session alive.
  std::weak_ptr<CallSession> weak = created;
  created->onClosed = [weak] {
    if (std::shared_ptr<CallSession> closed = weak.lock()) _onSessionClosed(closed);
  };
  const bool video = params.video;
  // A minimised call shows its farewell only when it is a video call (its tile stays).
  created->farewellAllowed = [video] { return !minimized() || video; };

  const AppLocalizations& texts = lastingTexts(textsFor(context));
  QCoro::Task<> starting = created->start(texts);
  co_await std::move(starting);

  // The call may have ended or been replaced during start; then nothing is shown for it.
  if (session() == created) {
    if (!video && _cardOverlay()) {
      _setCard(std::make_shared<RoomCardStage>(created));
    } else {
      kit::Navigator* nav = shownFrom ? kit::Navigator::maybeOf(shownFrom) : nullptr;
      if (!nav) nav = _rootNavigator();
      // When replacing, the page fades in and the route that is current now is removed beneath it;
      // otherwise it is a plain push.
      if (nav) state().callPageRoute = _pushPage(nav, created, replaceCurrentRoute, replaceCurrentRoute ? nav->current() : nullptr);
    }
  }
  DoneSignal::Awaiter finished{done};
  co_await finished;
}

kit::Route* CallPresenter::_pushPage(kit::Navigator* navigator, const std::shared_ptr<CallSession>& session, bool fade,
                                     kit::Route* replacing) {
  const auto build = state().views.roomPage;
  if (!build) {
    presenterLog(QStringLiteral("no room page to show room=") + roomTextOf(session));
    return nullptr;
  }
  std::weak_ptr<CallSession> weak = session;
  auto page = [build, weak](QWidget* parent) -> QWidget* {
    std::shared_ptr<CallSession> shown = weak.lock();
    QWidget* built = build(parent, shown);
    // A page built after its call has ended is not registered, so its destruction has no effect on
    // a later call.
    if (shown && shown == CallPresenter::session()) {
      state().callPage = built;
      // A page that goes by any other way than the presenter's ends the call.
      QObject::connect(built, &QObject::destroyed, [weak, built] {
        if (std::shared_ptr<CallSession> owner = weak.lock()) onPageDetached(owner, built);
      });
    }
    return built;
  };
  kit::Route* route = nullptr;
  if (fade) {
    route = new CallFadeRoute(page, int(kFadeIn.count()), int(kFadeOut.count()));
  } else {
    route = new kit::PageRoute(page);
  }
  navigator->push(route);
  // The replaced route (the outgoing-call screen) goes beneath the page.
  if (replacing && replacing->isActive()) navigator->removeRoute(replacing);
  return route;
}

// ---- minimise and expand ----

void CallPresenter::minimize() {
  State& s = state();
  std::shared_ptr<CallSession> live = s.session.value();
  // A call that is closed or saying farewell can no longer change its form.
  if (!live || s.minimized.value() || live->closed() || live->inFarewell()) return;
  // A card stays in the overlay in both forms, so only the flag changes and no route is touched.
  if (std::dynamic_pointer_cast<RoomCardStage>(s.card.value())) {
    s.minimized.set(true);
    return;
  }
  QPointer<kit::Route> route = s.callPageRoute;
  if (!route || !route->isActive()) return;
  if (!live->initParams().video) {
    // An output still being switched to counts before the active one, so no hint is set when the
    // speaker is already on its way. An unknown output counts as not the speaker.
    const std::optional<CallAudioDevice>& output = live->pendingOutput() ? live->pendingOutput() : live->activeOutput();
    // Without a tile a video call would go on with nothing on screen, so its page then stays open.
    s.speakerHint = live->canToggleSpeaker() && (!output || output->kind != CallAudioKind::speaker);
  } else if (!_showTile(live)) {
    return;
  }
  s.minimized.set(true);
  s.callPageRoute = nullptr;
  // Cleared before the route is popped: onPageDetached compares the destroyed page with this
  // pointer and would otherwise end a call that is only being minimised.
  s.callPage = nullptr;
  _popRoute(route);
}

void CallPresenter::expand() {
  State& s = state();
  std::shared_ptr<CallSession> live = s.session.value();
  if (!live || live->closed() || live->inFarewell()) return;
  if (std::dynamic_pointer_cast<RoomCardStage>(s.card.value())) {
    s.minimized.set(false);
    return;
  }
  kit::Navigator* nav = _rootNavigator();
  // A call that is not minimised has its page already; without a navigator it stays minimised.
  if (!s.minimized.value() || !nav) return;
  s.minimized.set(false);
  _removeTile();
  s.callPageRoute = _pushPage(nav, live, true, nullptr);
}

bool CallPresenter::_showTile(const std::shared_ptr<CallSession>& session) {
  State& s = state();
  if (s.tileEntry) return true;
  kit::Overlay* overlay = _overlay();
  if (!overlay || !s.views.tileHost) return false;
  // The placement is kept in the state and not in the tile, so a dragged position survives
  // expanding and minimising again, until showRoom starts the next call.
  QWidget* entry = s.views.tileHost(overlay, session, s.tilePlacement);
  if (!entry) return false;
  entry->setObjectName(QStringLiteral("CallTileEntry"));
  overlay->insert(entry);
  s.tileEntry = entry;
  return true;
}

void CallPresenter::_removeTile() { removeEntry(state().tileEntry); }

// ---- routes ----

void CallPresenter::_popRoute(kit::Route* route) {
  if (!route || !route->navigator() || !route->isActive()) return;
  kit::Navigator* nav = route->navigator();
  // Pop acts on the top route and may be refused; a route beneath others, or one that stays after
  // a pop, is removed directly.
  if (nav->current() == route && nav->pop()) return;
  nav->removeRoute(route);
}

void CallPresenter::_removePage() {
  State& s = state();
  QPointer<kit::Route> route = std::exchange(s.callPageRoute, nullptr);
  s.callPage = nullptr;
  if (!route || !route->isActive()) return;
  QPointer<kit::Navigator> nav = route->navigator();
  // Routes above the page are closed first, from the top down. A pop can destroy the page's route
  // or the navigator, so both are checked in each round; if a pop is refused, the page is taken
  // out from beneath.
  while (nav && route && route->isActive() && nav->current() != route) {
    if (!nav->pop()) break;
  }
  _popRoute(route);
}

// ---- the end ----

void CallPresenter::_finish(const std::shared_ptr<CallSession>& session, bool immediate) {
  State& s = state();
  // Read before the flag is cleared below, because the leaving card records it.
  const bool wasMinimized = s.minimized.value();
  _setSession(nullptr);
  s.minimized.set(false);
  _removeTile();
  s.callPageRoute = nullptr;
  s.callPage = nullptr;
  // The invite screen closes with the call.
  QPointer<kit::Route> invite = std::exchange(s.inviteRoute, nullptr);
  _popRoute(invite);
  // Only this session's own card goes; a card for another call, such as an incoming one, stays.
  if (auto room = std::dynamic_pointer_cast<RoomCardStage>(s.card.value()); room && room->session == session) {
    _setCard(nullptr, immediate ? nullptr : std::make_shared<LeavingCard>(LeavingCard{room, wasMinimized, session->inFarewell()}));
  }
  // Signalled after the state is cleared, so a caller that resumes here can start a new call
  // without meeting this one.
  if (std::shared_ptr<DoneSignal> done = std::exchange(s.sessionDone, nullptr); done && !done->done()) done->signal();
  if (immediate) {
    session->dispose();
  } else {
    std::shared_ptr<CallSession> ending = session;
    // The state no longer holds the session, so the timer does, which keeps it alive for a leaving
    // card until it is disposed of.
    _clock().startTimer(kDisposeDelay, [ending] { ending->dispose(); });
  }
}

void CallPresenter::_onSessionClosed(const std::shared_ptr<CallSession>& closed) {
  // A session that was already finished or replaced reports its close too late to matter.
  if (closed != session()) return;
  const bool wasMinimized = minimized();
  _removePage();
  _finish(closed, false);
  const std::optional<CallEndReason>& reason = closed->endReason();
  // An unset reason differs from both values, so it brings up the toast too.
  if (wasMinimized && reason != CallEndReason::user && reason != CallEndReason::declined) _toastEnded(closed);
}

bool CallPresenter::endForPush(const std::optional<QString>& room) {
  std::shared_ptr<CallSession> live = session();
  if (!live) return false;
  // The room number is compared as decimal text; with no room given, whichever call is live ends.
  // False tells the caller that nothing was ended.
  if (room && *room != roomTextOf(live)) return false;
  const bool wasMinimized = minimized();
  _removePage();
  _finish(live, false);
  if (wasMinimized) _toastEnded(live);
  return true;
}

void CallPresenter::_toastEnded(const std::shared_ptr<CallSession>& ended) {
  kit::Overlay* overlay = _overlay();
  if (!overlay) return;
  QString text = textsFor(overlay).callEnded();
  // A call that never connected has no duration to add.
  if (ended->connectedAt()) text += QStringLiteral(" · ") + kit::formatClockDuration(ended->callDuration());
  kit::showAppToastOnOverlay(overlay, text);
}

void CallPresenter::onPageDetached(const std::shared_ptr<CallSession>& detached, QWidget* page) {
  State& s = state();
  // minimize, _removePage and _finish clear callPage first, so a page they take away does not
  // match here.
  if (!detached || detached != s.session.value() || !page || page != s.callPage) return;
  s.callPage = nullptr;
  std::weak_ptr<CallSession> weak = detached;
  // This runs during the page's destruction, so the call is ended from the event loop instead. By
  // then it may have ended or been replaced, hence the second check.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [weak] {
        std::shared_ptr<CallSession> still = weak.lock();
        if (still && still == session()) _finish(still, true);
      },
      Qt::QueuedConnection);
}

void CallPresenter::openInvite() {
  State& s = state();
  std::shared_ptr<CallSession> live = s.session.value();
  kit::Navigator* nav = _rootNavigator();
  if (!live || !nav) return;
  if (s.inviteRoute && s.inviteRoute->isActive()) return;
  if (!s.views.inviteContacts) return;
  const qint64 room = live->controller()->roomNumber();
  auto build = s.views.inviteContacts;
  // Remembered so that a second request does not stack another screen and _finish can close this
  // one with the call.
  s.inviteRoute = nav->push(new kit::PageRoute([build, room](QWidget* parent) { return build(parent, room); }));
}

}  // namespace app
