// A headless call peer: one demo account of a devserver, signed in as the
// messenger's clients sign in, listening on its push hub for invitations and
// calling through the application's own call stack and call session, with
// the engine's test camera and microphone. It reads commands on standard
// input (and takes the first one on its command line) and prints one line
// per state change on standard output; the library's traces go to standard
// error. See usage() for the commands and the lines.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_store.h"
#include "domain/eventing/event_bus.h"
#include "domain/push/notification_service_impl.h"
#include "domain/push/signalr_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "registry_access.h"
#include "server_settings.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_end_sound_service.h"
#include "services/calls/done_signal.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "soap/soap_client.h"
#include "test/devserver_test_support.h"
#include "testing/in_memory_preference_store.h"
#include "ui/use_cases/call_records.h"
#include "ui/use_cases/call_stack.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_session.h"
#include "utils/registry/legacy_service_locator.h"
#include "vc_app_dev_sessions.h"

namespace {

using namespace app;
using L = LegacyServiceLocator;
using B = VideoRoomBookkeeping;

// The output lines listed here are what a driving program reads, so a change to the form of a
// say() line belongs here too.
const char* usage() {
  return "usage: call_peer --as alice|bob|carol [--port N] [--scope NAME] [--auto-answer] [COMMAND...]\n"
         "\n"
         "A demo account of the devserver on localhost:N (default: the port in $PELORIN_DEVSERVER_PORT_FILE),\n"
         "trusting the CA in $PELORIN_CA_FILE, in its default world or the world of scope NAME, with the\n"
         "engine's test camera and microphone (sound through PulseAudio, $PULSE_SERVER).\n"
         "Commands, on the command line (the first) or one a line on standard input:\n"
         "  call USER [--audio]   creates a room inviting USER (a user id: alice, bob, carol) and waits in it\n"
         "  answer                answers the invitation shown last\n"
         "  host-room             creates a room of its own, prints its invitation link and waits in it\n"
         "  hangup                ends the live call (cancels it while the callee has not answered)\n"
         "  quit                  hangs up and exits (so does the end of standard input)\n"
         "  --auto-answer         (option) answers every invitation at once\n"
         "\n"
         "Lines on standard output, one per state change (ROOM is the room id):\n"
         "  ready USER                       signed in, listening for invitations\n"
         "  incoming ROOM NAME audio|video   an invitation from NAME (spaces as \"_\")\n"
         "  calling ROOM USER audio|video    the room was made and USER invited\n"
         "  room ROOM LINK                   the hosted room and its invitation link (one holder may join)\n"
         "  joined ROOM                      in the room on the gateway\n"
         "  connected ROOM                   the first remote participant's media arrived\n"
         "  ended ROOM REASON                the call ends: user, remote, declined or timeout\n"
         "  end-tone ROOM playing SOUND      the end tone started to play (\"end_03\"; none: end-tone ROOM off)\n"
         "  end-tone ROOM done               the end tone finished (or was given up)\n"
         "  audio-released ROOM              the call audio was released\n"
         "  closed ROOM                      the call session closed\n"
         "  error TEXT                       a command failed\n";
}

// Flushes after each line: standard output to a pipe is block-buffered, and a reader waiting for a
// state change would otherwise not see it in time.
void say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// An empty port means that start() reads it from the port file. The command holds the words of the
// first command, already split.
struct Options {
  QString userId;
  vcapp::test::Account account;
  QString port;
  QString scope;
  bool autoAnswer = false;
  QStringList command;
};

// Words that are not options collect into the command, so "--as alice call bob --audio" gives the
// user alice and the command "call bob --audio". An option that needs a value but comes last also
// ends up in the command. Help and an unknown account both give nullopt, on which main prints the
// usage text.
std::optional<Options> parse(const QStringList& args) {
  Options o;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--as") && i + 1 < args.size()) {
      o.userId = args[++i];
    } else if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
      o.port = args[++i];
    } else if (args[i] == QLatin1String("--scope") && i + 1 < args.size()) {
      o.scope = args[++i];
    } else if (args[i] == QLatin1String("--auto-answer")) {
      o.autoAnswer = true;
    } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
      return std::nullopt;
    } else {
      o.command << args[i];
    }
  }
  const std::optional<vcapp::test::Account> account = vcapp::test::demoAccount(o.userId);
  if (!account) return std::nullopt;
  o.account = *account;
  return o;
}

