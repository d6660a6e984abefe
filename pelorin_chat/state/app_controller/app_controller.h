#pragma once
// AppController: the one owner of the session and chat state. It holds an
// immutable AppState that every screen watches and changes the saved
// document only by the write protocol: build a new AppData, publish it at
// once by replacing the state, then await AppRepository.saveCache (a failing
// save fails the operation).
//
// One class, its parts in files of their own: construction, start-up and the
// write protocol (app_controller.cpp), sign-out and the account
// (app_controller_session.cpp), contacts, preferences, the chat list, the
// message cache, read and delivery marks, and sending.

#include <QHash>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "data/emoji/emoji_index.h"
#include "domain/realtime/realtime_contracts.h"
#include "models/app_data.h"
#include "state/app_controller/chat_positions.h"
#include "state/app_controller/face_auth_photo.h"
#include "state/app_controller/history_sync_tally.h"
#include "state/app_controller/state_slices.h"
#include "state/app_state.h"
#include "state/read_dispatcher.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class AppRepository;
class AuthRepository;
class FileUploader;
class DownloadedFilesController;
struct FileMessageMeta;
class CurrentAccountProvider;
class HistoryAndContactsProvider;
class PreferenceStore;
class SessionProvider;
class UserInfoProviders;
class HvService;
struct HvPeerInfo;
struct HistoryDependencies;
// A pending operation that later callers can wait for.
struct PendingRun;

// The members the look-ups resolved (name, avatar, companion address), in
// the cache's order, and the look-up that adds one (FindUser); the program
// registers the process-wide cache.
struct MemberDirectory {
  struct Member {
    QString userId, name, avatarUrl, hvAddress;
  };
  std::function<QList<Member>()> all;
  std::function<std::optional<Member>(const QString& userId)> find;
  std::function<QCoro::Task<bool>(QString userId)> resolve;
};

// What the controller reads and calls. fromRegistry() takes each from the
// service registry; the optional ones may be null.
struct AppControllerDeps {
  vcapp::VcAppApi* api = nullptr;
  AppRepository* repository = nullptr;
  AuthRepository* auth = nullptr;
  Clock* clock = nullptr;
  SessionProvider* sessions = nullptr;         // optional
  CurrentAccountProvider* account = nullptr;   // optional
  PreferenceStore* preferences = nullptr;      // optional
  ChatRealtime* realtime = nullptr;            // optional until the realtime layer exists
  PushSubscription* push = nullptr;            // optional likewise
  EmojiIndex* emoji = nullptr;                 // optional: without it a reaction is stored as given
  Observable<bool>* online = nullptr;          // optional: the connectivity flag of the auto-retry
  FileUploader* uploader = nullptr;            // optional: without it a file send fails on the message
  DownloadedFilesController* downloadedFiles = nullptr;  // optional: a sent file's state is seeded from disk
  // The length of an audio file in microseconds (none when unknown); optional.
  std::function<QCoro::Task<std::optional<qint64>>(QString path)> measureAudioMicros;
  // The user's text for a non-zero result code (getApiErrorMessageByCode).
  std::function<QCoro::Task<QString>(int code)> errorTextForCode;
  // Removes an avatar URL from the image caches; optional.
  std::function<QCoro::Task<>(QString url)> evictAvatarUrl;
  // The companion link (HvService) when it is registered; optional.
  HvService* hv = nullptr;
  // The member look-ups' cache the companion bridge reads; optional.
  std::function<MemberDirectory*()> members;
  // Told of each successful send (chat id, its title), without waiting; optional.
  std::function<QCoro::Task<>(QString chatId, QString title)> donateAfterSend;
  // The bytes of an image URL from the download cache (fetched when missing); optional.
  std::function<QCoro::Task<QByteArray>(QString url)> imageBytesForUrl;
  // Facts of the face sign-in photo report; optional (without them the
  // system's temporary folder, empty package facts and "?" as device id).
  std::function<QCoro::Task<QString>()> appTempDir;
  std::function<FaceAuthPackageFacts()> packageFacts;
  std::function<QCoro::Task<QString>()> deviceId;

  static AppControllerDeps fromRegistry();
};

// The platform's share donation after a successful send, registered by the
// program; looked up at each send.
struct SendDonation {
  std::function<QCoro::Task<>(QString chatId, QString title)> afterSend;
};

// The voice player's measure of an audio file (microseconds, none when
// unknown), registered by the program; looked up at each send.
struct AudioDurationMeasure {
  std::function<QCoro::Task<std::optional<qint64>>(QString path)> micros;
};

// What a finished sign-in hands to loginWithAuth: the account id and the
// facts of GetAccountInfo.
struct LoginFacts {
  QString authId;
  std::optional<QString> publicUserId;
  QStringList roles;
  std::optional<QString> avatarUrl;
  std::optional<QString> name;
  bool nameAssigned = true;
  bool passwordResetOffer = false;
  AccountPasswordState passwordState = AccountPasswordState::unavailable;
};

// An error text for the user, or none on success.
using ErrorText = std::optional<QString>;

// A list from the server with the error text of a refused or failed request.
struct MessagesOrError {
  QList<ChatMessage> messages;
  std::optional<QString> error;
};

struct ChatIdOrError {
  std::optional<QString> chatId;
  std::optional<QString> error;
};

// A file message's upload progress, for its bubble.
struct FileUploadProgress {
  std::optional<DateTime> processingSince;  // set once the body is out and the server is processing
  qint64 sent = 0;
  qint64 total = 0;
  bool operator==(const FileUploadProgress&) const = default;
};
using FileUploadProgressMap = QHash<QString, FileUploadProgress>;

