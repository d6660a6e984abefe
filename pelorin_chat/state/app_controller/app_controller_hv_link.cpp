// AppController: the companion link's side of the chat store. The hooks the
// link calls for the companion's own sends and its "who" questions, the
// listener that switches secret mode off when the link goes offline or is
// unlinked, and the names and avatars told to the companion.

#include <QTimer>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/hv/hv_service.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Both objects are held through QPointer because either may be destroyed while the look-up waits.
// The address is taken by value so that it lives in the coroutine's frame instead of pointing into
// the caller's.
QCoro::Task<> pushPeerInfoFor(QPointer<AppController> self, QPointer<HvService> hv, QString address) {
  QCoro::Task<std::optional<HvPeerInfo>> asking = self->peerInfoForHvAddress(address);
  const std::optional<HvPeerInfo> info = co_await std::move(asking);
  // No info means that no user, or neither a name nor a picture link, was found. Nothing is pushed
  // then.
  if (!self || !hv || !info) co_return;
  QCoro::Task<> pushing = hv->pushPeerInfo(address, info->name, info->avatarBase64);
  co_await std::move(pushing);
}

// The answer is the reason for a refusal, and an empty one means the message was sent. The hook
// gives the recipient first while acceptHvOutgoingMessage takes the armoured text first. Both are
// strings, so a swap would still compile.
QCoro::Task<std::optional<QString>> answerOutgoingMessage(QPointer<AppController> self, QString recipient,
                                                          QString armored) {
  // The link can still hold the hook after the controller is gone. The bound QPointer is null by
  // then, and the request gets the same answer as a failed send.
  if (!self) co_return QStringLiteral("send_error");
  QCoro::Task<std::optional<QString>> accepting = self->acceptHvOutgoingMessage(armored, recipient);
  const std::optional<QString> reason = co_await std::move(accepting);
  co_return reason;
}

QCoro::Task<std::optional<QString>> answerOutgoingFile(QPointer<AppController> self, QString recipient, QString path) {
  if (!self) co_return QStringLiteral("send_error");
  QCoro::Task<std::optional<QString>> accepting = self->acceptHvOutgoingFile(recipient, path);
  const std::optional<QString> reason = co_await std::move(accepting);
  co_return reason;
}

// An empty answer stands both for a controller that is gone and for an address about which nothing
// is known.
QCoro::Task<std::optional<HvPeerInfo>> answerWho(QPointer<AppController> self, QString address) {
  if (!self) co_return std::nullopt;
  QCoro::Task<std::optional<HvPeerInfo>> asking = self->peerInfoForHvAddress(address);
  const std::optional<HvPeerInfo> info = co_await std::move(asking);
  co_return info;
}

}  // namespace

// May be called again: the hooks are then replaced, while the listener is connected once.
void AppController::wireHvOutgoingMessages() {
  if (!_deps.hv) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_message wire skip: no HvService"));
    return;
  }
  QPointer<AppController> self(this);
  HvHooks hooks;
  // bind_front stores the QPointer itself, so a hook neither keeps the controller alive nor holds
  // a dangling pointer. Each answer function checks it before use.
  hooks.outgoingMessage = std::bind_front(answerOutgoingMessage, self);
  hooks.outgoingFile = std::bind_front(answerOutgoingFile, self);
  hooks.peerInfo = std::bind_front(answerWho, self);
  _deps.hv->setHooks(std::move(hooks));
  // The stored connection doubles as the "already listening" flag, and disposeHvOutgoingMessages
  // clears it.
  if (!_hvLinkListener) {
    _hvLinkListener = connect(_deps.hv, &HvService::changed, this, &AppController::onHvLinkChanged);
    // The link may have been offline before the connection was made, and no signal would tell of
    // that. One evaluation is therefore queued on the event loop, and it is dropped if the
    // controller is destroyed first.
    QTimer::singleShot(0, this, &AppController::onHvLinkChanged);
  }
  appLog(LogLabel::app, QStringLiteral("HV outgoing_message handler wired"));
  fireAndForget(_deps.hv->ensurePushConnection(), QStringLiteral("HV ensurePushConnection"));
}

void AppController::disposeHvOutgoingMessages() {
  if (!_deps.hv) return;
  _deps.hv->setHooks({});
  // The exchange empties the member while handing over the old connection, so a second call does
  // nothing and a later wiring connects anew.
  if (_hvLinkListener) disconnect(std::exchange(_hvLinkListener, {}));
}

void AppController::onHvLinkChanged() {
  if (!_deps.hv) return;
  const HvService& hv = *_deps.hv;
  // Before the stored token has been read, no token does not mean unlinked.
  const bool offlineOrUnlinked = hv.offline() || (hv.tokenRead() && !hv.linked());
  // Only the change to offline or unlinked acts, not each signal. After an online state, the
  // evaluations offline, offline, online, offline start the reset at the first and at the last
  // one.
  if (offlineOrUnlinked && _hvLastOfflineOrUnlinked != true) {
    startBackground(resetHvEncryptionToggles(QStringLiteral("HV offline/unlinked")), QStringLiteral("HV reset"));
  }
  // Stored on every evaluation, the online ones too, because that is what arms the reset for the
  // next loss of the link.
  _hvLastOfflineOrUnlinked = offlineOrUnlinked;
}