// A finished task for callbacks that must return one but have nothing to wait for.
QCoro::Task<> nothing() { co_return; }

// The call audio released, then said once per call.
QCoro::Task<> releaseAndSay(QString roomId, std::shared_ptr<DoneSignal> released, QString room) {
  // The arguments are taken by value because this coroutine can outlive the call that started it.
  // A release that throws skips both the line and the signal.
  QCoro::Task<> releasing = releaseCallAudio(roomId);
  co_await std::move(releasing);
  // Tested after the wait, since two releases may overlap. Nothing suspends between this test and
  // signal(), so the first to resume prints the line and later ones leave quietly.
  if (released->done()) co_return;
  say(QStringLiteral("audio-released ") + room);
  released->signal();
}

// One account with at most one current session. start() signs in, builds the call stack and
// connects the push hub. Invitations come from the hub through _dispatcher and the stack to
// showIncoming(). A join by either side leads to showRoom(), which creates the session and waits
// until closeSession() ends it. In between, observe() turns the session's changes into output
// lines. Work is done in coroutines on the event loop, so the state needs no locks but can change
// across any co_await.
class CallPeer : public QObject {
 public:
  explicit CallPeer(Options options) : _options(std::move(options)) {}
  // What the registry holds goes first, while the application and the peer's members live.
  ~CallPeer() override {
    // _signalR goes before _dispatcher because its callback hands out a pointer to the dispatcher.
    _session.reset();
    _signalR.reset();
    _dispatcher.reset();
    // The registry shares ownership of the call stack (see makeStack), so it must let go before
    // the members the stack points to are destroyed.
    L::reset();
  }