// Where a companion's own send goes: a chat, or the reason there is none.
struct HvPushTarget {
  std::optional<QString> chatId;
  std::optional<QString> reason;  // "not_logged_in", "no_peer", "no_chat"
};

// One run of paging a chat's history backwards.
struct PageBackResult {
  int pages = 0;    // requested, the failing one included
  int fetched = 0;  // messages received
  bool closed = false;
  bool failed = false;
  std::optional<int> apiCode;      // the server's result code of a failure
  std::optional<DateTime> oldest;  // the earliest sentAt of the last merged page
  bool reachedEnd = false;         // an empty page: the start of the server history
};
struct PageBackOptions {
  std::shared_ptr<QSet<QString>> collectIds;  // every received id is added
  bool confirmEnd = false;                    // a short page does not end the run
  std::function<void()> onPage;               // after each merged page
  std::chrono::milliseconds pause{0};         // between pages
  std::shared_ptr<HistorySyncTally> tally;
};
// A chat's newest page as the cache took it.
struct ServerTail {
  ErrorText error;
  QSet<QString> serverIds;
  bool pruned = false;  // the short-tail prune ran
};

class AppController : public QObject {
  Q_OBJECT
  // The realtime intake publishes typing and commits presence through the
  // write protocol.
  friend class RealtimeChatHandlers;

 public:
  static constexpr int kPageSize = 30;
  static constexpr int kMaxPartLength = 10000;

  explicit AppController(AppControllerDeps deps, QObject* parent = nullptr);
  ~AppController() override;

  // Wires the controller and schedules _init on the event loop.
  void build();
  const AppState& state() const { return _state; }
  const AppData& data() const { return _state.data(); }

  // Holds the telling of observers until the event loop comes back: every
  // state published meanwhile replaces state() at once, and observers (the
  // slices, the flags and stateChanged) are told once, of the newest state,
  // by one posted flush. The realtime intake holds for each burst of events.
  void holdPublishesForThisTurn();
  // The same hold for as long as the returned guard lives, across turns: a
  // multi-step change (a page of the change feed) is told to observers once,
  // when the last guard goes.
  class PublishHold {
   public:
    PublishHold() = default;
    explicit PublishHold(AppController* controller);
    PublishHold(PublishHold&& other) noexcept : _controller(std::exchange(other._controller, nullptr)) {}
    PublishHold& operator=(PublishHold&& other) noexcept;
    PublishHold(const PublishHold&) = delete;
    PublishHold& operator=(const PublishHold&) = delete;
    ~PublishHold() { release(); }
    void release();

   private:
    QPointer<AppController> _controller;
  };
  PublishHold holdPublishes() { return PublishHold(this); }
  // At quit: hands the state a coalesced save still waits for to the
  // repository at once.
  void flushPendingSave();
  // A save is scheduled or still being written (tests settle until none is).
  bool isSaving() const;

  // ---- observers -------------------------------------------------------------
  StateSlices& slices() { return _slices; }
  // isLoggedIn of the published document, for holders that watch only it.
  Observable<bool>& signedInFlag() { return _signedIn; }
  Observable<int>& totalUnread() { return _totalUnread; }
  // What the History tab reads; its contacts go to syncPelorinContactsFromList.
  HistoryDependencies historyDependencies();
  HistoryAndContactsProvider& history();
  UserInfoProviders& userInfo();

  // ---- start-up (session part) ------------------------------------------------
  QCoro::Task<> init();
  // Completes when the last started account-information fetch ends.
  QCoro::Task<> accountInfoSynced();
  void unlockApp();
  void setPinConfigured(bool value);
  void lockOnExit() const {}
  void fetchAccountQrId();
  void ensurePushSubscribed();
  static bool looksLikeFxid(const QString& name);
  QCoro::Task<AppData> migrateHomeDefaultsIfNeeded(AppData data);

  // ---- sign-out and account ---------------------------------------------------------
  QCoro::Task<> logout();
  // Writes the signed-in state after a sign-in (app_controller_login.cpp).
  QCoro::Task<> loginWithAuth(LoginFacts facts);
  // The signed-in document over the current one.
  static AppData signedInData(const AppData& current, const LoginFacts& facts, const QString& userFallback);
  QCoro::Task<> setAccountName(QString name);
  // Uploads the picture file and makes it the account's avatar; the error text for the user, none on success.
  QCoro::Task<ErrorText> setAccountAvatar(QString path);
  QCoro::Task<ErrorText> deleteAccountAvatar();
  QCoro::Task<> setAccountPassword(QString newPassword, std::optional<QString> oldPassword = std::nullopt);
  QCoro::Task<> resetAccountPassword(QString newPassword, QString taskId);
  QCoro::Task<> checkAccountPasswordReset(std::optional<QString> taskId = std::nullopt);
  void setPasswordResetOffer(bool offer) { _passwordResetOffer = offer; }
  bool takePasswordResetOffer();
  QCoro::Task<> markAccountPasswordOffered(DateTime time);
  QCoro::Task<> markAccountNameOffered(DateTime time);
  // Drops the subscription, marks the state unsubscribed (unsaved) and
  // subscribes again; the outcome of that subscription.
  QCoro::Task<PushEnsureResult> resubscribeToPush();
  QCoro::Task<> setBalanceHidden(bool hidden);
  QCoro::Task<> applyWalletRole(QList<QString> roles);
  static bool isTesterFromRoles(const QList<QString>& roles);

