// AppController: secret mode. Which chats are in it (held in the state, never
// saved), switching it off everywhere, the companion address a chat's texts
// and files are encrypted to, and the account's own address on the server.

#include "app_log_kit/app_log.h"
#include "auth/auth_repository.h"
#include "domain/hv/hv_service.h"
#include "models/name_and_value_meta_lookup.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Keeps the set of chats in secret mode and finds the address that a chat's content is encrypted
// to. The toggles change the set through commit and drop the file decrypt cache when no chat is
// left in it. hvEncryptRecipientForChat reads that set together with the account's own address, so
// it has an answer only once that address is in the state. setAccountHvAddress and
// fetchAccountHvAddress put it there, and both take the server's value over the local one.
QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

QCoro::Task<> AppController::setChatHvEncryption(QString chatId, bool on) {
  // Asking for the mode the chat is already in returns without a write or a cache drop.
  if (_state.data().hvEncryptedChatIds.contains(chatId) == on) co_return;
  AppData d = _state.data();
  if (on) {
    d.hvEncryptedChatIds.insert(chatId);
  } else {
    d.hvEncryptedChatIds.remove(chatId);
  }
  // Read before d is moved into commit, after which it can no longer be relied on.
  const bool nowEmpty = d.hvEncryptedChatIds.isEmpty();
  // The set is not part of the saved document; the write keeps the rest as it is.
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
  // The cache goes only with the last chat: with A and B in secret mode, switching off A keeps it
  // and switching off B then drops it.
  if (!on && nowEmpty && _deps.hv) _deps.hv->dropFileDecryptCache(QStringLiteral("lock off"));
}

QCoro::Task<> AppController::resetHvEncryptionToggles(QString reason) {
  if (_state.data().hvEncryptedChatIds.isEmpty()) co_return;
  appLog(LogLabel::app, QStringLiteral("HV reset chat encryption locks: ") + reason);
  AppData d = _state.data();
  d.hvEncryptedChatIds.clear();
  QCoro::Task<> writing = commit(std::move(d));  // published at once, then saved
  // Dropped between starting the save and waiting for it, so a slow save does not delay it.
  if (_deps.hv) _deps.hv->dropFileDecryptCache(reason);
  co_await std::move(writing);
}

// Gives nullopt when no directory getter is set, when it returns no directory, or when the
// directory has no find function, so callers handle one case only.
std::optional<MemberDirectory::Member> AppController::resolvedMember(const QString& userId) const {
  MemberDirectory* members = _deps.members ? _deps.members() : nullptr;
  if (!members || !members->find) return std::nullopt;
  return members->find(userId);
}

// An empty result means there is no address to encrypt to. Apart from a chat that is not in secret
// mode, the reason is written to the console.
QString AppController::hvEncryptRecipientForChat(const QString& chatId) const {
  const AppData& d = _state.data();
  if (!d.hvEncryptedChatIds.contains(chatId)) return {};
  const QString own = d.accountHvAddress.trimmed();
  // The account's own address is required even when the result would be the peer's.
  if (own.isEmpty()) {
    console(QStringLiteral("[AppCtl/HV] recipient skip chatId=%1: own hvAddress empty").arg(chatId));
    return {};
  }
  const std::optional<Chat> chat = findChatByIdLocal(chatId);
  if (!chat || !isOneToOne((*chat)->type)) {
    console(QStringLiteral("[AppCtl/HV] recipient skip chatId=%1: chat=%2")
                .arg(chatId, chat ? QStringLiteral("not 1:1") : QStringLiteral("null")));
    return {};
  }
  const QString account = d.accountQrId.trimmed();
  // Has to come before the loop, which skips the account's own id and would find nobody in a self
  // chat.
  if (chat->isSelfChatFor(account)) return own;
  for (const QString& id : (*chat)->participantIds) {
    if (id.isEmpty() || id == account) continue;
    // Contacts are asked before the member directory, and a blank address does not end the search.
    // A contact whose hvAddress is two spaces trims to empty and is logged; if the directory then
    // holds "abc" for that id, "abc" is returned.
    for (const PelorinContact& contact : d.pelorinContacts) {
      if (contact.id != id) continue;
      const QString address = contact.hvAddress.trimmed();
      if (!address.isEmpty()) return address;
      console(QStringLiteral("[AppCtl/HV] peer contact id=%1 has empty hvAddress").arg(id));
    }
    if (const std::optional<MemberDirectory::Member> member = resolvedMember(id)) {
      const QString address = member->hvAddress.trimmed();
      if (!address.isEmpty()) return address;
    }
    console(QStringLiteral("[AppCtl/HV] peer id=%1 no hvAddress (contact/resolved cache miss)").arg(id));
  }
  return {};
}

QCoro::Task<ErrorText> AppController::setAccountHvAddress(QString address) {
  QPointer<AppController> self(this);
  try {
    QCoro::Task<vcapp::SetAccountMetaResponse> call = _deps.api->setAccountMeta(address);
    const vcapp::SetAccountMetaResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> lookUp = errorTextFor(reply.result);
      const QString text = co_await std::move(lookUp);
      co_return text;
    }
    // What the server reports back counts as the truth. If the reply has no info, the requested
    // address is assumed to have been kept.
    const QString kept = reply.info ? name_and_value_meta_lookup::hvAddress(reply.info->meta) : address;
    if (kept != address) {
      appLog(LogLabel::app,
             QStringLiteral("setAccountHvAddress: asked %1, server kept %2").arg(quoted(address), quoted(kept)));
    }
    AppData d = _state.data();
    // Stored even when it differs from the request, so the state follows the server. Asked for "a"
    // with "b" kept, the state gets "b", the caller gets an error text and nothing is pushed to
    // peers.
    d.accountHvAddress = kept;
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    if (!self) co_return std::nullopt;
    if (kept != address) co_return QStringLiteral("hv.address not applied (server: %1)").arg(quoted(kept));
    // Reached only when the server kept the requested address; clearing it is stored but not
    // pushed.
    if (!address.isEmpty()) pushOwnHvPeerInfo(address);
    co_return std::nullopt;
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("setAccountHvAddress"), std::current_exception());
    co_return errorTextForm(std::current_exception());
  }
}

QCoro::Task<std::optional<QString>> AppController::fetchAccountHvAddress() {
  QPointer<AppController> self(this);
  try {
    if (_deps.sessions) {
      // The session value itself is not used; the wait only makes sure it has been retrieved
      // before the account info is requested.
      QCoro::Task<QString> session = _deps.sessions->retrieveSession();
      co_await std::move(session);
      if (!self) co_return std::nullopt;
    }
    QCoro::Task<vcapp::GetAccountInfoResponse> call = _deps.api->getAccountInfo();
    const vcapp::GetAccountInfoResponse reply = co_await std::move(call);
    // nullopt means no answer was obtained. A returned string, even an empty one, was read from
    // the server's meta.
    if (!self || reply.result != 0 || !reply.info) co_return std::nullopt;
    const QString address = name_and_value_meta_lookup::hvAddress(reply.info->meta);
    // An unchanged address causes no commit. The state is read anew here because it may have
    // changed during the waits.
    if (address != _state.data().accountHvAddress) {
      AppData d = _state.data();
      d.accountHvAddress = address;
      QCoro::Task<> writing = commit(std::move(d));
      co_await std::move(writing);
      if (!self) co_return std::nullopt;
    }
    co_return address;
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("fetchAccountHvAddress"), std::current_exception());
    co_return std::nullopt;
  }
}

}  // namespace app