  // The order matters: the registry is filled first, then come sign-in, the call stack, the
  // dispatcher that points into the stack, and the push hub that feeds the dispatcher. A failure
  // at any step throws, and startPeer() ends the program.
  QCoro::Task<> start() {
    QString port = _options.port;
    if (port.isEmpty()) {
      QFile portFile(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
      if (!portFile.open(QIODevice::ReadOnly)) throw std::runtime_error("no --port and no devserver port file ($PELORIN_DEVSERVER_PORT_FILE)");
      // Trimmed, so that a line break at the end of the file does not get into the host name.
      port = QString::fromUtf8(portFile.readAll()).trimmed();
    }
    auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
    settings->apiHost = QStringLiteral("localhost:") + port;
    // With port 8080 and scope demo the host becomes "localhost:8080/__scope/demo".
    if (!_options.scope.isEmpty()) settings->apiHost += QStringLiteral("/__scope/") + _options.scope;
    settings->caFile = qEnvironmentVariable("PELORIN_CA_FILE");
    registry::put<ServerSettings>(settings);
    // The clock, engine and preferences registered here are the same objects that makeStack()
    // passes directly, so code that uses either way shares one state.
    registry::put<Clock>(_clock);
    registry::put<ServerClientLog>(std::make_shared<devtest::QuietLog>());
    registry::put<SoapClient>(std::make_shared<SoapClient>(*_clock, settings->caFile));
    registry::put<SessionProvider>(_sessions);
    registry::put<PreferenceStore>(_preferences);
    registry::put<webrtc::Engine>(_engine);

    QList<gst::CameraTestSource> cameras{gst::CameraTestSource{.name = QStringLiteral("Peer camera"), .size = QSize(640, 360)}};
    // The test devices are in place before the call stack exists, so no call can begin ahead of
    // them.
    gst::setCameraTestSources(cameras);
    gst::setAudioTestSource(gst::AudioTestSource{.levelDb = -20});

    // The account is set first, because the retrieval below names none.
    _sessions->current = _options.account;
    QCoro::Task<QString> signingIn = _sessions->retrieveSession(std::nullopt);
    _sessionId = co_await std::move(signingIn);
    QCoro::Task<QString> loading = CallEndSoundService::instance().load();
    co_await std::move(loading);
    makeStack();
    watchEndTone();

    auto subscribing = _api.subscribeWithMeta(QStringLiteral("push-") + _options.userId, 1033, {});
    const auto subscribed = co_await std::move(subscribing);
    // The settings list, its first entry and that entry's value can each be absent, and each is
    // tested before it is dereferenced.
    if (!subscribed.settings || subscribed.settings->isEmpty() || !subscribed.settings->first().value) {
      throw std::runtime_error("SubscribeWithMeta gave no hub");
    }
    // Parsing with exceptions off turns malformed JSON into a discarded value. That is not an
    // object, so it ends in the same error as a missing Url.
    const auto hub = nlohmann::json::parse(subscribed.settings->first().value->toStdString(), nullptr, false);
    if (!hub.is_object() || !hub.contains("Url")) throw std::runtime_error("SubscribeWithMeta gave no hub address");
    NotificationServiceImpl::Deps nd;
    nd.clock = _clock.get();
    const QString me = _options.userId;
    nd.accountId = [me] { return std::optional<QString>(me); };
    // The incoming id is trimmed and lowercased first, so " Alice " matches the user alice.
    nd.isMe = [me](const QString& id) { return id.trimmed().toLower() == me; };
    // Borrowed from _stack, which is why makeStack() has to run before this.
    nd.calls = &_stack->pushHandling();
    _dispatcher = std::make_unique<NotificationServiceImpl>(nd);
    SignalRService::Deps sd;
    sd.clock = _clock.get();
    sd.ssl = QSslConfiguration::defaultConfiguration();
    // Adds the devserver's CA to the default certificates instead of replacing them.
    sd.ssl.addCaCertificates(QSslCertificate::fromPath(settings->caFile));
    // Looked up at each use, so after the dispatcher is reset the hub gets null and not a stale
    // pointer.
    sd.notificationService = [this] { return _dispatcher.get(); };
    _signalR = std::make_unique<SignalRService>(sd);
    QCoro::Task<> connecting = _signalR->connect(QString::fromStdString(hub["Url"].get<std::string>()));
    co_await std::move(connecting);
    if (!_signalR->isConnected()) throw std::runtime_error("the push hub did not connect");
    say(QStringLiteral("ready ") + _options.userId);
    // Set after the line is printed, so no command's output can come before "ready".
    _ready = true;
    // The command-line command runs ahead of those that arrived on standard input during the
    // start.
    if (!_options.command.isEmpty()) run(_options.command);
    // The queue is emptied before the loop. With _ready set, run() carries the commands out and
    // does not queue them again.
    for (const QStringList& words : std::exchange(_waitingCommands, {})) run(words);
  }

  // Runs a command; one that comes before the peer is ready waits for it.
  void run(const QStringList& words) {
    // Input can arrive while start() is suspended. Every command waits, quit included, so an early
    // end of input exits only once the peer is ready or the start has failed.
    if (!_ready) {
      _waitingCommands << words;
      return;
    }
    // value(0) of an empty list is an empty string, so a blank line matches no verb and prints no
    // error.
    const QString verb = words.value(0);
    if (verb == QLatin1String("call") && words.size() >= 2) {
      // report() starts the command without waiting for it. A call can therefore stay open while
      // later lines, such as hangup, are still read and run.
      report(call(words[1], words.contains(QStringLiteral("--audio"))));
    } else if (verb == QLatin1String("answer")) {
      answer();
    } else if (verb == QLatin1String("host-room")) {
      report(hostRoom());
    } else if (verb == QLatin1String("hangup")) {
      report(hangup());
    } else if (verb == QLatin1String("quit")) {
      report(quit());
    } else if (!verb.isEmpty()) {
      say(QStringLiteral("error unknown command: ") + words.join(QLatin1Char(' ')));
    }
  }

  // Ends things from the inside out: the call, its closing, the audio release, the push
  // connection, and last the event loop.
  QCoro::Task<> quit() {
    QCoro::Task<> hangingUp = hangup();
    co_await std::move(hangingUp);
    // Hanging up need not have closed the session yet, so this waits for closeSession(). Without a
    // session it returns at once.
    QCoro::Task<> waiting = untilClosed();
    co_await std::move(waiting);
    // The ending's last steps (ExitRoom, the release) finish before the exit, 5 s at most.
    for (int i = 0; i < 50 && _released && !_released->done(); ++i) co_await _clock->sleep(std::chrono::milliseconds(100));
    if (_signalR) {
      QCoro::Task<> disconnecting = _signalR->disconnect();
      co_await std::move(disconnecting);
    }
    QCoreApplication::quit();
  }

 private:
  // A command's failure as a line.
  void report(QCoro::Task<> task) { fireAndForget(reported(std::move(task)), QStringLiteral("call_peer")); }
  // Takes the task by value, so the coroutine owns it until it finishes. A failed command prints a
  // line and leaves the peer running, whereas a failed start ends the program.
  static QCoro::Task<> reported(QCoro::Task<> task) {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    } catch (...) {
      say(QStringLiteral("error ") + describeException(std::current_exception()));
    }
  }