  // ---- contacts -----------------------------------------------------------------
  QCoro::Task<ErrorText> loadPelorinContacts();
  QCoro::Task<> syncPelorinContactsFromList(QList<vcapp::ContactInfo> list);
  QCoro::Task<ErrorText> deletePelorinContact(QString userId);
  QCoro::Task<> deleteAllPelorinContacts();
  QCoro::Task<ErrorText> renamePelorinContact(QString userId, QString name);
  QCoro::Task<ErrorText> starPelorinContact(QString userId);
  QCoro::Task<ErrorText> unstarPelorinContact(QString userId);
  QCoro::Task<> reorderFavoriteContacts(int from, int to);
  QList<PelorinContact> contactsForPanel() const;
  QCoro::Task<ErrorText> refreshPelorinContact(QString userId);
  QCoro::Task<> removeContactsByIds(QSet<QString> ids);
  QCoro::Task<> addOutgoingCallFromPelorin(PelorinContact contact);
  QCoro::Task<> addOutgoingCallByUserId(QString userId, QString name);
  QSet<QString> groupCallExcludedFor(const QString& chatId) const;
  QCoro::Task<> setGroupCallExcluded(QString chatId, QSet<QString> memberIds);
  static PelorinContact pelorinFromContactInfo(const vcapp::ContactInfo& info);

  // ---- display and editor preferences ----------------------------------------------
  QCoro::Task<> setHomeTabsOrder(QList<HomeTabId> tabs);
  QCoro::Task<> setHomeActiveTab(HomeTabId tab);
  QCoro::Task<> setHomeProfileTabEnabled(bool value);
  QCoro::Task<> setChatsListFilter(QString value);
  QCoro::Task<> setEmojiSuggestMode(QString value);
  QCoro::Task<> setChatListItemMode(QString value);
  QCoro::Task<> setUnreadFilterMode(QString value);
  QCoro::Task<> setThemeMode(QString mode);
  QCoro::Task<> setTextScale(double scale);
  QCoro::Task<> setChatTextScale(double scale);
  QCoro::Task<> setUseCustomChatTextScale(bool on);
  QCoro::Task<> setPrintHeaderFooter(bool value);
  QCoro::Task<> setUploadProgressShowBytes(bool value);
  QCoro::Task<> setChatPasteBarEnabled(bool value);
  QCoro::Task<> setChatDoubleSpacePeriodEnabled(bool value);
  QCoro::Task<> setChatAutoCapitalizeEnabled(bool value);
  QCoro::Task<> addSpellCustomWord(QString word);
  QCoro::Task<> removeSpellCustomWord(QString word);
  QCoro::Task<> setSpellAutocorrectEnabled(bool value);
  QCoro::Task<> setAppBarLoadingIndicator(bool value);
  QCoro::Task<> setLocalAuthEnabled(bool value);

  // ---- chat list ----------------------------------------------------------------
  QCoro::Task<ErrorText> loadChatList();
  QCoro::Task<ErrorText> refreshChatItem(QString chatId, std::optional<DateTime> clearedAt = std::nullopt);
  QCoro::Task<ChatIdOrError> getOrAddChat(QString userId);
  QString oneToOneChatIconUrl(const QList<QString>& participantIds, const QString& serverIcon, ChatType type) const;
  static QList<Chat> sortChats(QList<Chat> chats);
  std::optional<Chat> findChatByIdLocal(const QString& chatId) const;
  bool chatIsSelf(const QString& chatId) const;
  QCoro::Task<> removeChatsLocal(QSet<QString> chatIds);

  // ---- message cache and paging ----------------------------------------------------
  QCoro::Task<ErrorText> loadChatTail(QString chatId);
  bool isChatTailLoaded(const QString& chatId) const { return _tailLoadedChatIds.contains(chatId); }
  QCoro::Task<ErrorText> loadChatMessagesAfter(QString chatId, DateTime date);
  QCoro::Task<ErrorText> loadChatMessagesBefore(QString chatId, DateTime date);
  QCoro::Task<> refreshNewestMessagesForChat(QString chatId);
  QCoro::Task<std::optional<ChatMessage>> loadChatMessageById(QString chatId, QString messageId);
  // With a tally, the additions, changes and new deletions are counted in it.
  QCoro::Task<> mergeChatMessages(QString chatId, QList<ChatMessage> messages,
                                  std::shared_ptr<HistorySyncTally> tally = nullptr);
  QCoro::Task<bool> removeMessagesFromCache(QString chatId, QSet<QString> ids);
  ChatMessage messageFromApi(const vcapp::ChatMessage& record, const QString& chatId) const;
  // A chat's cached messages in timeline order.
  QList<ChatMessage> chatMessagesInTimeline(const QString& chatId) const;

  // ---- read and delivery marks -------------------------------------------------------
  QCoro::Task<> markMessageRead(QString chatId, QString messageId);
  QCoro::Task<> markMessagesRead(QString chatId, QStringList ids, bool force = false);
  QCoro::Task<> markIncomingReadByIds(QString chatId, QStringList ids);
  QCoro::Task<> markIncomingDelivered(QString chatId);
  QCoro::Task<> markIncomingMessageDelivered(QString chatId, QString messageId);
  QCoro::Task<> markChatRead(QString chatId);
  QCoro::Task<std::optional<QList<ChatMessage>>> fetchChatUnreadMessages(QString chatId);
  QCoro::Task<> purgeDeletedTombstoneSilent(QString chatId, QString messageId);
  QCoro::Task<> dismissReadDeletedTombstone(QString chatId, QString messageId);
  // The realtime handler of a message state change (the read and delivery
  // part of applyServerEvent).
  QCoro::Task<> applyMessageStateChanged(QString chatId, QString messageId, ChatMessageState state,
                                         std::optional<QString> actingUserId = std::nullopt);
  QCoro::Task<> applyReadElsewhere(QString chatId, QSet<QString> ids);
  int chatUnread(const QString& chatId) const;
  bool isReadPinned(const QString& chatId) const;

