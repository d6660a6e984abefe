/*
 * Runs a real AppController against scripted collaborators, so that a test decides what the
 * server, key store, realtime link and push service answer and then reads back what they were
 * asked. The fixture's constructor points the dependencies at its own members, start() builds the
 * controller over the saved document, and helpers such as loadChats() and seed() script an answer,
 * run the matching controller call and let the follow-up work finish. Tests call start() before
 * any helper that uses the controller. On teardown the controller goes first, while the fakes it
 * refers to are still alive.
 */
#pragma once
// The controller over in-memory pieces: the VcAppApi fake with the chat and
// account operations scripted per test, a fake activation, realtime and push,
// an in-memory preference and secret store, a message cache file in a
// temporary folder and the FakeClock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include "app_core_kit/atomic_file_writer.h"
#include "auth/auth_repository.h"
#include "chat_store_fake_api.h"
#include "data/app_repository/app_repository.h"
#include "state/app_controller/app_controller.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/keychain_locked_error.h"
#include "utils/storage/test/foundation_fixture.h"

namespace app::test {

using vcapp::test::FakeOperation;
using testing_support::runTask;

// The fake with the operations the controller calls.
class ControllerFakeApi : public ChatStoreFakeApi {
 public:
// Declares a public member named after the operation, through which a test sets `answer` and reads
// `calls`. The expansion does not use the method name. __VA_OPT__ drops the comma for operations
// without arguments.
#define FAKE_OP(Op, method, ...)                                                      \
  FakeOperation<vcapp::Op##Response __VA_OPT__(, ) __VA_ARGS__> Op;
  // The argument types listed here become the tuple recorded for each call, so they must match, in
  // order, what FAKE_METHOD forwards below. Operations a test scripts that are not in this list,
  // such as GetChatMessagesInfo, come from the base fake.
  FAKE_OP(GetChatList, getChatList)
  FAKE_OP(GetChatItem, getChatItem, QString)
  FAKE_OP(GetOrAddChat, getOrAddChat, QString)
  FAKE_OP(SendChatMessage, sendChatMessage, QString, QString, QString)
  FAKE_OP(ReplyChatMessage, replyChatMessage, QString, QString, QString, QString)
  FAKE_OP(SetChatMessagesState, setChatMessagesState, QStringList, ChatMessageState)
  FAKE_OP(GetLastChatMessages, getLastChatMessages, QString)
  FAKE_OP(GetChatMessagesAfterDate, getChatMessagesAfterDate, QString, ApiDateTime)
  FAKE_OP(GetChatMessagesBeforeDate, getChatMessagesBeforeDate, QString, ApiDateTime)
  FAKE_OP(GetChatMessage, getChatMessage, QString, QString)
  FAKE_OP(GetChatUnreadMessages, getChatUnreadMessages, QString)
  FAKE_OP(GetAccountInfo, getAccountInfo)
  FAKE_OP(SetAccountName, setAccountName, QString)
  FAKE_OP(SetAccountAvatar, setAccountAvatar, qint64)
  FAKE_OP(DeleteAccountAvatar, deleteAccountAvatar)
  FAKE_OP(SetAccountPassword, setAccountPassword, std::optional<QString>, QString)
  FAKE_OP(ResetAccountPassword, resetAccountPassword, QString, QString)
  FAKE_OP(CheckAccountPasswordReset, checkAccountPasswordReset, std::optional<QString>)
  FAKE_OP(GetContact, getContact, QString)
  FAKE_OP(DeleteContact, deleteContact, QString)
  FAKE_OP(RenameContact, renameContact, QString, QString)
  FAKE_OP(StarContact, starContact, QString)
  FAKE_OP(UnstarContact, unstarContact, QString)
  FAKE_OP(ReorderStarredContacts, reorderStarredContacts, QList<vcapp::ContactPosition>)
#undef FAKE_OP

#define FAKE_METHOD(Op, method, params, ...) \
  QCoro::Task<vcapp::Op##Response> method params override { return Op.call(#Op __VA_OPT__(, ) __VA_ARGS__); }
  FAKE_METHOD(GetChatList, getChatList, ())
  FAKE_METHOD(GetChatItem, getChatItem, (QString chatId), chatId)
  FAKE_METHOD(GetOrAddChat, getOrAddChat, (QString userId), userId)
  FAKE_METHOD(SendChatMessage, sendChatMessage, (QString chatId, QString text, QString uid), chatId, text, uid)
  FAKE_METHOD(ReplyChatMessage, replyChatMessage, (QString chatId, QString messageId, QString text, QString uid),
              chatId, messageId, text, uid)
  FAKE_METHOD(SetChatMessagesState, setChatMessagesState, (QStringList ids, ChatMessageState state), ids, state)
  FAKE_METHOD(GetLastChatMessages, getLastChatMessages, (QString chatId), chatId)
  FAKE_METHOD(GetChatMessagesAfterDate, getChatMessagesAfterDate, (QString chatId, ApiDateTime date), chatId, date)
  FAKE_METHOD(GetChatMessagesBeforeDate, getChatMessagesBeforeDate, (QString chatId, ApiDateTime date), chatId, date)
  FAKE_METHOD(GetChatMessage, getChatMessage, (QString chatId, QString messageId), chatId, messageId)
  FAKE_METHOD(GetChatUnreadMessages, getChatUnreadMessages, (QString chatId), chatId)
  FAKE_METHOD(GetAccountInfo, getAccountInfo, ())
  FAKE_METHOD(SetAccountName, setAccountName, (QString name), name)
  FAKE_METHOD(SetAccountAvatar, setAccountAvatar, (qint64 uploadId), uploadId)
  FAKE_METHOD(DeleteAccountAvatar, deleteAccountAvatar, ())
  FAKE_METHOD(SetAccountPassword, setAccountPassword, (std::optional<QString> oldPassword, QString newPassword),
              oldPassword, newPassword)
  FAKE_METHOD(ResetAccountPassword, resetAccountPassword, (QString taskId, QString newPassword), taskId, newPassword)
  FAKE_METHOD(CheckAccountPasswordReset, checkAccountPasswordReset, (std::optional<QString> taskId), taskId)
  FAKE_METHOD(GetContact, getContact, (QString userId), userId)
  FAKE_METHOD(DeleteContact, deleteContact, (QString userId), userId)
  FAKE_METHOD(RenameContact, renameContact, (QString userId, QString name), userId, name)
  FAKE_METHOD(StarContact, starContact, (QString userId), userId)
  FAKE_METHOD(UnstarContact, unstarContact, (QString userId), userId)
  FAKE_METHOD(ReorderStarredContacts, reorderStarredContacts, (QList<vcapp::ContactPosition> list), list)
#undef FAKE_METHOD
};

// Calls of a fake that wait while it is held, until release().
struct HeldCalls {
  // Read by the fakes, not by Gate, so it has to be set before the call that should wait.
  bool held = false;
  std::vector<std::coroutine_handle<>> waiting;
  void release() {
    // Lowered before anything resumes, so calls made by the resumed code pass straight through.
    // The list is swapped out first as well: if a test holds the fake again meanwhile, new waiters
    // go into a fresh list and not the one being walked.
    held = false;
    for (auto handle : std::exchange(waiting, {})) handle.resume();
  }
  // Suspends whoever awaits it and parks the handle with the owner, which resumes the handles in
  // order of arrival. A call left parked does not continue until release() is called.
  struct Gate {
    HeldCalls* owner;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { owner->waiting.push_back(handle); }
    void await_resume() const noexcept {}
  };
};

// The activation: present, absent, or a locked key store; while held, activation checks wait.
class FakeAuth : public AuthRepository, public HeldCalls {
 public:
  // `absent` is an ordinary answer, hasActivation() giving false. `locked` and `broken` are
  // thrown, as KeychainLockedError and as a plain runtime_error, so a test can tell how the
  // controller treats the two.
  enum class Answer { present, absent, locked, broken };
  Answer answer = Answer::present;
  // Counts attempts, including those that resetFails makes throw.
  int resets = 0;
  bool resetFails = false;

