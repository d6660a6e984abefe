// AppController: messages and files that the companion encryption app sends
// out by itself, and armoured texts the chat screen encrypted. The
// recipient's companion address leads to a user and to the one-to-one chat
// with that user, where the armoured text or the container is sent like any
// other. Companion requests are served only while the link reports a
// verified, paired companion, and a named file must pass the one check of
// the companion's paths (a regular local container file).

#include <QFileInfo>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/hv/hv_files.h"
#include "domain/hv/hv_helpers.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// The first participant that is not the account itself.
std::optional<QString> peerOf(const Chat& chat, const QString& own) {
  // Empty ids are skipped, so a blank participant is not taken for the peer.
  for (const QString& id : chat->participantIds) {
    if (!id.isEmpty() && id != own) return id;
  }
  return std::nullopt;
}

// Both given and the text armoured; else the skip is logged.
bool armoredPayloadOk(const QString& text, const QString& address) {
  if (!text.isEmpty() && !address.isEmpty() && hvLooksArmored(text)) return true;
  // Logs the length of the text, not its content.
  appLog(LogLabel::app, QStringLiteral("HV outgoing_message skip: bad payload recipient=%1 armoredLen=%2")
                            .arg(address)
                            .arg(text.size()));
  return false;
}

}  // namespace

// Answers from data already in memory, without waiting: the own address first, then the contacts,
// then the member directory, and the first match wins. The id may be an empty string when the
// account has none, so callers must test for that as well.
std::optional<QString> AppController::userIdForHvRecipient(const QString& address) const {
  const QString wanted = address.trimmed();
  // Without this check an empty address would match the first contact that has no companion
  // address.
  if (wanted.isEmpty()) return std::nullopt;
  const AppData& d = _state.data();
  if (wanted == d.accountHvAddress.trimmed()) return d.accountQrId.trimmed();
  for (const PelorinContact& contact : d.pelorinContacts) {
    if (contact.hvAddress.trimmed() == wanted) return contact.id;
  }
  // Both the directory and its listing function are optional.
  MemberDirectory* members = _deps.members ? _deps.members() : nullptr;
  if (members && members->all) {
    for (const MemberDirectory::Member& member : members->all()) {
      if (member.hvAddress.trimmed() == wanted) return member.userId;
    }
  }
  return std::nullopt;
}

// The slower look-up, for addresses the local one did not find. It goes through the one-to-one
// chats in order and has the directory resolve the peers it does not know yet, one after the
// other, stopping at the first whose address matches.
QCoro::Task<std::optional<QString>> AppController::resolveUserIdForHvRecipientAsync(QString address) {
  const QString wanted = address.trimmed();
  if (wanted.isEmpty()) co_return std::nullopt;
  const QString own = _state.data().accountQrId.trimmed();
  if (wanted == _state.data().accountHvAddress.trimmed()) co_return own;
  QPointer<AppController> self(this);
  // The list as it is now: a look-up's wait may change the state.
  const QList<Chat> chats = _state.data().chats;
  for (const Chat& chat : chats) {
    if (!isOneToOne(chat->type) || chat.isSelfChatFor(own)) continue;
    const std::optional<QString> peer = peerOf(chat, own);
    if (!peer) continue;
    bool contactMatches = false;
    // Read from the state again for each chat, so contacts that arrived during an earlier wait are
    // seen.
    for (const PelorinContact& contact : _state.data().pelorinContacts) {
      if (contact.id == *peer && contact.hvAddress.trimmed() == wanted) contactMatches = true;
    }
    if (contactMatches) co_return *peer;
    if (const std::optional<MemberDirectory::Member> member = resolvedMember(*peer)) {
      if (member->hvAddress.trimmed() == wanted) co_return *peer;
      // The member is known and has another address, so resolving it is skipped.
      continue;
    }
    // Fetched anew in each round and not used after the wait below.
    MemberDirectory* members = _deps.members ? _deps.members() : nullptr;
    if (!members || !members->resolve) continue;
    QCoro::Task<bool> resolving = members->resolve(*peer);
    const bool resolved = co_await std::move(resolving);
    if (!self) co_return std::nullopt;
    if (!resolved) continue;
    // resolve only reports success, so the member itself has to be read from the directory again.
    const std::optional<MemberDirectory::Member> member = resolvedMember(*peer);
    if (member && member->hvAddress.trimmed() == wanted) co_return *peer;
  }
  co_return std::nullopt;
}