  // ---- sending ----------------------------------------------------------------------
  QCoro::Task<ErrorText> sendMessage(QString chatId, QString text, std::optional<QString> replyToMessageId = {});
  // Sends a failed text message again under its local id (the server keeps
  // one message per id, so a repeat is idempotent).
  QCoro::Task<bool> retrySendMessage(QString chatId, QString localId);
  QString generateClientMessageId();
  // Trimmed, with the emoji shortcodes expanded.
  QString prepareOutboundText(const QString& text) const;
  QCoro::Task<bool> dispatchSendMessage(QString chatId, QString localId, QString text,
                                        std::optional<QString> replyToMessageId = {});
  QCoro::Task<> swapLocalForServerMessage(QString chatId, QString localId, ChatMessage serverCopy);
  QCoro::Task<bool> updateMessagesLocal(QString chatId, QSet<QString> ids,
                                        std::function<ChatMessage(const ChatMessage&)> patch);
  QCoro::Task<> markLocalMessageFailed(QString chatId, QString localId, QString errorMessage = {});
  // The account's own failed local messages sent more than an hour ago.
  QList<ChatMessage> staleFailedMessages() const;
  QString titleForChat(const QString& chatId) const;

  // ---- reactions (app_controller_reactions.cpp) -------------------------------------
  QCoro::Task<ErrorText> toggleMessageReaction(QString chatId, QString messageId, QString emoji);
  QCoro::Task<ErrorText> setMessageReaction(QString chatId, QString messageId, QString emoji);
  QCoro::Task<ErrorText> clearMessageReaction(QString chatId, QString messageId);
  QCoro::Task<ErrorText> loadChatUnreadReactions(QString chatId);
  QCoro::Task<ErrorText> markReactionsAsViewed(QString chatId, QStringList reactionIds);
  QCoro::Task<ErrorText> markReactionAsViewed(QString chatId, QString reactionId);
  std::optional<MessageReaction> nextUnreadReactionFor(const QString& chatId) const;
  void clearUnreadReactionsCache(const QString& chatId);

  // ---- pins, stars and deletions (app_controller_pins.cpp) ---------------------------
  QCoro::Task<MessagesOrError> loadPinnedMessages(QString chatId);
  QCoro::Task<ErrorText> setMessagePinned(ChatMessage message, bool forAll);
  QCoro::Task<ErrorText> unpinMessage(QString chatId, QString messageId);
  QCoro::Task<ErrorText> setMessageStarred(QString chatId, QString messageId, bool starred);
  QCoro::Task<MessagesOrError> fetchStarredMessages(QString chatId);
  QCoro::Task<ErrorText> deleteMessages(QString chatId, QSet<QString> messageIds);
  QCoro::Task<ErrorText> deleteMessage(QString chatId, QString messageId);
  // Also the realtime handler of a deleted message.
  QCoro::Task<> softDeleteMessagesLocal(QString chatId, QSet<QString> messageIds);

  // ---- chat and group operations (app_controller_chat_ops.cpp) ---------------------------
  QCoro::Task<ErrorText> deleteChats(QSet<QString> chatIds);
  QCoro::Task<ErrorText> deleteChat(QString chatId);
  bool isOwnGroupChat(const QString& chatId) const;
  QCoro::Task<ErrorText> leaveGroupChat(QString chatId);
  QCoro::Task<ErrorText> clearChat(QString chatId);
  QCoro::Task<ChatIdOrError> createGroupChat(QStringList memberIds, QString name);
  QCoro::Task<ErrorText> addMembersToGroupChat(QString chatId, QStringList userIds);
  QCoro::Task<ErrorText> removeMembersFromGroupChat(QString chatId, QStringList userIds);
  QCoro::Task<ErrorText> renameGroupChat(QString chatId, QString name);

  // ---- message info refresh (app_controller_message_info.cpp) ----------------------------
  // Without ids the chat's own messages, at most once per 2 s per chat.
  QCoro::Task<> refreshChatMessagesInfo(QString chatId, std::optional<QStringList> messageIds = std::nullopt,
                                        bool skipFinalised = true);

  // ---- delta sync (app_controller_delta_sync.cpp) --------------------------------------
  // True when every page of the server's change feed since the saved cursor
  // was applied; false sends the caller to loadChatList.
  QCoro::Task<bool> syncChatUpdates(QString reason);
  QCoro::Task<bool> refetchUpdatedMessageBodies(QString chatId, QStringList ids);
  // The cursor's stored form: ISO-8601 UTC with milliseconds (microseconds when not zero) and "Z".
  static QString formatChatUpdatesCursor(qint64 micros);
  std::optional<DateTime> storedChatUpdatesCursor() const;

  // ---- other message kinds (app_controller_send_kinds.cpp) -----------------------------
  QCoro::Task<ErrorText> sendChatContact(QString chatId, QString contactName, QString caption, QString contactUserId);
  QCoro::Task<bool> dispatchSendChatContact(QString chatId, QString localId, QString caption, QString contactUserId);
  // The contact's user id a local contact message keeps for its retry.
  static std::optional<QString> localContactUserId(const std::optional<QString>& meta);

  // ---- retries, drafts and edits (app_controller_retry.cpp) ---------------------------
  QCoro::Task<bool> resendOverLimitText(QString chatId, QString localId, QString text,
                                        std::optional<QString> replyToMessageId = {});
  QCoro::Task<> deleteLocalFailedMessage(QString chatId, QString localId);
  // One run over the own failed messages: the fresh ones retried in order, the stale ones prompted.
  QCoro::Task<> runAutoRetryFailed();
  QCoro::Task<> setDraft(QString chatId, ChatDraft draft);
  QCoro::Task<> clearDraft(QString chatId);
  ChatDraft draftFor(const QString& chatId) const;
  QCoro::Task<ErrorText> updateMessage(QString chatId, QString messageId, QString text, bool allowEmpty = false);