  QCoro::Task<std::optional<QString>> getAuthId() override { co_return std::nullopt; }
  QCoro::Task<bool> hasActivation() override {
    // The wait comes before `answer` is looked at, so a test can change the answer while a check
    // is parked and the check returns the new one.
    if (held) {
      Gate gate{this};
      co_await gate;
    }
    if (answer == Answer::locked) throw KeychainLockedError(QStringLiteral("locked"));
    if (answer == Answer::broken) throw std::runtime_error("key store broken");
    co_return answer == Answer::present;
  }
  QCoro::Task<QString> getSession(InstallationInfoModel, bool) override { co_return QStringLiteral("s"); }
  QCoro::Task<> activate(QString, bool) override { co_return; }
  QCoro::Task<SsoInitInfoModel> prepareSsoInitInfo(QString, InstallationInfoModel, QString, QString) override {
    co_return SsoInitInfoModel{};
  }
  SsoAuthResultModel parseSsoResult(const QString&) const override { return {}; }
  QCoro::Task<> resetActivation() override {
    ++resets;
    // Throws before the answer changes, so after a failed reset the activation is still reported
    // as it was.
    if (resetFails) throw std::runtime_error("reset failed");
    answer = Answer::absent;
    co_return;
  }
};

class FakeRealtime : public ChatRealtime {
 public:
  // Collects the ids of all joins in order and is not cleared between calls, so a chat joined
  // twice appears twice.
  QStringList joined;
  QStringList left;
  QString foreground;
  int connects = 0;
  int disconnects = 0;
  bool disconnectHangs = false;
  void joinChats(const QStringList& ids) override { joined << ids; }
  void leaveChat(const QString& id) override { left << id; }
  // `foreground` is empty by default. Without the first test an empty id would count as the open
  // chat.
  bool isForegroundChat(const QString& id) const override { return !id.isEmpty() && id == foreground; }
  void connect(const AppData&) override { ++connects; }
  QCoro::Task<> disconnect() override {
    // Counted before the possible hang, so a test can see that a disconnect was asked for even if
    // it never finishes.
    ++disconnects;
    if (disconnectHangs) {
      Hang hang{this};
      co_await hang;
    }
  }
  // A server that does not answer: resumed only by finishHung (the test's end).
  struct Hang {
    FakeRealtime* owner;
    bool await_ready() const noexcept { return false; }
    // There is room for one handle, so at most one disconnect may hang at a time.
    void await_suspend(std::coroutine_handle<> handle) const noexcept { owner->hung = handle; }
    void await_resume() const noexcept {}
  };
  void finishHung() {
    // The handle is cleared before it is resumed, so a second call does nothing, as does a call
    // when no disconnect is waiting.
    if (hung) std::exchange(hung, {}).resume();
  }
  std::coroutine_handle<> hung;
};

// While held, subscriptions wait before they answer.
class FakePush : public PushSubscription, public HeldCalls {
 public:
  int subscribes = 0;
  int unsubscribes = 0;
  // The host a subscription's reply names, taken when the subscription starts.
  QString host = QStringLiteral("io.example");
  QCoro::Task<> ensureSubscribed(bool, Reader read, Writer write) override {
    ++subscribes;
    // Copied before the wait. If a test changes `host` while the subscription is held, the reply
    // still names the old one, like a late answer from an earlier server.
    const QString replied = host;
    if (held) {
      Gate gate{this};
      co_await gate;
    }
    // Read after the wait, unlike the host, so changes made to the data in the meantime are kept
    // and only the host is replaced.
    AppData d = read();
    d.socketIoHost = replied;
    QCoro::Task<> writing = write(d);
    co_await std::move(writing);
  }
  // The outcome the next resubscribe reports, and the calls so far.
  PushEnsureResult feedback = PushEnsureResult::success;
  int feedbackCalls = 0;
  QCoro::Task<PushEnsureResult> ensureSubscribedWithFeedback(Reader read, Writer write) override {
    ++feedbackCalls;
    // Only success writes data, with a host name of its own that tells this path from
    // ensureSubscribed(). Other outcomes are returned with the data untouched, but still counted.
    if (feedback == PushEnsureResult::success) {
      AppData d = read();
      d.socketIoHost = QStringLiteral("io.renewed");
      QCoro::Task<> writing = write(d);
      co_await std::move(writing);
    }
    co_return feedback;
  }
  QCoro::Task<> unsubscribe(Reader read, Writer write, bool subscribed) override {
    // Without a subscription nothing is counted or written, so `unsubscribes` tells how many real
    // ones were ended.
    if (!subscribed) co_return;
    ++unsubscribes;
    AppData d = read();
    d.pushSubscribed = false;
    d.voipToken.clear();
    QCoro::Task<> writing = write(d);
    co_await std::move(writing);
  }
};

constexpr qint64 kT0 = 1'768'478'400'000'000;  // 2026-01-15 12:00 UTC, microseconds
constexpr qint64 kSecond = 1'000'000;

// `updated` equals `created`, so the message looks unedited. A test that needs a later edit date
// sets it on the result.
inline vcapp::ChatMessage apiMessage(const QString& id, const QString& text, const QString& userId, qint64 created,
                                     ChatMessageState state = ChatMessageState::created) {
  vcapp::ChatMessage m;
  m.id = id;
  m.text = text;
  m.userId = userId;
  m.created = ApiDateTime::utc(created);
  m.updated = ApiDateTime::utc(created);
  m.state = state;
  return m;
}

// Without a name the chat is called by its id, which lets a test recognise a refreshed title. All
// users are offline.
inline vcapp::ChatInfo chatInfo(const QString& id, ChatType type, const QStringList& users, qint64 unread = 0,
                                std::optional<vcapp::ChatMessage> last = std::nullopt, const QString& name = {}) {
  vcapp::ChatInfo c;
  c.id = id;
  c.type = type;
  c.name = name.isEmpty() ? id : name;
  QList<vcapp::ChatUser> list;
  for (const QString& u : users) list.append(vcapp::ChatUser{.id = u, .online = false});
  c.users = list;
  c.unreadCount = unread;
  c.lastMessage = std::move(last);
  return c;
}

inline vcapp::ContactInfo contactInfo(const QString& id, const QString& name, bool favorite = false,
                                      qint64 position = 0, const QString& avatar = {}) {
  vcapp::ContactInfo c;
  c.id = id;
  c.name = name;
  c.isFavorite = favorite;
  c.position = position;
  // An empty avatar leaves the field unset, so the contact has no avatar rather than an empty one.
  if (!avatar.isEmpty()) c.avatar = avatar;
  return c;
}

// Puts the code into the text, so a test can tell which failure the controller reported: result 4
// reads "API error [code=4]".
inline QCoro::Task<QString> codeText(int code) { co_return QStringLiteral("API error [code=%1]").arg(code); }

class AppControllerTest : public FoundationTest {
 protected:
  AppControllerTest() {
    // Built over the base fixture's preferences and the temporary folder. It outlives single
    // controllers, so a second start() finds what the first one saved.
    repository = std::make_unique<AppRepository>(*prefs, nullptr, dir.path(), AtomicFileWriter::shared());
    deps.api = &api;
    deps.repository = repository.get();
    deps.auth = &auth;
    deps.clock = clock.get();
    deps.account = &account;
    deps.preferences = prefs.get();
    deps.realtime = &realtime;
    deps.push = &push;
    deps.errorTextForCode = codeText;
    // The lambda only forwards. The coroutine is a member function with its own copy of the url,
    // so a suspended one does not depend on the lambda's captures.
    deps.evictAvatarUrl = [this](QString url) { return countEviction(url); };
    // Empty successful answers for calls that tests often cause without caring about them. A test
    // that does care replaces them.
    api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    api.SetChatMessagesState.answer = [](const QStringList&, const ChatMessageState&) {
      return vcapp::SetChatMessagesStateResponse{};
    };
    // The info refresh after every page load: the server reports nothing new.
    api.GetChatMessagesInfo.answer = [](const QString&, const QStringList&) {
      return vcapp::GetChatMessagesInfoResponse{};
    };
  }
  ~AppControllerTest() override {
    // Work the test left running (a screen's leave-time read marks waiting on the batched save)
    // ends while the controller still lives.
    settle();
    // The controller goes before the hung disconnect is resumed, so teardown also covers a server
    // that answers after the controller is gone. The second settle() lets what that sets off run
    // out while the fakes still exist.
    controller.reset();
    realtime.finishHung();
    settle();
    // Fails a test whose controller called an operation it had not scripted, even if all its own
    // checks passed.
    EXPECT_TRUE(api.unscriptedCalls.isEmpty()) << api.unscriptedCalls.join(", ").toStdString();
  }

