/*
 * Puts a chat screen over a real controller whose api answers are lambdas, with port fakes that
 * append to the shared `calls` list in the order things happen. A test sets the answers, starts
 * the controller, opens a screen in the navigator and then drives it by hand. Painting, the event
 * loop, the clock and pending coroutines move on only through helpers such as pumpFrame() and
 * advance(), so a test decides when work happens. Teardown runs the other way: the window goes
 * while the ports it uses still exist.
 */
#include "chat_screen_harness.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/frame_scheduler.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"

namespace app::test {

void RecordingPush::registerForegroundChat(const QString& chatId) {
  _log << "push.registerForegroundChat " + chatId;
  // The log keeps the id as passed and only the stored one is trimmed, so stray spaces still show
  // up in a test's expected calls.
  foreground = chatId.trimmed();
}

void RecordingPush::unregisterForegroundChat(const QString& chatId) {
  _log << "push.unregisterForegroundChat " + chatId;
  // Only the current chat clears the field: if c2 registers before c1 unregisters, `foreground`
  // stays c2.
  if (foreground == chatId.trimmed()) foreground.clear();
}

QCoro::Task<> RecordingPush::clearChatNotifications(QString chatId) {
  _log << "push.clearChatNotifications " + chatId;
  co_return;
}

void FakeHvService::setRunning(bool on) {
  running = on;
  emit changed();
}

std::optional<HvDecryptResult> FakeHvService::cachedDecrypt(const QString& armored) const {
  // Only the lookup is trimmed, so a test must put trimmed text into `decrypted` as the key.
  const auto at = decrypted.constFind(armored.trimmed());
  if (at == decrypted.constEnd()) return std::nullopt;
  return *at;
}

std::optional<HvDecryptedFile> FakeHvService::cachedFileDecrypt(const QString& uploadId) const {
  const auto at = decryptedFiles.constFind(uploadId);
  if (at == decryptedFiles.constEnd()) return std::nullopt;
  return *at;
}

QCoro::Task<> FakeHvService::revalidate() {
  _log << "hv.revalidate";
  co_return;
}

QCoro::Task<> FakeHvService::probePresence() {
  _log << "hv.probePresence";
  co_return;
}

// Logs first, so failed attempts count too. A code queued in failNext wins and is used up, then
// failWith applies to every call, then the text is looked up. With failNext {"a", "b"} and
// failWith unset, the first two calls throw a and b and the third reaches the lookup.
QCoro::Task<HvDecryptResult> FakeHvService::decrypt(QString armored) {
  _log << "hv.decrypt";
  if (!failNext.isEmpty()) {
    const QString code = failNext.takeFirst();
    throw HvIpcError(code, code);
  }
  if (failWith) throw HvIpcError(*failWith, *failWith);
  const std::optional<HvDecryptResult> known = cachedDecrypt(armored);
  if (!known) throw HvIpcError(QStringLiteral("internal"), QStringLiteral("unknown text"));
  HvDecryptResult result = *known;
  co_return result;
}

QCoro::Task<QString> FakeHvService::encrypt(QString, QString recipientAddress) {
  _log << "hv.encrypt " + recipientAddress;
  // failNext is not consulted here, so codes queued for decrypt survive an encrypt in between.
  if (failWith) throw HvIpcError(*failWith, *failWith);
  QString armored = encryptAnswer;
  co_return armored;
}

QCoro::Task<bool> FakeHvService::launchApp() {
  _log << "hv.launchApp";
  const bool ok = launchAnswer;
  co_return ok;
}

QCoro::Task<std::optional<bool>> FakeHvService::confirmLinkAfterLaunch() {
  _log << "hv.confirmLinkAfterLaunch";
  const std::optional<bool> answer = confirmLinkAnswer;
  co_return answer;
}

QCoro::Task<> FakeHvService::showWindow() {
  _log << "hv.showWindow";
  co_return;
}

QCoro::Task<> FakeHvService::unlink() {
  _log << "hv.unlink";
  // Both facts change before the signal, so a listener that reads them back never sees an unlinked
  // service still running.
  isLinked = false;
  running = false;
  emit changed();
  co_return;
}

void ensureWidgetsApp() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static rather than locals.
  static int argc = 1;
  static char name[] = "chat_screen_test";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
}

void ChatScreenTest::SetUpTestSuite() {
  ensureWidgetsApp();
  kit::Motion::setReduced(true);
}