  // ---- files, locations and forwards (app_controller_send_files.cpp, app_controller_send_kinds.cpp) --
  // An error text only when the send is refused before a bubble exists.
  // onSendEnded, when given, is called once when the send has ended: true
  // when the server took the file, false when it failed or was refused.
  QCoro::Task<ErrorText> sendChatFile(QString chatId, QString path, std::optional<QString> text = std::nullopt,
                                      std::optional<QString> contentTypeOverride = std::nullopt,
                                      bool preEncrypted = false, std::function<void(bool sent)> onSendEnded = {});
  // The face sign-in photo report: the photo of the face verification slot
  // goes to the notes chat of a "face-auth-tester" account; never fails.
  QCoro::Task<> maybeSendFaceAuthPhotoToNotes(bool dryRun = false, QStringList ssoReportLines = {},
                                              std::optional<QString> ssoFxidMismatch = std::nullopt);
  QCoro::Task<bool> dispatchSendChatFile(QString chatId, std::optional<QString> contentType, QString path,
                                         QString localId, QString caption, qint64 durationMs = 0, qint64 width = 0,
                                         qint64 height = 0);
  void setFileUploadProgress(const QString& localId, qint64 sent, qint64 total);
  void clearFileUploadProgress(const QString& localId);
  Observable<FileUploadProgressMap>& fileUploadProgress() { return _fileUploadProgress; }
  // The server's upload size limit; concurrent callers share one probe.
  QCoro::Task<std::optional<qint64>> ensureUploadMaxBytes();
  QCoro::Task<ErrorText> sendChatLocation(QString chatId, std::optional<QString> placeName, QString caption,
                                          double latitude, double longitude, double accuracy);
  QCoro::Task<bool> dispatchSendChatLocation(QString chatId, QString localId, QString placeName, QString caption,
                                             double latitude, double longitude, double accuracy);
  QCoro::Task<ErrorText> forwardChatMessage(QString sourceChatId, ChatMessage source, QString sourceMessageId,
                                            QString targetChatId, std::optional<QString> caption);
  QCoro::Task<bool> dispatchForwardChatMessage(QString localId, QString sourceChatId, QString sourceMessageId,
                                               QString targetChatId, QString caption);
  // Announces an already uploaded file again, without uploading.
  QCoro::Task<bool> dispatchForwardChatFile(QString chatId, QString localId, FileMessageMeta meta, QString caption);
  QCoro::Task<> markChatsForwardedTo(QStringList chatIds);
  QCoro::Task<ErrorText> setChatAvatar(QString chatId, QString path);

  // ---- the companion's own sends (app_controller_hv_outgoing.cpp) ----------------------
  // None when accepted, else "not_paired", "bad_payload", "not_logged_in", "no_peer", "no_chat" or "send_error".
  QCoro::Task<std::optional<QString>> acceptHvOutgoingMessage(QString armored, QString recipient);
  QCoro::Task<std::optional<QString>> acceptHvOutgoingFile(QString recipient, QString path);
  // An armoured text the chat screen encrypted for the recipient, sent in the recipient's one-to-one chat.
  QCoro::Task<ErrorText> sendHvArmoredMessage(QString armored, QString plaintext, QString recipient);
  std::optional<QString> userIdForHvRecipient(const QString& address) const;
  // The same with the one-to-one chats' peers looked up (one FindUser per unknown peer).
  QCoro::Task<std::optional<QString>> resolveUserIdForHvRecipientAsync(QString address);
  std::optional<QString> findOneToOneChatIdLocal(const QString& userId) const;
  std::optional<QString> findSelfChatIdLocal() const;
  QCoro::Task<HvPushTarget> hvPushChatId(QString recipient, QString kind);
  void rememberHvOutgoingPlaintext(const QString& armored, const std::optional<QString>& plaintext);
  QCoro::Task<> cacheHvOutgoingPlaintextIfPossible(QString armored);
  // Installs the companion's hooks and the link listener; called by build().
  void wireHvOutgoingMessages();
  void disposeHvOutgoingMessages();

  // ---- paging back, gap fill and prunes (app_controller_history_paging.cpp) ------------
  // Pages back from the start (the newest page without one) until a page
  // reaches the target date, the history ends or the limit is hit.
  QCoro::Task<PageBackResult> pageBackUntil(QString chatId, std::optional<DateTime> start, int pageLimit,
                                            QString reason, DateTime target, PageBackOptions options = {});
  QCoro::Task<> fillGapBelowBatch(QString chatId, std::optional<ChatMessage> newestBefore, QList<ChatMessage> batch,
                                  QString reason);
  QCoro::Task<bool> pruneAfterShortTail(QString chatId, QSet<QString> cachedBefore, bool confirmEnd,
                                        QList<ChatMessage> tail);
  QCoro::Task<int> pruneMessagesGoneFromServer(QString chatId, QSet<QString> cachedBefore,
                                               std::optional<DateTime> oldestServer, QSet<QString> serverIds,
                                               QString reason);
  // The chat's cached message with the latest sentAt (local ones included).
  std::optional<ChatMessage> newestLocalMessage(const QString& chatId) const;
  // The newest page merged, the gap below it filled and a short tail pruned;
  // thrown errors reach the caller.
  QCoro::Task<ServerTail> loadServerTail(QString chatId, QString reason,
                                         std::function<bool(const QSet<QString>&)> confirmEnd = nullptr,
                                         bool markTailLoaded = false);