  // Supplies by callback what the application's windows would do: there is no one to ask, so
  // consent is granted, and what would be shown becomes an output line or a session.
  void makeStack() {
    CallStack::Deps d;
    d.api = &_api;
    d.clock = _clock.get();
    d.engine = [this]() -> webrtc::Engine& { return *_engine; };
    d.preferences = _preferences.get();
    d.events = &_events;
    const QString me = _options.userId;
    d.accountId = [me] { return std::optional<QString>(me); };
    // Reads _sessionId at each call instead of copying it, so the stack sees the current value.
    d.sessionId = [this] { return std::optional<QString>(_sessionId); };
    d.consent = [](const QString&) { return VideoRoomServiceImpl::Consent::granted; };
    d.apiReady = [] { return true; };
    // A release through the stack prints nothing. The "audio-released" line comes only from the
    // session's platform, set up in showRoom().
    d.releaseCallAudio = [](std::optional<QString> room) { return releaseCallAudio(std::move(room)); };
    d.join.prepareCallAudio = [](bool audioOnly, bool incoming) { return prepareCallAudio(audioOnly, incoming); };
    d.join.navigatorContext = [this] { return &_context; };
    d.showIncoming = [this](QWidget*, bool audioOnly, QString, QString name, QString room) {
      return showIncoming(audioOnly, std::move(name), std::move(room));
    };
    // Prints the error and returns a finished task, so the join flow goes on as if a message had
    // been dismissed.
    d.join.showJoinError = [](QWidget*, QString method, QString message) {
      say(QStringLiteral("error ") + method + QStringLiteral(": ") + message);
      return nothing();
    };
    d.join.showRoom = [this](QWidget*, VideoRoomSetup& setup, VideoRoomInitParams params, bool,
                             std::shared_ptr<CallRingback> ringback) {
      return showRoom(setup, std::move(params), std::move(ringback));
    };
    // A push that ends the call ends the session as the presenter does: at once, without farewell.
    d.endCallForPush = [this](const std::optional<QString>& room) {
      // Room ids are compared as decimal text. A push for room 17 leaves a session in room 18
      // alone and returns false; a push without a room matches whichever session is live.
      if (!_session || _session->closed() || (room && *room != QString::number(_session->controller()->roomNumber()))) return false;
      closeSession();
      return true;
    };
    _stack = std::make_shared<CallStack>(std::move(d));
    // The session's standard platform reaches the room operations through the registry.
    L::registerSingleton<VideoRoomServiceImpl>(std::shared_ptr<VideoRoomServiceImpl>(_stack, &_stack->service()));
    // This form of shared_ptr points at a part of the stack but shares ownership of the whole, so
    // the registry's entries keep the stack alive until L::reset().
    L::registerSingleton<VideoRoomRepositoryImpl>(std::shared_ptr<VideoRoomRepositoryImpl>(_stack, &_stack->repository()));
  }

  // The end tone's lines come from its log lines (what it plays, or that it is off), which
  // reach the log's store in batches.
  void watchEndTone() { connect(&appLogger().store(), &LogStore::changed, this, [this] { scanEndToneLines(); }); }

  void scanEndToneLines() {
    // Until observe() sets _toneRoom, entries are left unread and _logSeen stays put, so a tone
    // logged before the end was noticed is still found. Once the line is out, the scan stops for
    // this call.
    if (_toneRoom.isEmpty() || _said.tone) return;
    const QList<LogEntry> entries = appLogger().store().entries();
    for (const LogEntry& entry : entries) {
      // Each change of the store hands over the full list again; the time mark skips what an
      // earlier scan has seen.
      if (entry.localMicros <= _logSeen) continue;
      _logSeen = entry.localMicros;
      const QString& message = entry.message;
      // A failed attempt begins with the same words, so it is excluded by name and the scan goes
      // on to later entries.
      if (message.startsWith(QLatin1String("call end signal: play ")) && !message.startsWith(QLatin1String("call end signal: play failed"))) {
        _said.tone = true;
        // Counting from 0, the fourth word is the file after "call end signal: play". For a file
        // "/sounds/end_03.wav" the base name is "end_03".
        say(QStringLiteral("end-tone %1 playing %2").arg(_toneRoom, QFileInfo(message.section(QLatin1Char(' '), 4, 4)).completeBaseName()));
        return;
      }
      if (message == QLatin1String("call end signal: off in settings")) {
        _said.tone = true;
        say(QStringLiteral("end-tone %1 off").arg(_toneRoom));
        return;
      }
    }
  }