ChatScreenTest::ChatScreenTest() {
  window = std::make_unique<QWidget>();
  window->resize(900, 700);
  navigator = new kit::Navigator(window.get());
  navigator->setGeometry(0, 0, 900, 700);
  navigator->push(new kit::PageRoute([](QWidget* parent) {
    auto* base = new QWidget(parent);
    base->setObjectName(QStringLiteral("BasePage"));
    return base;
  }));
  window->show();
  // Empty answers let a screen load in tests that don't care about these calls. startFromJson()
  // and logApiCalls() replace some of them later.
  api.GetPinnedChatMessages.answer = [](const QString&) { return vcapp::GetPinnedChatMessagesResponse{}; };
  api.GetChatUnreadReactions.answer = [](const QString&) { return vcapp::GetChatUnreadReactionsResponse{}; };
  api.GetLastChatMessages.answer = [](const QString&) { return vcapp::GetLastChatMessagesResponse{}; };
  api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesBeforeDateResponse{};
  };
  api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesAfterDateResponse{};
  };
}

ChatScreenTest::~ChatScreenTest() {
  // Destroys the screens while the fakes and notifiers that ports() handed them by pointer are
  // still alive; settling then lets work started by the teardown finish.
  window.reset();
  settle();
  // The controller's work can still ask for a chat's last messages while the
  // base fixture settles it, after this fixture's members are gone.
  api.GetLastChatMessages.answer = [](const QString&) { return vcapp::GetLastChatMessagesResponse{}; };
}

namespace {

QCoro::Task<std::optional<QString>> answered(std::optional<QString> answer) { co_return answer; }

vcapp::ChatMessage toApi(const ChatMessage& m) {
  vcapp::ChatMessage a;
  a.id = m->id;
  a.text = m->text;
  a.userId = m->userId;
  // Times are carried over as microseconds, so messages less than a millisecond apart keep their
  // order.
  a.created = ApiDateTime::utc(m->sentAt.microsecondsSinceEpoch());
  a.updated = ApiDateTime::utc(m->updatedAt.microsecondsSinceEpoch());
  a.state = m->state;
  a.status = m->status;
  a.type = m->type;
  a.meta = m->meta;
  if (!m->reactions.isEmpty()) {
    QList<vcapp::ChatMessageReaction> reactions;
    for (const MessageReaction& r : m->reactions)
      reactions.append({r.id, r.messageId, r.symbol, r.name, r.userId, ApiDateTime::utc(r.createdAt.microsecondsSinceEpoch()),
                        ApiDateTime::utc(r.updatedAt.microsecondsSinceEpoch())});
    a.reactions = reactions;
  }
  return a;
}

}  // namespace

// The answers are installed before start(), so loading that begins there already finds the
// document's chats and messages.
AppController& ChatScreenTest::startFromJson(const char* json) {
  const AppData doc = AppData::fromJson(Json::parse(json));
  QList<vcapp::ChatInfo> infos;
  for (const Chat& c : doc.chats) {
    vcapp::ChatInfo info = chatInfo(c->id, c->type, c->participantIds, c->unreadCount, std::nullopt, c->title);
    info.readonly = c->readonly;
    info.creator = c->creator;
    info.unreadReactionCount = c->unreadReactionCount;
    infos.append(info);
  }
  documentMessages = doc.messages.toFlat();
  api.GetChatList.answer = [infos] { return vcapp::GetChatListResponse{.list = infos}; };
  // Reads `documentMessages` at each request, so a test may change the list between loads, whereas
  // the chat list above is a fixed copy. The call is logged even without logApiCalls().
  api.GetLastChatMessages.answer = [this](const QString& chatId) {
    QList<vcapp::ChatMessage> page;
    for (const ChatMessage& m : documentMessages) {
      if (m->chatId == chatId) page.append(toApi(m));
    }
    calls << "api.GetLastChatMessages " + chatId;
    return vcapp::GetLastChatMessagesResponse{.list = page};
  };
  AppController& app = start(doc);
  return app;
}

void ChatScreenTest::logApiCalls() {
  api.GetPinnedChatMessages.answer = [this](const QString& chatId) {
    calls << "api.GetPinnedChatMessages " + chatId;
    return vcapp::GetPinnedChatMessagesResponse{};
  };
  api.GetChatUnreadReactions.answer = [this](const QString& chatId) {
    calls << "api.GetChatUnreadReactions " + chatId;
    return vcapp::GetChatUnreadReactionsResponse{};
  };
}