  // ---- history re-verification (app_controller_history_reverify.cpp) ------------------
  // Starts a background pass unless one runs or the account is signed out.
  void kickHistoryReverify();
  // The manual full sync; its progress is in historySyncStatus.
  QCoro::Task<> syncAllChatsHistory();
  QCoro::Task<> pruneBelowClearBoundary(QList<Chat> chats);
  bool historyReverifyRunning() const { return _historyReverifyRunning; }
  // Completes when the running pass (if any) ends.
  QCoro::Task<> historyReverifyFinished();
  Observable<std::optional<HistorySyncStatus>>& historySyncStatus() { return _historySyncStatus; }
  Observable<bool>& historySyncAnnounce() { return _historySyncAnnounce; }

  // ---- secret mode (app_controller_secret_mode.cpp) ------------------------------------
  // Switches one chat's secret mode (the set is held in the state, not saved).
  QCoro::Task<> setChatHvEncryption(QString chatId, bool on);
  // Switches secret mode off in every chat.
  QCoro::Task<> resetHvEncryptionToggles(QString reason);
  // The companion address to encrypt a chat's files and texts to, or empty.
  QString hvEncryptRecipientForChat(const QString& chatId) const;
  // The account's own companion address, stored on the server ("hv.address").
  QCoro::Task<ErrorText> setAccountHvAddress(QString address);
  QCoro::Task<std::optional<QString>> fetchAccountHvAddress();
  void pushOwnHvPeerInfo(const QString& address);
  void pushHvPeerNameFor(const QString& contactId, const QString& name);
  // Who an address is, for the companion: the account, a contact or a resolved member.
  QCoro::Task<std::optional<HvPeerInfo>> peerInfoForHvAddress(QString address);
  QCoro::Task<std::optional<QString>> hvAvatarBase64FromUrl(QString url);

  // Process-wide slot: the unsent-messages prompt of the root view.
  static inline std::function<void()> staleFailedMessagesHandler;

 signals:
  // A new state was published.
  void stateChanged();
  // A sent picture's downloaded state was seeded from its local file (the
  // bytes are held): its bubble draws it from the upload from now on.
  void sentPictureSeeded(qint64 uploadId, QString localPath);

 private:
  // ---- the write protocol ----
  void publish(AppState next);
  // Tells the observers of state(). After a long hold the state they saw
  // before may share little with it: releaseOnWorker leaves freeing it to a
  // worker thread.
  void notifyObservers(bool releaseOnWorker = false);
  void releaseHeldPublishes();
  void publishData(AppData data);
  // Publishes the document at once, then waits for a save that covers it:
  // commits of one event loop turn share one save of the newest state,
  // started when the loop comes back.
  QCoro::Task<> commit(AppData data);
  // commit of the current document after a change made in it (AppState::soleData).
  QCoro::Task<> commitChangedInPlace();
  // The sign-in a piece of work was started under. It changes when a sign-out starts, when the signed-out
  // state is published and at each sign-in; replies, saves and timers of an earlier one are dropped, so that
  // what one account started never lands in the next (or in the signed-out document).
  // Used as the QPointer of a member coroutine: false once the controller is gone or the sign-in is over.
  struct SignInFence {
    QPointer<AppController> self;
    quint64 generation = 0;
    bool over() const { return !self || self->_signInGeneration != generation; }
    explicit operator bool() const { return !over(); }
    AppController* operator->() const { return self.data(); }
  };
  SignInFence signInFence() { return {QPointer<AppController>(this), _signInGeneration}; }
  struct SaveBatch;
  std::shared_ptr<SaveBatch> scheduleSave();
  std::shared_ptr<SaveBatch> nextSaveBatch();
  // While a guard lives, commits are published as ever but not saved one by
  // one: their waits end at once, and the newest state is saved once when the
  // last guard goes. release() gives the wait for that save (its failure
  // included); a guard dropped without it still starts the save.
  class SaveHold {
   public:
    explicit SaveHold(AppController* controller);
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;
    ~SaveHold();
    QCoro::Task<> release();

   private:
    QPointer<AppController> _controller;
  };
  std::shared_ptr<SaveBatch> releaseSaveHold();
  static QCoro::Task<> awaitSave(std::shared_ptr<SaveBatch> batch);
  void startScheduledSave();
  QCoro::Task<> runScheduledSave(std::shared_ptr<SaveBatch> batch);
  QCoro::Task<> saveData(AppData data);
  // The writer given to the push subscription: a reply's write is dropped once the sign-in it was started
  // under is over.
  PushSubscription::Writer pushWriter();
  static QCoro::Task<> writeDocument(SignInFence fence, AppData data);
  // commit, a failing save given as its text.
  QCoro::Task<ErrorText> commitOrErrorText(AppData data);
  // A new state with one chat's messages replaced and its preview redone.
  AppData withChatMessages(AppData base, const QString& chatId, const MessageList& messages) const;
  QCoro::Task<> commitChatMessages(QString chatId, MessageList messages);
  // The merge's document change, published; nothing when nothing changed.
  std::optional<QCoro::Task<>> mergeIntoDocument(const QString& chatId, QList<ChatMessage> fetched,
                                                 HistorySyncTally* tally, int* newIncoming);
  QCoro::Task<> afterMergeCommit(QString chatId, int newIncoming, QCoro::Task<> writing);