  static QString roomOf(const std::shared_ptr<CallSession>& session) { return QString::number(session->controller()->roomNumber()); }

  QCoro::Task<> showIncoming(bool audioOnly, QString name, QString room) {
    // Keeps every field a single word: "Bob Smith" becomes "Bob_Smith", and a missing name is
    // printed as "?".
    say(QStringLiteral("incoming %1 %2 %3").arg(room, name.isEmpty() ? QStringLiteral("?") : QString(name).replace(QLatin1Char(' '), QLatin1Char('_')),
                                                audioOnly ? QStringLiteral("audio") : QStringLiteral("video")));
    // Stored before any automatic answer, because answer() takes the invitation from here. A newer
    // invitation replaces an unanswered one.
    _incoming = {room, audioOnly};
    if (_options.autoAnswer) answer();
    co_return;
  }

  void answer() {
    if (!_incoming) {
      say(QStringLiteral("error no invitation to answer"));
      return;
    }
    // Taking the invitation out before joining means that a second "answer" reports an error and
    // does not join the same room twice.
    const auto [room, audioOnly] = *std::exchange(_incoming, std::nullopt);
    VideoRoomInitParams params;
    params.video = !audioOnly;
    report(_stack->answerToVideoCall(false, room.toLongLong(), &_context, params));
  }

  // The arguments are copied into the coroutine, since the command's words may be gone when it
  // resumes.
  QCoro::Task<> call(QString user, bool audioOnly) {
    QCoro::Task<std::optional<QString>> creating = B::createRoomForTargets(audioOnly, {user});
    const std::optional<QString> created = co_await std::move(creating);
    // Reaches the output as an "error" line through reported().
    if (!created) throw std::runtime_error("no room created");
    // Printed before the join, so the reader knows the room id while the callee has yet to answer.
    say(QStringLiteral("calling %1 %2 %3").arg(*created, user, audioOnly ? QStringLiteral("audio") : QStringLiteral("video")));
    B::AnswerOptions options;
    options.context = &_context;
    options.initParams = VideoRoomInitParams{!audioOnly, true, user, QString(), std::nullopt};
    QCoro::Task<> joining = B::answerToVideoCall(true, created->toLongLong(), options);
    co_await std::move(joining);
  }

  // Unlike call(), this invites nobody; others get in by the printed link.
  QCoro::Task<> hostRoom() {
    auto creating = _api.createRoom();
    const auto created = co_await std::move(creating);
    if (!created.roomId) throw std::runtime_error("CreateRoom gave no room");
    const QString room = *created.roomId;
    // An invitation link: the room's plain link lets only its members in.
    auto linking = _api.getLinkToRoomWithInvite(room, QStringLiteral("application"), QString(), QStringLiteral("guest"));
    const auto link = co_await std::move(linking);
    // Without a link the field is "-", which keeps the line's shape, and the peer enters the room
    // all the same.
    say(QStringLiteral("room %1 %2").arg(room, link.link.value_or(QStringLiteral("-"))));
    B::AnswerOptions options;
    options.context = &_context;
    QCoro::Task<> joining = B::answerToVideoCall(true, room.toLongLong(), options);
    co_await std::move(joining);
  }

  QCoro::Task<> hangup() {
    // With no live call this does nothing and prints nothing, so quit() can call it in any state.
    if (!_session || _session->closed()) co_return;
    // A reference of its own: closeSession() may clear _session while the steps below are
    // suspended.
    std::shared_ptr<CallSession> live = _session;
    // An unanswered call is cancelled instead of hung up, as the other side has not joined yet.
    if (live->waitingForAnswer()) {
      QCoro::Task<> cancelling = live->cancelWaiting();
      co_await std::move(cancelling);
    } else {
      QCoro::Task<> hangingUp = live->hangup();
      co_await std::move(hangingUp);
    }
  }