std::optional<QString> AppController::findSelfChatIdLocal() const {
  for (const Chat& chat : _state.data().chats) {
    if (chat->type == ChatType::personal) return chat->id;
  }
  return std::nullopt;
}

std::optional<QString> AppController::findOneToOneChatIdLocal(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  const QString own = _state.data().accountQrId.trimmed();
  // The own id is filtered out of the sets compared below and could never match there, so it is
  // handled first.
  if (userId == own) return findSelfChatIdLocal();
  for (const Chat& chat : _state.data().chats) {
    if (!isOneToOne(chat->type)) continue;
    QSet<QString> others;
    for (const QString& id : chat->participantIds) {
      if (!id.isEmpty() && id != own) others.insert(id);
    }
    // The other participants must be exactly this one user. With "me" as the own id, [me, u7, u7]
    // gives {u7} and matches u7, while [me, u7, u8] does not.
    if (others == QSet<QString>{userId}) return chat->id;
  }
  return std::nullopt;
}

// The result holds either a chat id or a reason, never both. The kind only labels the log lines.
QCoro::Task<HvPushTarget> AppController::hvPushChatId(QString recipient, QString kind) {
  if (!_state.data().isLoggedIn) {
    appLog(LogLabel::app, QStringLiteral("HV %1 skip: not logged in").arg(kind));
    co_return HvPushTarget{std::nullopt, QStringLiteral("not_logged_in")};
  }
  QPointer<AppController> self(this);
  std::optional<QString> userId = userIdForHvRecipient(recipient);
  // An empty id counts as not found, so the waiting look-up gets its turn.
  if (!userId || userId->isEmpty()) {
    QCoro::Task<std::optional<QString>> resolving = resolveUserIdForHvRecipientAsync(recipient);
    userId = co_await std::move(resolving);
    if (!self) co_return HvPushTarget{std::nullopt, QStringLiteral("not_logged_in")};
  }
  if (!userId || userId->isEmpty()) {
    appLog(LogLabel::app, QStringLiteral("HV %1 skip: no userId for recipient=%2").arg(kind, recipient));
    co_return HvPushTarget{std::nullopt, QStringLiteral("no_peer")};
  }
  // Only an existing chat is used. None is created for a recipient without one.
  const std::optional<QString> chatId = findOneToOneChatIdLocal(*userId);
  if (!chatId) {
    appLog(LogLabel::app,
           QStringLiteral("HV %1 skip: no 1-1 chat for userId=%2 recipient=%3").arg(kind, *userId, recipient));
    co_return HvPushTarget{std::nullopt, QStringLiteral("no_chat")};
  }
  appLog(LogLabel::app, QStringLiteral("HV %1 → chatId=%2 recipient=%3").arg(kind, *chatId, recipient));
  co_return HvPushTarget{chatId, std::nullopt};
}

// Both companion entry points call this before they look at the payload. A missing service is
// refused like an unverified peer.
bool AppController::hvRequestFromVerifiedCompanion(const QString& kind) const {
  if (_deps.hv && _deps.hv->hasVerifiedPeer()) return true;
  appLog(LogLabel::app, QStringLiteral("HV %1 refused: no verified paired companion").arg(kind));
  return false;
}