  QCoro::Task<> initInternal();
  // Unsubscribes push; a failure is printed after the prefix.
  QCoro::Task<> unsubscribePushLogged(QString failurePrefix);
  QCoro::Task<> runFetchAccountQrId();
  QCoro::Task<> runEnsurePushSubscribed();
  static void endPushRun(const SignInFence& run);
  QCoro::Task<> applyAccountPasswordAssigned(std::optional<vcapp::UserInfo> info);
  QCoro::Task<> setWalletsFeatureEnabled(bool enabled);
  QCoro::Task<> updatePeerNameInOneToOneChats(QString userId, QString name);
  QCoro::Task<> propagateContactAvatarChange(QString newAvatar, QString oldAvatar, QString userId);
  QCoro::Task<> evict(QString url);
  QCoro::Task<QString> errorTextFor(qint64 code);
  // None for result 0, else the user's text for the code.
  QCoro::Task<ErrorText> errorTextUnlessOk(qint64 result);
  // A contact change on the server followed by a reload of the contacts.
  template <typename Reply>
  QCoro::Task<ErrorText> contactChange(QCoro::Task<Reply> call);
  QList<Chat> recomputeChatIcons(const QList<Chat>& chats, bool* changed) const;
  void resetChatSessionCaches();
  QCoro::Task<> disconnectRealtime();
  // Sign-out's companion step: clears the account's companion address, then unlinks.
  QCoro::Task<> detachHvLink();

  QCoro::Task<bool> hasBackgroundActivation();
  Chat chatFromChatInfo(const vcapp::ChatInfo& info, std::optional<DateTime> clearedAt = std::nullopt) const;
  QCoro::Task<std::optional<QString>> mergeChatInfo(std::optional<vcapp::ChatInfo> info);
  QCoro::Task<> removeChatsGoneFromList(QSet<QString> addedDuringFetch, QSet<QString> listed);
  void reconcileMissingLastMessages(const QList<Chat>& chats);
  void startBackground(QCoro::Task<> task, const QString& what);
  struct PageFacts {
    int count = 0;
    std::optional<DateTime> latest;  // the latest sentAt of the page
  };
  // Requests one message page and merges it; the error text of a refused request.
  template <typename Reply>
  QCoro::Task<ErrorText> requestPage(QCoro::Task<Reply> call, QString chatId, PageFacts* facts);
  QCoro::Task<> afterPageLoad(QString chatId);
  QCoro::Task<ErrorText> requestMessagesAfter(QString chatId, DateTime date);
  QCoro::Task<> sendIncomingDelivered(QString chatId);

  QCoro::Task<> markMessageReadInternal(QString chatId, QString messageId);
  QCoro::Task<> markMessagesReadInternal(QString chatId, QStringList ids, bool force);
  QCoro::Task<bool> sendSetChatMessageStateApi(QString chatId, QString messageId, ChatMessageState state);
  QCoro::Task<> decrementChatUnread(QString chatId, int n);
  void pinUnread(const QString& chatId);
  void scheduleUnreadReconcile(const QString& chatId);
  QCoro::Task<> runUnreadReconcile(QString chatId);
  void cancelUnreadReconcile(const QString& chatId);
  void rememberPurgedReadDeleted(const QString& chatId, const QStringList& ids);
  bool isPurgedReadDeletedSuppressed(const QString& chatId, const QString& messageId);
  void queueReadElsewhereBannerClear(const QString& chatId, const QString& messageId);
  QCoro::Task<> patchChatLastMessageStateIfMatches(QString chatId, QString messageId, ChatMessageState state);
  bool isCountable(const ChatMessage& message, bool selfChat) const;

  QCoro::Task<> dispatchSendMessageParts(QString chatId, QStringList ids, QStringList parts,
                                         std::optional<QString> replyTo);
  QCoro::Task<> insertLocalMessage(ChatMessage message);
  // The server's copy swapped in for the local message, or without one the message marked sent.
  QCoro::Task<> settleSentMessage(QString chatId, QString localId, std::optional<vcapp::ChatMessage> message);

  void clearChatHistoryLocal(const QString& chatId);
  QCoro::Task<> applyChatMessagesInfo(QString chatId, QList<vcapp::ChatMessageInfo> infos);
  template <typename Reply>
  QCoro::Task<ErrorText> groupChange(QCoro::Task<Reply> call);
  using ChatBoundaries = QHash<QString, std::optional<DateTime>>;
  QCoro::Task<bool> applyChatUpdatesPage(QList<vcapp::UpdatedChat> chats, ChatBoundaries* refreshed);
  QCoro::Task<bool> applyDeltaMessages(QString chatId, QStringList ids);
  QCoro::Task<> seedChatUpdatesCursor();

  std::optional<ChatMessage> findMessage(const QString& chatId, const QString& messageId) const;
  std::optional<QList<MessageReaction>> captureReactions(const QString& chatId, const QString& messageId) const;
  QCoro::Task<> patchMessageReactionsLocal(QString chatId, QString messageId, QList<MessageReaction> reactions);
  void forgetViewedReactionsOlderThanWindow();
  void publishUnreadReactions(const QString& chatId, std::optional<QList<MessageReaction>> list, int countDelta,
                              std::optional<int> count);
  QCoro::Task<> setPinnedMessagesLocal(QString chatId, QList<ChatMessage> pins);
  QList<ChatMessage> pinsOf(const QString& chatId) const;
  QList<ChatMessage> mapServerMessages(const vcapp::MessageList& list, const QString& chatId) const;
  QCoro::Task<ErrorText> pinChange(QString chatId, QList<ChatMessage> before, QList<ChatMessage> after,
                                   std::function<QCoro::Task<ErrorText>()> send);