  QCoro::Task<> untilClosed() {
    // The signal exists only from showRoom() to closeSession(), so null means that there is
    // nothing to wait for.
    if (!_sessionDone) co_return;
    DoneSignal::Awaiter closed{_sessionDone};
    co_await closed;
  }

  // The room page's part: the session over the joined controller, until it closes.
  QCoro::Task<> showRoom(VideoRoomSetup& setup, VideoRoomInitParams params, std::shared_ptr<CallRingback> ringback) {
    // Only a setup that is also a controller provider carries a joined controller. Any other gives
    // null, and the function returns without a session or a line.
    auto* provider = dynamic_cast<VideoRoomControllerProvider*>(&setup);
    std::shared_ptr<IVideoRoomController> controller = provider ? provider->controller() : nullptr;
    if (!controller) co_return;
    CallSessionPlatform platform = CallSessionPlatform::standard();
    platform.navigatorContext = [this] { return &_context; };
    const QString room = QString::number(controller->roomNumber());
    // One signal per call, shared by _released and the release callback. A late release of an
    // earlier call thus prints its own room and cannot mark the current call as released.
    auto released = std::make_shared<DoneSignal>();
    _released = released;
    platform.releaseCallAudio = [released, room](QString roomId) { return releaseAndSay(std::move(roomId), released, room); };
    auto session = std::make_shared<CallSession>(controller, params, std::move(ringback), std::move(platform));
    // Stored before start(), because observe(), hangup() and the push callback all work on
    // _session.
    _session = session;
    _sessionDone = std::make_shared<DoneSignal>();
    // The flags and the tone's room belong to one call; left over from the last one, they would
    // suppress this call's lines.
    _said = {};
    _toneRoom.clear();
    const QList<LogEntry> logged = appLogger().store().entries();
    // Starts at the newest entry in the log, so the end tone of an earlier call is not taken for
    // this one's.
    _logSeen = logged.isEmpty() ? 0 : logged.last().localMicros;
    // A session that closes by itself goes through the same closing steps as one that a push ends.
    session->onClosed = [this] { closeSession(); };
    connect(session.get(), &CallSession::changed, this, [this] { observe(); });
    say(QStringLiteral("joined ") + room);
    QCoro::Task<> starting = session->start(_l10n);
    co_await std::move(starting);
    // Picks up a state reached during the start. If the session has closed by now, observe() finds
    // none and returns.
    observe();
    // Keeps the join flow waiting for as long as the call is open, as a room page on screen would.
    QCoro::Task<> waiting = untilClosed();
    co_await std::move(waiting);
  }

  // Prints what changed since the last look.
  void observe() {
    // The changed signal may come any number of times. A flag in _said for each state lets its
    // line through once, and when one look finds both, "connected" is printed before "ended".
    if (!_session) return;
    const QString room = roomOf(_session);
    if (_session->connectedAt() && !_said.connected) {
      _said.connected = true;
      say(QStringLiteral("connected ") + room);
    }
    if (_session->endReason() && !_said.ended) {
      _said.ended = true;
      say(QStringLiteral("ended %1 %2").arg(room, callEndReasonName(*_session->endReason())));
    }
    if (_session->endSignal() && !_said.toneWatched) {
      // Also keeps a second toneDone() from being started for the same signal.
      _said.toneWatched = true;
      // Setting the room is what lets scanEndToneLines() begin. It is called right away because
      // the tone's entry may already be in the store, with no further change to announce it.
      _toneRoom = room;
      scanEndToneLines();
      fireAndForget(toneDone(_session->endSignal(), room), QStringLiteral("call_peer/endTone"));
    }
  }

  // Uses nothing of the peer and holds the signal and room itself, so it can finish after the
  // session is closed or another call has begun.
  static QCoro::Task<> toneDone(std::shared_ptr<DoneSignal> signal, QString room) {
    DoneSignal::Awaiter ended{signal};
    co_await ended;
    say(QStringLiteral("end-tone %1 done").arg(room));
  }

  void closeSession() {
    std::shared_ptr<CallSession> closing = _session;
    // The session itself and a push can both ask for the close; whichever comes second finds no
    // session, so "closed" is printed once.
    if (!closing) return;
    // A last look while _session is still set, so a pending "ended" line comes out before
    // "closed".
    observe();
    say(QStringLiteral("closed ") + roomOf(closing));
    _session.reset();
    // Disposed a little later, as the presenter does (the ending's steps run on).
    _clock->startTimer(CallPresenter::kDisposeDelay, [closing] { closing->dispose(); });
    // Cleared before signalling, so code that resumes on the signal already finds neither a
    // session nor something to wait for.
    if (std::shared_ptr<DoneSignal> done = std::exchange(_sessionDone, nullptr)) done->signal();
  }