QCoro::Task<std::optional<QString>> AppController::acceptHvOutgoingMessage(QString armored, QString recipient) {
  const QString kind = QStringLiteral("outgoing_message");
  if (!hvRequestFromVerifiedCompanion(kind)) co_return QStringLiteral("not_paired");
  // The trimmed text is the one that is checked, remembered and sent, so the remembered plaintext
  // belongs to exactly the text in the chat.
  const QString text = armored.trimmed();
  const QString address = recipient.trimmed();
  if (!armoredPayloadOk(text, address)) co_return QStringLiteral("bad_payload");
  QPointer<AppController> self(this);
  QCoro::Task<HvPushTarget> finding = hvPushChatId(address, kind);
  const HvPushTarget target = co_await std::move(finding);
  if (!self) co_return QStringLiteral("send_error");
  // hvPushChatId sets a reason whenever it gives no chat id, so this is never mistaken for the
  // empty "sent" answer.
  if (!target.chatId) co_return target.reason;
  rememberHvOutgoingPlaintext(text, std::nullopt);
  QCoro::Task<ErrorText> sending = sendMessage(*target.chatId, text);
  const ErrorText error = co_await std::move(sending);
  // No member is touched after this wait, so the controller need not be checked again.
  if (error) co_return QStringLiteral("send_error");
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppController::acceptHvOutgoingFile(QString recipient, QString path) {
  const QString kind = QStringLiteral("outgoing_file");
  if (!hvRequestFromVerifiedCompanion(kind)) co_return QStringLiteral("not_paired");
  const QString address = recipient.trimmed();
  // Used for the log line only, which thus shows the file name without its folders.
  const QString name = QFileInfo(path).fileName();
  // The path sent further down is the one this check returns, not the one in the request.
  const std::optional<QString> container = hvAcceptedPeerFile(path, HvPeerFileKind::container);
  if (address.isEmpty() || !container) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_file skip: bad payload recipient=%1 file=%2").arg(address, name));
    co_return QStringLiteral("bad_payload");
  }
  QPointer<AppController> self(this);
  QCoro::Task<HvPushTarget> finding = hvPushChatId(address, kind);
  const HvPushTarget target = co_await std::move(finding);
  if (!self) co_return QStringLiteral("send_error");
  if (!target.chatId) co_return target.reason;
  QCoro::Task<ErrorText> sending =
      sendChatFile(*target.chatId, *container, std::nullopt, QStringLiteral("application/octet-stream"), true);
  const ErrorText error = co_await std::move(sending);
  if (error) co_return QStringLiteral("send_error");
  co_return std::nullopt;
}

// Returns only an error of the send itself. A bad payload or a recipient without a chat is logged
// and gives an empty result, as a successful send does.
QCoro::Task<ErrorText> AppController::sendHvArmoredMessage(QString armored, QString plaintext, QString recipient) {
  const QString text = armored.trimmed();
  const QString address = recipient.trimmed();
  if (!armoredPayloadOk(text, address)) co_return std::nullopt;
  QPointer<AppController> self(this);
  QCoro::Task<HvPushTarget> finding = hvPushChatId(address, QStringLiteral("outgoing_message"));
  const HvPushTarget target = co_await std::move(finding);
  if (!self || !target.chatId) co_return std::nullopt;
  // The screen already knows the plaintext, so a non-blank one is stored directly and no
  // decryption is needed.
  rememberHvOutgoingPlaintext(text, plaintext);
  QCoro::Task<ErrorText> sending = sendMessage(*target.chatId, text);
  const ErrorText error = co_await std::move(sending);
  co_return error;
}

// A given plaintext is stored trimmed. A missing or blank one is obtained by decrypting the
// armoured text in the background, so the send that follows does not wait for it.
void AppController::rememberHvOutgoingPlaintext(const QString& armored, const std::optional<QString>& plaintext) {
  if (!_deps.hv) return;
  const QString plain = plaintext.value_or(QString()).trimmed();
  if (!plain.isEmpty()) {
    _deps.hv->rememberPlaintext(armored, plain);
    return;
  }
  fireAndForget(cacheHvOutgoingPlaintextIfPossible(armored), QStringLiteral("HV outgoing plaintext"));
}

QCoro::Task<> AppController::cacheHvOutgoingPlaintextIfPossible(QString armored) {
  QPointer<HvService> hv(_deps.hv);
  // A text whose decryption is already cached is not decrypted a second time.
  if (!hv || hv->cachedDecrypt(armored)) co_return;
  try {
    QCoro::Task<HvDecryptResult> decrypting = hv->decrypt(armored);
    // The result is dropped on purpose, and the service pointer is not used after this wait.
    co_await std::move(decrypting);
  } catch (...) {
    // Only a cache fill: the text shows armoured until the next decrypt.
  }
}

}  // namespace app