// Notifiers and flags are read live: flipping keepHvMode or searchAnswer reaches screens already
// open. appBarPorts is copied, so a change to it needs a new screen.
ChatScreenPorts ChatScreenTest::ports() {
  ChatScreenPorts p;
  p.clock = clock.get();
  p.push = &push;
  p.hv = &hv;
  p.lifecycle = &lifecycle;
  p.joinChat = [this](const QString& chatId) { calls << "socket.joinChat " + chatId; };
  p.appMenuRequestNotifier = &appMenuRequest;
  p.hvTryOfferNotifier = &hvTryOffer;
  p.composerSystemMenuButton = &systemMenuButton;
  p.composerGeometryDebug = &geometryDebug;
  p.keepHvModeAcrossChats = [this] { return keepHvMode; };
  p.clipboardHasImage = [this]() -> QCoro::Task<bool> {
    calls << "clipboard.hasImage";
    co_return false;
  };
  p.refreshPeerPresenceFor = [this](const QString& chatId) { calls << "app.refreshPeerPresenceFor " + chatId; };
  p.fetchAccountHvAddress = [this] { calls << "app.fetchAccountHvAddress"; };
  p.showApiError = [this](QWidget*, const QString& message) { calls << "sheet " + message; };
  p.promptSearch = [this](QWidget*, QString initial) {
    calls << "prompt.search " + initial;
    return answered(searchAnswer);
  };
  p.appBar = appBarPorts;
  return p;
}

ChatDetailScreen* ChatScreenTest::open(const QString& chatId, std::optional<ForwardSource> forward,
                                       std::optional<ShareSource> share) {
  ChatDetailScreen* screen = nullptr;
  // The builder captures locals by reference and moves `forward` and `share` out, so it must run
  // once, before open() returns.
  navigator->push(new kit::PageRoute([&](QWidget* parent) {
    screen = new ChatDetailScreen({chatId, std::move(forward), std::move(share)}, *controller, ports(), parent);
    return screen;
  }));
  QCoreApplication::processEvents();
  return screen;
}

void ChatScreenTest::closeTop() {
  navigator->pop();
  settle();
}

void ChatScreenTest::pumpFrame() {
  for (QWidget* w : window->findChildren<ChatDetailScreen*>()) {
    // grab() forces a paint without waiting for the platform to ask for one; the event loop and
    // the tasks then run what that paint scheduled.
    if (w->isVisible()) (void)w->grab();
  }
  QCoreApplication::processEvents();
  settle();
}

QImage ChatScreenTest::shoot() {
  const int flashTime = QApplication::cursorFlashTime();
  // Zero stops the blinking. The setting is application-wide, so it is put back before returning.
  QApplication::setCursorFlashTime(0);
  pumpFrame();  // a caret that was hidden mid-blink is shown again
  // One limit of 10 seconds shared by all layers, not one for each. A miss is reported with
  // EXPECT, so the cursor setting is still restored.
  const QDeadlineTimer deadline(10000);
  // The layer has no meta-object of its own: found by its object name.
  for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("ChatWallpaperLayer"))) {
    auto* layer = dynamic_cast<ChatWallpaperLayer*>(widget);
    if (!layer || !layer->isVisible()) continue;
    (void)layer->grab();  // a first paint of this size and theme starts the composing
    while (!layer->pictureReady() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(layer->pictureReady()) << "the wallpaper's picture was not composed in time";
  }
  pumpFrame();
  QImage image = window->grab().toImage();
  QApplication::setCursorFlashTime(flashTime);
  return image;
}

void ChatScreenTest::advance(std::chrono::milliseconds by) {
  clock->advance(by);
  settle();
}

ChatDetailScreen* ChatScreenTest::openAndSettle(const QString& chatId) {
  ChatDetailScreen* screen = open(chatId);
  for (int i = 0; i < 4; ++i) pumpFrame();
  advance(std::chrono::milliseconds(1500));
  pumpFrame();
  return screen;
}

// Small steps let a frame arm a timer that the next step fires: runFrames(5) covers 500 ms with
// five paints, where a single advance would paint none.
void ChatScreenTest::runFrames(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    advance(std::chrono::milliseconds(100));
    pumpFrame();
  }
}

// Compare the sum before opening and after closeTop(): a higher number means a screen left a
// listener behind. Listeners on `hv` and `lifecycle` are not counted.
int ChatScreenTest::portListeners() const {
  return push.pendingChatJumpNotifier.listenerCount() + push.desktopWindowFocused.listenerCount() +
         appMenuRequest.listenerCount() + hvTryOffer.listenerCount() + systemMenuButton.listenerCount() +
         geometryDebug.listenerCount();
}

}  // namespace app::test
