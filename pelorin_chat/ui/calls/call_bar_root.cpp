/*
 * Decides at each presenter or session change whether the host carries a call bar. These signals
 * all end in refresh(), which either removes the bar or updates the state and makes a bar if there
 * is none. The bar reads that state through a pointer into the feed, so later changes reach it
 * without a rebuild, and the feed must outlive the bar.
 */
#include "ui/calls/call_bar_root.h"

#include "app_core_kit/fire_and_forget.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_session.h"

namespace app::calls {

namespace {

QCoro::Task<> nothingToToggle() { co_return; }

}  // namespace

CallBarState callBarStateOf(const CallSession& session) {
  // An output change under way counts as done: with the speaker pending and the earpiece active,
  // speakerOutput is true.
  const std::optional<CallAudioDevice>& output = session.pendingOutput() ? session.pendingOutput() : session.activeOutput();
  return CallBarState{.joined = session.joined(),
                      .ending = session.ended(),
                      .waitingForAnswer = session.waitingForAnswer(),
                      .duration = session.callDuration(),
                      .microphoneOn = session.microphoneEnabled(),
                      .canToggleSpeaker = session.canToggleSpeaker(),
                      .speakerOutput = output && output->kind == CallAudioKind::speaker};
}

CallBarFeed::CallBarFeed(CallBarHost* host) : QObject(host), _host(host) {
  _listeners[0] = CallPresenter::sessionNotifier().listen([this](const std::shared_ptr<CallSession>& session) {
    // refresh() reads the session that follow() stores, so follow() has to come first.
    follow(session);
    refresh();
  });
  _listeners[1] = CallPresenter::minimizedNotifier().listen([this](const bool&) { refresh(); });
  _listeners[2] = CallPresenter::cardNotifier().listen([this](const CallCardStagePtr&) { refresh(); });
  follow(CallPresenter::session());
  refresh();
}

CallBarFeed::~CallBarFeed() {
  CallPresenter::sessionNotifier().unlisten(_listeners[0]);
  CallPresenter::minimizedNotifier().unlisten(_listeners[1]);
  CallPresenter::cardNotifier().unlisten(_listeners[2]);
}

void CallBarFeed::follow(const std::shared_ptr<CallSession>& session) {
  if (session == _session.lock()) return;
  disconnect(_sessionChanges);
  _session = session;
  if (session) _sessionChanges = connect(session.get(), &CallSession::changed, this, [this] { refresh(); });
}

void CallBarFeed::refresh() {
  const std::shared_ptr<CallSession> session = _session.lock();
  const bool visible = callBarVisible(session != nullptr, session && !session->initParams().video, CallPresenter::minimized(),
                                      CallPresenter::hasCard());
  if (!visible) {
    if (_host->bar()) _host->setBar(nullptr);
    return;
  }
  // callBarVisible() is true only with a session, so there is one to read here. The state is set
  // before a bar is made because CallBar reads it in its constructor.
  _state.set(callBarStateOf(*session));
  if (_host->bar()) return;
  CallBarPorts ports;
  ports.state = &_state;
  ports.onTap = [] { CallPresenter::expand(); };
  // The port holds the session weakly, so a bar on screen doesn't keep the call's session alive.
  std::weak_ptr<CallSession> weak = session;
  ports.toggleSpeaker = [weak]() -> QCoro::Task<> {
    std::shared_ptr<CallSession> live = weak.lock();
    return live ? live->toggleSpeaker() : nothingToToggle();
  };
  ports.takeSpeakerHint = [] { return CallPresenter::takeSpeakerHint(); };
  _host->setBar(new CallBar(std::move(ports)));
}

QWidget* wrapInCallBarHost(QWidget* content, QWidget* parent) {
  auto* host = new CallBarHost(content, parent);
  host->setObjectName(QStringLiteral("CallBarHost"));
  new CallBarFeed(host);
  return host;
}

}  // namespace app::calls