  AppControllerDeps _deps;
  AppState _state = AppState::initial();
  AppState _notifiedState = AppState::initial();  // the state observers were last told of
  bool _publishHeld = false;
  bool _publishPending = false;
  int _publishHolds = 0;  // live PublishHold guards
  std::shared_ptr<SaveBatch> _saveBatch;  // the commits waiting for the next save
  std::weak_ptr<SaveBatch> _runningSave;  // the batch being written
  quint64 _signInGeneration = 0;
  // From the sign-out's save of the empty document to its publish: the state still holds the old account.
  bool _signOutClearing = false;
  int _saveHolds = 0;                     // live SaveHold guards
  bool _saveHeldChanges = false;          // commits made under them, not yet saved
  StateSlices _slices;
  Observable<bool> _signedIn{false};
  Observable<int> _totalUnread{0};
  std::unique_ptr<HistoryAndContactsProvider> _history;
  std::unique_ptr<UserInfoProviders> _userInfo;

  // Session part.
  std::shared_ptr<PendingRun> _accountInfoRun;
  // The sign-in whose push subscription is running (one at a time per sign-in).
  std::optional<quint64> _pushRunGeneration;
  bool _passwordResetOffer = false;
  bool _pinHookOwner = false;
  std::shared_ptr<PendingRun> _logoutRun;

  // Chat store bookkeeping (memory only).
  // The id index (id -> last position) of the chat last merged through an
  // index, with the list it indexes: the chat's next page extends it instead
  // of indexing the whole list again.
  struct MergeIndex {
    QString chatId;
    MessageList list;
    QHash<QString, qsizetype> at;
  };
  std::optional<MergeIndex> _mergeIndex;
  ChatPositions _chatPositions;  // the merges' look-ups in the chat list
  ReadDispatcher _readDispatcher;
  // One messages-after-date request per chat at a time: a call meanwhile
  // joins it (when its date covers the call's) and gets its result.
  struct AfterDateRun {
    DateTime date;
    std::shared_ptr<PendingRun> run;
    std::shared_ptr<ErrorText> result;
  };
  QHash<QString, AfterDateRun> _afterDateRuns;
  // Delivered marks of a chat asked for in one event-loop turn go out as one
  // call; the ids sent and not yet answered are not sent again.
  QHash<QString, std::shared_ptr<PendingRun>> _deliveredTurns;
  QHash<QString, QSet<QString>> _deliveredInFlight;
  QSet<QString> _tailLoadedChatIds;
  QHash<QString, qint64> _readPinnedUntilMicros;
  QList<QString> _reconciledLastMessageIds;  // insertion order, at most 300
  QHash<QString, qint64> _purgedReadDeletedAtMicros;
  QHash<QString, TimerId> _unreadReconcileTimers;
  QSet<QString> _unreadReconcileInFlight;
  QSet<QString> _unreadReconcileRerun;
  QHash<QString, QSet<QString>> _readElsewhereBannerIds;
  TimerId _readElsewhereBannerTimer = 0;
  std::function<void(const QString&, const QSet<QString>&)> _clearMessageNotifications;
  QRandomGenerator _localIdRandom{QRandomGenerator::securelySeeded()};
  // Reactions: a mark raises its chat's epoch (loads that overlap it are
  // dropped); reactions marked viewed in the last 90 s are not listed again.
  // The auto-retry: the last online value seen, its listener and the one run.
  bool _lastOnline = true;
  std::optional<int> _onlineListener;
  bool _autoRetryRunning = false;
  void wireConnectivityAutoRetry();
  void disposeConnectivityListener();
  QHash<QString, qint64> _messageInfoRefreshedAtMicros;  // the last refresh without ids, per chat
  QHash<QString, int> _unreadReactionsEpoch;
  QHash<QString, qint64> _reactionViewedAtMicros;
  // Files: the progress per local id and the one running upload-limit probe.
  Observable<FileUploadProgressMap> _fileUploadProgress;
  std::shared_ptr<PendingRun> _uploadLimitProbe;
  bool hvRequestFromVerifiedCompanion(const QString& kind) const;
  std::optional<MemberDirectory::Member> resolvedMember(const QString& userId) const;
  // The companion link listener: added once, the last offline-or-unlinked value.
  void onHvLinkChanged();
  QMetaObject::Connection _hvLinkListener;
  std::optional<bool> _hvLastOfflineOrUnlinked;
  // An optimistic own message of that kind, sending, under a fresh local id.
  ChatMessageFields optimisticFields(const QString& chatId, const QString& type, QString meta, QString text);
  // The end of a location or contact send: the server's copy swapped in, else the message failed.
  template <typename Reply>
  QCoro::Task<bool> finishKindSend(QString kind, QString chatId, QString localId, QCoro::Task<Reply> call);
  // History re-verification: the one pass, its tally and the manual sync's chats.
  QCoro::Task<> runHistoryReverify();
  void publishHistorySync(bool interrupted, bool running);
  bool _historyReverifyRunning = false;
  std::shared_ptr<PendingRun> _historyReverifyRun;
  quint64 _historyReverifyGeneration = 0;  // the sign-in the running pass belongs to
  std::shared_ptr<HistorySyncTally> _historySyncTally;
  std::optional<QSet<QString>> _manualSyncChatIds;
  quint64 _manualSyncGeneration = 0;  // the sign-in the manual sync's chats belong to
  Observable<std::optional<HistorySyncStatus>> _historySyncStatus{std::nullopt};
  Observable<bool> _historySyncAnnounce{false};

 public:
  // Withdraws the banners of messages read elsewhere (the notification layer
  // installs it).
  void setClearMessageNotifications(std::function<void(const QString&, const QSet<QString>&)> f) {
    _clearMessageNotifications = std::move(f);
  }
  // For tests: the bookkeeping that sign-out must reset.
  int readElsewhereQueuedChats() const { return int(_readElsewhereBannerIds.size()); }
  int reconcileInFlightCount() const { return int(_unreadReconcileInFlight.size()); }
  ReadDispatcher& readDispatcher() { return _readDispatcher; }
};

// The process-wide controller: made from the service registry on first use.
AppController& appControllerProvider();

}  // namespace app
