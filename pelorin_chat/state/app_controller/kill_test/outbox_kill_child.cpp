// Helper of the outbox kill test: the real AppController against the
// devserver over a profile folder (its preference file and message cache
// file), sending a stream of texts, replies, edits and forwards into one chat
// until it is killed, with up to three sends in flight. At start it opens the
// chat (loads its newest page) and then retries every failed own message, as
// the user's retry would, beside the new sends. One line on stdout per event,
// written at once:
//   "row <text>" ..., "rows"          the chat's rows once its newest page is loaded
//   "socket connected|absent"         the realtime socket (own echoes) is on, or did not come up
//   "ready"                           the saved state is loaded, the retries started
//   "request <uid>", "reply <uid>"    a send's request leaves / its reply came
//   "handoff <text>"                  a message is about to be handed to the store
//   "accepted <local id> <text>"      the controller accepted a new message
//   "editing <id> <text>", "edited <id> <text>"   an edit was asked / accepted
//   "drained"                         (with --drain) the retries ended
// Arguments: profile folder, API host, CA file, session id, chat id, round,
// then "--drain" to retry only and end, or "--slow-disk" for a disk whose
// replace steps (the rename, the folder flush) take 4 ms each, so that more of
// the run is spent inside saves.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/clock.h"
#include "app_core_kit/file_replace.h"
#include "app_core_kit/preference_store.h"
#include "auth/auth_repository.h"
#include "bench/bench_support.h"
#include "config/protected_config.h"
#include "data/app_repository/app_repository.h"
#include "domain/realtime/push_subscription_service.h"
#include "domain/realtime/socket_io_service.h"
#include "legacy/registry/user_id_resolver.h"
#include "legacy/registry/vc_app_user_id_lookup.h"
#include "registry_access.h"
#include "server_client_registration.h"
#include "soap/soap_client.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "test/devserver_test_support.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app {
namespace {

void report(const QString& line) {
  const QByteArray bytes = (line + u'\n').toUtf8();
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

class FixedSession : public SessionProvider {
 public:
  explicit FixedSession(QString id) : _id(std::move(id)) {}
  QCoro::Task<QString> retrieveSession(std::optional<QString>) override {
    const QString id = _id;
    co_return id;
  }
  void setCurrentSessionId(std::optional<QString>) override {}

 private:
  QString _id;
};

// The messenger service, reporting when each send's request leaves and when
// its reply is in.
class ReportingApi : public vcapp::SoapVcAppApi {
 public:
  QCoro::Task<vcapp::SendChatMessageResponse> sendChatMessage(QString chatId, QString text, QString uid) override {
    report(QStringLiteral("request ") + uid);
    QCoro::Task<vcapp::SendChatMessageResponse> call = SoapVcAppApi::sendChatMessage(chatId, text, uid);
    vcapp::SendChatMessageResponse reply = co_await std::move(call);
    report(QStringLiteral("reply ") + uid);
    co_return reply;
  }
  QCoro::Task<vcapp::ReplyChatMessageResponse> replyChatMessage(QString chatId, QString messageId, QString text,
                                                                QString uid) override {
    report(QStringLiteral("request ") + uid);
    QCoro::Task<vcapp::ReplyChatMessageResponse> call = SoapVcAppApi::replyChatMessage(chatId, messageId, text, uid);
    vcapp::ReplyChatMessageResponse reply = co_await std::move(call);
    report(QStringLiteral("reply ") + uid);
    co_return reply;
  }
  QCoro::Task<vcapp::ForwardChatMessageResponse> forwardChatMessage(QString chatId, QString messageId,
                                                                    QString targetChatId, std::optional<QString> text,
                                                                    QString uid) override {
    report(QStringLiteral("request ") + uid);
    QCoro::Task<vcapp::ForwardChatMessageResponse> call =
        SoapVcAppApi::forwardChatMessage(chatId, messageId, targetChatId, text, uid);
    vcapp::ForwardChatMessageResponse reply = co_await std::move(call);
    report(QStringLiteral("reply ") + uid);
    co_return reply;
  }
};

// The platform's replace steps, each after a pause.
FileReplaceSteps platformSteps;
int slowMove(const std::string& from, const std::string& to) {
  QThread::msleep(4);
  return platformSteps.move(from, to);
}
int slowFolderFlush(const std::string& folder) {
  QThread::msleep(4);
  return platformSteps.flushFolder(folder);
}

QCoro::Task<QString> codeText(int code) { co_return QStringLiteral("error %1").arg(code); }

QCoro::Task<InstallationInfoModel> installation() {
  co_return InstallationInfoModel{"kill-device", "Microsoft", "Windows", "10.0.1", "1.0",
                                  "1",           "RELEASE",   "pelorin", "+00:00"};
}

std::optional<ChatMessage> messageWithText(AppController& controller, const QString& chatId, const QString& text) {
  for (const ChatMessage& m : controller.chatMessagesInTimeline(chatId)) {
    if (m->text == text) return m;
  }
  return std::nullopt;
}

// The newest own message the server has whose text matches.
std::optional<ChatMessage> newestSent(AppController& controller, const QString& chatId,
                                      bool (*fits)(const ChatMessage&)) {
  const QList<ChatMessage> timeline = controller.chatMessagesInTimeline(chatId);
  for (auto it = timeline.crbegin(); it != timeline.crend(); ++it) {
    if ((*it)->isMe && !it->isLocal() && fits(*it)) return *it;
  }
  return std::nullopt;
}

bool isStreamText(const ChatMessage& m) { return m->text.endsWith(QLatin1String(" text")); }
bool isAnyStreamMessage(const ChatMessage& m) { return m->text.startsWith(u'r'); }

constexpr int kSendsInFlight = 3;

int sending(AppController& controller, const QString& chatId) {
  int n = 0;
  for (const ChatMessage& m : controller.chatMessagesInTimeline(chatId)) {
    n += m->localSendStatus == LocalSendStatus::sending;
  }
  return n;
}

// Runs the event loop until fewer than `limit` messages are sending.
void waitForSendsBelow(AppController& controller, const QString& chatId, int limit) {
  devtest::spinUntil([&] { return sending(controller, chatId) < limit; });
}

void reportRows(AppController& controller, const QString& chatId) {
  for (const ChatMessage& m : controller.chatMessagesInTimeline(chatId)) {
    if (!m->text.isEmpty()) report(QStringLiteral("row ") + m->text);
  }
  report(QStringLiteral("rows"));
}

int run(const QStringList& args) {
  const QString profile = args.at(0);
  const QString chatId = args.at(4);
  const int round = args.at(5).toInt();
  const bool drain = args.contains(QStringLiteral("--drain"));
  if (args.contains(QStringLiteral("--slow-disk"))) {
    platformSteps = fileReplaceSteps();
    fileReplaceSteps() = FileReplaceSteps{platformSteps.flushFile, slowMove, slowFolderFlush};
  }

  ProtectedConfig::initForWindows();
  auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
  settings->apiHost = args.at(1);
  settings->caFile = args.at(2);
  auto clock = std::make_shared<RealClock>();
  registry::put<ServerSettings>(settings);
  registry::put<Clock>(clock);
  registry::put<ServerClientLog>(std::make_shared<devtest::QuietLog>());
  registry::put<SoapClient>(std::make_shared<SoapClient>(*clock, settings->caFile));
  registerSessionCollaborators();
  registry::put<SessionProvider>(std::make_shared<FixedSession>(args.at(3)));

  std::unique_ptr<JsonFilePreferenceStore> prefs =
      JsonFilePreferenceStore::open(QDir(profile).filePath(QStringLiteral("preferences.json")), AtomicFileWriter::shared());
  AppRepository repository(*prefs, nullptr, profile, AtomicFileWriter::shared());
  if (!prefs->value(AppRepository::kDocumentKey)) {
    AppData first;
    first.isLoggedIn = true;
    devtest::await(repository.saveCache(first));
  }
  ReportingApi api;
  PresentActivation auth;
  // The realtime intake as in the program: the start's push subscription gives the socket's endpoint, and
  // the echo of every own message comes back over it.
  PushSubscriptionService push({&api, installation, [] { return qint64(1033); }, [] { return true; }, {}});
  SocketIoService::Deps socketDeps;
  socketDeps.clock = clock.get();
  socketDeps.ssl = sslTrusting(args.at(2));
  SocketIoService socket(socketDeps);
  UserIdResolver resolver(*prefs, std::make_shared<VcAppUserIdLookup>([&api]() -> vcapp::VcAppApi& { return api; }));
  RealtimeChatHandlers::Deps realtimeDeps;
  realtimeDeps.socket = &socket;
  realtimeDeps.clock = clock.get();
  realtimeDeps.cachedPublicId = [&resolver](qint64 id) { return resolver.cachedSync(id); };
  realtimeDeps.resolvePublicId = [&resolver](qint64 id) { return resolver.resolve(id); };
  RealtimeChatHandlers realtime(realtimeDeps);
  AppControllerDeps deps;
  deps.api = &api;
  deps.repository = &repository;
  deps.auth = &auth;
  deps.clock = clock.get();
  deps.preferences = prefs.get();
  deps.push = &push;
  deps.realtime = &realtime;
  deps.errorTextForCode = codeText;
  AppController controller(deps);
  realtime.attach(&controller);
  devtest::await(controller.init());
  devtest::await(controller.accountInfoSynced());
  // The socket is given a few seconds to connect; the run goes on without it otherwise.
  QElapsedTimer connecting;
  connecting.start();
  while (!socket.isConnected() && connecting.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  report(socket.isConnected() ? QStringLiteral("socket connected") : QStringLiteral("socket absent"));
  // The user opens the chat: its newest page meets what was saved.
  devtest::await(controller.loadChatTail(chatId));
  reportRows(controller, chatId);

  // What is still unsent from an earlier run goes out again under its own id, while new messages are sent.
  QList<ChatMessage> failed;
  for (const ChatMessage& m : controller.chatMessagesInTimeline(chatId)) {
    if (m->isMe && m.isLocal() && m->localSendStatus == LocalSendStatus::failed) failed.append(m);
  }
  std::vector<QCoro::Task<bool>> retries;
  for (const ChatMessage& m : failed) retries.push_back(controller.retrySendMessage(chatId, m->id));
  if (drain) {
    for (QCoro::Task<bool>& retry : retries) devtest::await(std::move(retry));
    waitForSendsBelow(controller, chatId, 1);
    repository.flushPendingNow();
    report(QStringLiteral("drained"));
    // What the last sends started (delivered marks, message infos) ends before
    // the run does: a request still on its way at the exit is never answered.
    devtest::settleRequests(registry::get<SoapClient>());
    return 0;
  }
  report(QStringLiteral("ready"));

  for (int k = 0;; ++k) {
    const QString base = QStringLiteral("r%1 m%2").arg(round).arg(k);
    const std::optional<ChatMessage> source = newestSent(controller, chatId, isAnyStreamMessage);
    const std::optional<ChatMessage> editable = newestSent(controller, chatId, isStreamText);
    QString text;
    switch (k % 5) {
      case 2:
        if (source) {
          text = base + QStringLiteral(" reply");
          report(QStringLiteral("handoff ") + text);
          devtest::await(controller.sendMessage(chatId, text, (*source)->id));
        }
        break;
      case 3:
        if (editable) {
          const QString edited = (*editable)->text + QStringLiteral(" edited");
          report(QStringLiteral("editing %1 %2").arg((*editable)->id, edited));
          if (!devtest::await(controller.updateMessage(chatId, (*editable)->id, edited))) {
            report(QStringLiteral("edited %1 %2").arg((*editable)->id, edited));
          }
          continue;
        }
        break;
      case 4:
        if (source) {
          text = base + QStringLiteral(" forward");
          report(QStringLiteral("handoff ") + text);
          devtest::await(controller.forwardChatMessage(chatId, *source, (*source)->id, chatId, text));
        }
        break;
      default:
        break;
    }
    if (text.isEmpty()) {
      text = base + QStringLiteral(" text");
      report(QStringLiteral("handoff ") + text);
      devtest::await(controller.sendMessage(chatId, text));
    }
    // The reply may already have been swapped in: the server copy keeps the
    // local id as its client token.
    if (const auto m = messageWithText(controller, chatId, text)) {
      report(QStringLiteral("accepted %1 %2").arg(m->isLocal() ? (*m)->id : (*m)->clientToken.value_or((*m)->id), text));
    }
    waitForSendsBelow(controller, chatId, kSendsInFlight);
  }
}

}  // namespace
}  // namespace app

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() < 6) return 2;
  return app::run(args);
}