  QCoro::Task<> countEviction(QString url) {
    evicted << url;
    co_return;
  }

  // A controller over the saved document (signed in as "me" unless told).
  AppController& start(std::optional<AppData> saved = std::nullopt) {
    // The old controller is removed and its remaining work run out before the document is
    // replaced, or a late save could overwrite the new one. Without an argument the stored
    // document stays as it is, so calling start() again acts as a restart of the app.
    controller.reset();
    settle();
    if (saved) runTask(repository->saveCache(*saved));
    controller = std::make_unique<AppController>(deps);
    runTask(controller->init());
    settle();
    return *controller;
  }
  static AppData signedIn() {
    AppData d;
    d.isLoggedIn = true;
    d.accountId = QStringLiteral("acc-1");
    // The same "me" that tests put into the user lists of chats, so the other id in such a list is
    // the other person.
    d.accountQrId = QStringLiteral("me");
    d.accountName = QStringLiteral("Me");
    return d;
  }
  // Lets background tasks, saves and due timers run: ten turns of the event
  // loop, and on while the controller's save is on its way (its file is
  // written on another thread, slower on a busy disk) and for three turns
  // after, so that what waited for it goes on. At most 5 s.
  void settle() {
    const QDeadlineTimer deadline(5000);
    int turnsSinceSave = 0;
    // With no save under way the loop ends after ten turns. If a save is last seen on the tenth
    // turn, the counter is 0 there and three more turns follow, thirteen in all.
    for (int turn = 0; (turn < 10 || turnsSinceSave < 3) && !deadline.hasExpired(); ++turn) {
      QEventLoop loop;
      QTimer::singleShot(2, &loop, &QEventLoop::quit);
      // Two real milliseconds per turn let queued events run and give the thread that writes the
      // file time to report back.
      loop.exec();
      clock->runDue();
      // The controller may be null here, as start() and the destructor settle after removing it.
      // That counts as no save.
      turnsSinceSave = controller && controller->isSaving() ? 0 : turnsSinceSave + 1;
    }
  }
  // Settles until the condition holds (at most 5 s: background saves on a busy machine).
  template <typename Condition>
  bool settleUntil(Condition done) {
    // Checks the condition before the first round, so one that already holds costs no time. The
    // result is false if it still does not hold after the last round.
    for (int i = 0; i < 500 && !done(); ++i) settle();
    return done();
  }
  const AppData& data() const { return controller->data(); }
  // Reads back what was stored, not the controller's memory. Settle first, or a save still on its
  // way is missed.
  AppData savedDocument() { return runTask(repository->loadCache()); }
  QStringList chatIds() const {
    QStringList ids;
    for (const Chat& c : data().chats) ids << c->id;
    return ids;
  }
  QStringList messageIds(const QString& chatId) const {
    QStringList ids;
    for (const ChatMessage& m : controller->chatMessagesInTimeline(chatId)) ids << m->id;
    return ids;
  }