void AppController::pushOwnHvPeerInfo(const QString& address) {
  if (!_deps.hv || !_deps.hv->linked()) return;
  startBackground(pushPeerInfoFor(QPointer<AppController>(this), QPointer<HvService>(_deps.hv), address),
                  QStringLiteral("HV own peer info"));
}

// Sends the name given by the caller, not the one stored in the contact, and passes no picture.
void AppController::pushHvPeerNameFor(const QString& contactId, const QString& name) {
  if (!_deps.hv || !_deps.hv->linked()) return;
  for (const PelorinContact& contact : _state.data().pelorinContacts) {
    if (contact.id != contactId) continue;
    const QString address = contact.hvAddress.trimmed();
    // Goes on instead of returning: another entry with the same id may still have an address.
    if (address.isEmpty()) continue;
    fireAndForget(_deps.hv->pushPeerInfo(address, name, std::nullopt), QStringLiteral("HV peer name"));
    return;
  }
}

// Finds the user for the address, first from local data and then with a look-up that may wait, and
// takes name and picture link from the account, the contacts or the member directory, in that
// order.
QCoro::Task<std::optional<HvPeerInfo>> AppController::peerInfoForHvAddress(QString address) {
  QPointer<AppController> self(this);
  std::optional<QString> userId = userIdForHvRecipient(address);
  if (!userId) {
    QCoro::Task<std::optional<QString>> resolving = resolveUserIdForHvRecipientAsync(address);
    userId = co_await std::move(resolving);
    if (!self) co_return std::nullopt;
  }
  if (!userId) {
    console(QStringLiteral("[HV] who resolver: no userId for ") + address);
    co_return std::nullopt;
  }
  // This reference is taken after the look-up's wait and is not used past the next one, since the
  // state may be replaced meanwhile. Only the copied strings cross the picture's wait.
  const AppData& d = _state.data();
  QString name;
  QString avatarUrl;
  const QString account = d.accountQrId.trimmed();
  // An account without an id makes userIdForHvRecipient return an empty string for the own
  // address. The empty check keeps two empty ids from counting as a match.
  if (!account.isEmpty() && account == *userId) {
    name = d.accountName.trimmed();
    avatarUrl = d.accountAvatarUrl.trimmed();
    console(QStringLiteral("[HV] who resolver: own address, name=%1 avatarUrl=%2")
                .arg(quoted(name), yesNo(!avatarUrl.isEmpty())));
  } else {
    for (const PelorinContact& contact : d.pelorinContacts) {
      if (contact.id != *userId) continue;
      name = contact.name.trimmed();
      avatarUrl = contact.avatarUrl.trimmed();
      break;
    }
    // The directory is asked only if the contact gave neither value. A contact with a name but no
    // picture link keeps its name and is answered without a picture.
    if (name.isEmpty() && avatarUrl.isEmpty()) {
      if (const std::optional<MemberDirectory::Member> member = resolvedMember(*userId)) {
        name = member->name.trimmed();
        avatarUrl = member->avatarUrl.trimmed();
      }
    }
    console(QStringLiteral("[HV] who resolver: userId=%1 name=%2 avatarUrl=%3")
                .arg(*userId, quoted(name), yesNo(!avatarUrl.isEmpty())));
  }
  if (name.isEmpty() && avatarUrl.isEmpty()) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> preparing = hvAvatarBase64FromUrl(avatarUrl);
  const std::optional<QString> avatar = co_await std::move(preparing);
  if (!self) co_return std::nullopt;
  // A failed picture does not hold back the name. An empty name is sent as unset, not as an empty
  // text.
  co_return HvPeerInfo{.avatarBase64 = avatar, .name = name.isEmpty() ? std::nullopt : std::optional<QString>(name)};
}

// Failures end here as a log line and an empty result, so the caller needs no handling of its own.
QCoro::Task<std::optional<QString>> AppController::hvAvatarBase64FromUrl(QString url) {
  if (url.isEmpty()) co_return std::nullopt;
  QPointer<HvService> hv(_deps.hv);
  try {
    // Thrown inside the try so that a missing dependency takes the same logged path as a failed
    // download.
    if (!_deps.imageBytesForUrl) throw std::runtime_error("no image download cache");
    if (!hv) throw std::runtime_error("no HvService");
    QCoro::Task<QByteArray> fetching = _deps.imageBytesForUrl(url);
    const QByteArray bytes = co_await std::move(fetching);
    if (!hv) co_return std::nullopt;
    QCoro::Task<std::optional<QString>> preparing = hv->preparePeerAvatarBase64(bytes);
    const std::optional<QString> base64 = co_await std::move(preparing);
    console(QStringLiteral("[HV] avatar prepared: src=%1B b64=%2")
                .arg(bytes.size())
                .arg(base64 ? QString::number(base64->size()) : QStringLiteral("null")));
    co_return base64;
  } catch (...) {
    const QString error = errorTextForm(std::current_exception());
    console(QStringLiteral("[HV] avatar fetch failed: ") + error);
    appLog(LogLabel::app, QStringLiteral("HV who: avatar fetch failed: ") + error);
    co_return std::nullopt;
  }
}

}  // namespace app