  Options _options;
  // Members are initialised in the order of declaration: _sessions below takes _api, which
  // therefore has to stay above it.
  std::shared_ptr<RealClock> _clock = std::make_shared<RealClock>();
  vcapp::SoapVcAppApi _api;
  std::shared_ptr<vcapp::test::DevSessions> _sessions = std::make_shared<vcapp::test::DevSessions>(_api);
  std::shared_ptr<testing_support::InMemoryPreferenceStore> _preferences = std::make_shared<testing_support::InMemoryPreferenceStore>();
  std::shared_ptr<webrtc::Engine> _engine{webrtc::makeGstEngine()};
  EventBus _events{std::make_shared<EventStorageStub>()};
  const AppLocalizations _l10n = lookupAppLocalizations(AppLocale::fromName(u"en"));
  QString _sessionId;
  bool _ready = false;
  // Commands received before the peer was ready, in order of arrival.
  QList<QStringList> _waitingCommands;
  std::shared_ptr<CallStack> _stack;
  std::unique_ptr<NotificationServiceImpl> _dispatcher;
  std::unique_ptr<SignalRService> _signalR;
  // The call's context for the join flow; never shown.
  QWidget _context;
  // The room id and whether the invitation is audio only; empty when no invitation is waiting for
  // an answer.
  std::optional<std::pair<QString, bool>> _incoming;
  std::shared_ptr<CallSession> _session;
  // Signalled when the current session closes, and null while there is none.
  std::shared_ptr<DoneSignal> _sessionDone;
  // Signalled when the last session's call audio was released (its ending's last server step is before it).
  std::shared_ptr<DoneSignal> _released;
  // The room whose end tone is being looked for; empty until observe() sees the session's end
  // signal.
  QString _toneRoom;
  // The time of the last log entry looked at, in microseconds.
  qint64 _logSeen = 0;
  // Which lines the current call has already printed; showRoom() resets it.
  struct Said {
    bool connected = false, ended = false, toneWatched = false, tone = false;
  } _said;
};

// The reference stays valid because main's peer outlives the event loop this runs on.
QCoro::Task<> startPeer(CallPeer& peer) {
  try {
    QCoro::Task<> starting = peer.start();
    co_await std::move(starting);
  } catch (const std::exception& e) {
    say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    // Makes application.exec() return 1, which becomes the program's exit status.
    QCoreApplication::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is constructed, as that is when Qt picks its platform. A value from
  // the caller's environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::optional<Options> options = parse(QCoreApplication::arguments());
  if (!options) {
    std::fputs(usage(), QCoreApplication::arguments().contains(QStringLiteral("--help")) ? stdout : stderr);
    // Asking for help is a success and prints to standard output; wrong arguments print to
    // standard error and exit with 2.
    return QCoreApplication::arguments().contains(QStringLiteral("--help")) ? 0 : 2;
  }
  // Declared after the application, so the peer is destroyed while the application still exists.
  CallPeer peer(*options);
  // Commands one a line on standard input; its end quits.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  // Bytes received after the last line break. The handler holds it by reference, which is valid
  // because exec() runs within this scope.
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, &peer, [&] {
    char buffer[1024];
    // One read per activation, so it does not block; the notifier fires again while more input
    // waits.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is the end of input and a negative result an error, and both quit. A closed input stays
    // readable, so without disabling the notifier this would run over and over.
    if (got <= 0) {
      input.setEnabled(false);
      peer.run({QStringLiteral("quit")});
      return;
    }
    pending.append(buffer, got);
    // One read may bring several lines or part of one: "call b" followed by "ob" and a line break
    // runs as a single "call bob".
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      // Decoded only once the line is complete, so a UTF-8 character split between two reads stays
      // whole.
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      peer.run(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
  });
  // Started from the event loop, so that a failure can end it.
  QTimer::singleShot(0, &peer, [&peer] { fireAndForget(startPeer(peer), QStringLiteral("call_peer/start")); });
  return application.exec();
}