  // Loads a chat list of the given chats (GetChatList answers them).
  void loadChats(QList<vcapp::ChatInfo> chats) {
    // The answer stays in place afterwards, so later list loads in the test get the same chats
    // until it is replaced.
    api.GetChatList.answer = [chats] { return vcapp::GetChatListResponse{.list = chats}; };
    EXPECT_EQ(runTask(controller->loadChatList()), std::nullopt);
    settle();
  }

  // Puts the messages into the chat's cache as its newest server page.
  void seed(const QString& chatId, const QList<vcapp::ChatMessage>& page) {
    // Answers for whichever chat is asked, and stays scripted. Tests that need another tail later
    // must set it again after seeding.
    api.GetLastChatMessages.answer = [page](const QString&) { return vcapp::GetLastChatMessagesResponse{.list = page}; };
    EXPECT_EQ(runTask(controller->loadChatTail(chatId)), std::nullopt);
    settle();
  }
  std::optional<ChatMessage> cached(const QString& chatId, const QString& id) const {
    const MessageList& list = data().messages.chat(chatId);
    // Looks in the raw message cache, whereas messageIds() goes through the controller's timeline.
    // The message is returned as a copy of the list's entry.
    const auto at = list.indexOfId(id);
    if (!at) return std::nullopt;
    return list.at(*at);
  }
  // The state calls of SetChatMessagesState, as "Delivered:a,b".
  QStringList stateCalls() const {
    QStringList calls;
    for (const auto& [ids, state] : api.SetChatMessagesState.calls) calls << toXmlValue(state) + ":" + ids.join(',');
    return calls;
  }

  QTemporaryDir dir;
  std::unique_ptr<AppRepository> repository;
  ControllerFakeApi api;
  FakeAuth auth;
  FakeRealtime realtime;
  FakePush push;
  CurrentAccountProvider account;
  QStringList evicted;
  // Holds plain pointers to the members above and is used again by each start(), so a changed
  // dependency takes effect with the next controller.
  AppControllerDeps deps;
  // Declared last, so it would be destroyed before the fakes and the repository it points to even
  // without the explicit reset.
  std::unique_ptr<AppController> controller;
};

}  // namespace app::test
