/*
 * Works out whether a one-to-one chat has a partner address to encrypt to, and runs the flows that
 * switch the chat's secret mark on or off. The address is computed from the app data, the service
 * and the member cache at each call, so none is stored here; the mark is the chat id in
 * hvEncryptedChatIds, changed through setChatHvEncryption. A lock tap leads to enabling, leaving,
 * inviting the partner or the link wizard, and placeholders and replies enter the same enabling
 * flow. The coroutines can outlive the screen, so they test a QPointer to this object and
 * mounted() before touching members after a wait.
 */
#include "ui/chat_detail_screen/parts/chat_secret_mode.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/standard_sheets.h"
#include "domain/hv/hv_helpers.h"
#include "domain/hv/hv_service.h"
#include "models/message_meta.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_model.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/lock/pin_screens.h"
#include "ui/settings/prompt_sheets.h"

namespace app {

namespace {

// Empty when no look-up is installed as well as when the member is unknown, so hvPartnerAddress
// treats both as an address not found yet.
QString memberHvAddressOf(const QString& userId) {
  const auto& lookup = messageActionServices().resolvedMember;
  if (!lookup) return {};
  const std::optional<ResolvedMember> member = lookup(userId);
  return member ? member->hvAddress.trimmed() : QString();
}

}  // namespace

// Tries the participants in order, each first in the contacts and then in the member cache. With
// account "me" and participants "", "me", "u7", the first two are skipped and u7 decides. A null
// service, or one whose token is not read yet, does not refuse: the answer then rests on the
// stored data alone.
QString hvPartnerAddress(const std::optional<Chat>& chat, const AppData& data, const HvService* hv,
                         const std::function<QString(const QString& userId)>& memberHvAddress) {
  // Once the token has been read, no token means no partner.
  if (hv && hv->tokenRead() && !hv->linked()) return {};
  // The account's own address is a precondition: without it the result is empty even when the
  // partner's address is known.
  const QString own = data.accountHvAddress.trimmed();
  if (!chat || !isOneToOne((*chat)->type) || own.isEmpty()) return {};
  const QString account = data.accountQrId.trimmed();
  // Must come before the loop, which skips the account's own id and would find no address for a
  // chat with oneself.
  if (chat->isSelfChatFor(account)) return own;
  for (const QString& id : (*chat)->participantIds) {
    if (id.isEmpty() || id == account) continue;
    // An app contact decides at once, also with an empty address.
    for (const PelorinContact& c : data.pelorinContacts) {
      if (c.id == id) return c.hvAddress.trimmed();
    }
    // An empty cache answer does not end the search, unlike a contact's empty address: the next
    // participant is tried.
    const QString cached = memberHvAddress ? memberHvAddress(id).trimmed() : QString();
    if (!cached.isEmpty()) return cached;
  }
  return {};
}

// False without a service too, so code that has just seen true uses ports().hv without a null test
// of its own.
bool ChatSecretMode::linked() const {
  const HvService* hv = _core.ports().hv;
  return hv && hv->linked();
}

QString ChatSecretMode::_hvPartnerAddress() const {
  const AppData& d = _core.app().data();
  return hvPartnerAddress(findChatById(d, _core.fields().chatId), d, _core.ports().hv, memberHvAddressOf);
}

bool ChatSecretMode::_hvAvailableForChat() const { return !_hvPartnerAddress().isEmpty(); }

bool ChatSecretMode::secretModeMarked() const {
  return _core.app().data().hvEncryptedChatIds.contains(_core.fields().chatId);
}

// Empty for two reasons: the chat is not marked, or it is marked and the partner has no address. A
// caller that must tell them apart also needs secretModeMarked().
QString ChatSecretMode::_hvActiveEncryptAddress() const { return secretModeMarked() ? _hvPartnerAddress() : QString(); }

// A notice port, when set, replaces the toast; the two are not shown together.
void ChatSecretMode::showNotice(const QString& text) {
  QWidget* context = _core.screenWidget();
  if (const auto& notice = _core.ports().appBar.showNotice) {
    notice(context, text);
    return;
  }
  kit::showApplicationToast(context, text);
}

// ---- the lock -----------------------------------------------------------------------

QCoro::Task<> ChatSecretMode::_onHvLockTap(bool secretModeOn) {
  // Taken before the first wait, because the screen may be closed and this object deleted while
  // the coroutine is suspended.
  QPointer<ChatSecretMode> self(this);
  if (linked()) {
    auto probing = _core.ports().hv->probePresence();
    co_await probing;
    if (!self || !self->_core.mounted()) co_return;
    // Tested after the probe, so the decision uses the contacts, the cache and the link as they
    // stand now and not as they were at the tap.
    if (self->_hvAvailableForChat()) {
      if (secretModeOn) {
        self->_exitHvMode(false);
      } else {
        auto enabling = self->_enableHvMode();
        co_await enabling;
      }
      // Enabling may have waited on several prompts, so the object is tested once more before its
      // hooks are read.
      if (self && self->_core.mounted() && self->hooks.focusInput) self->hooks.focusInput();
      co_return;
    }
    auto inviting = self->_hvOfferInvitePartner();
    co_await inviting;
    co_return;
  }
  // Without a link, a peer known to lack the app gets the install invitation in place of the link
  // wizard. If either hook is unset, the wizard is offered.
  if (hooks.peerHasNoApp && hooks.peerHasNoApp() && hooks.offerAppInstallInvite) {
    auto offering = hooks.offerAppInstallInvite();
    co_await offering;
    co_return;
  }
  auto connecting = _hvOfferConnect();
  co_await connecting;
}

// Passes a row of gates: the companion running, its link confirmed, a PIN configured, the owner
// confirmed. The mark is set after the last one, so a refusal or a closed screen at an earlier
// step leaves the chat as it was.
QCoro::Task<> ChatSecretMode::_enableHvMode() {
  QPointer<ChatSecretMode> self(this);
  QPointer<QWidget> context(_core.screenWidget());
  HvService* hv = _core.ports().hv;
  const AppLocalizations t = textsFor(context);
  if (linked() && !hv->isRunning()) {
    auto asking = kit::showAppConfirmBottomSheet(context, t.cancel(), t.hvLaunchAction(), kit::Icon::infoOutline,
                                                 t.hvLaunchOffer());
    const std::optional<bool> launch = co_await asking;
    // The answer has three states: true goes on, while false and no value (no choice made) both
    // stop here.
    if (launch != true || !self || !self->_core.mounted()) co_return;
    auto launching = hv->launchApp();
    const bool started = co_await launching;
    if (!self || !self->_core.mounted()) co_return;
    if (!started) {
      // hvErrorMessage takes an exception, so one is made without being thrown, to get the same
      // wording as a failed call to the companion.
      self->showNotice(hvErrorMessage(t, std::make_exception_ptr(HvIpcError(QStringLiteral("unavailable"),
                                                                            QStringLiteral("unavailable")))));
      co_return;
    }
    auto confirming = hv->confirmLinkAfterLaunch();
    const std::optional<bool> confirmed = co_await confirming;
    if (!self || !self->_core.mounted()) co_return;
    // An explicit false alone leads to the link wizard. No value means the link could not be told
    // either way, and the flow goes on to the PIN step.
    if (confirmed == false) {
      auto connecting = self->_hvOfferConnect();
      co_await connecting;
      co_return;
    }
  }
  const AppBarPorts& ports = self->_core.ports().appBar;
  bool pin = false;
  // A port, when set, takes the place of the built-in PIN screen; the owner's confirmation below
  // follows the same pattern.
  if (ports.ensurePinConfigured) {
    auto ensuring = ports.ensurePinConfigured(context);
    pin = co_await ensuring;
  } else {
    auto ensuring = ensurePinConfigured(context);
    pin = co_await ensuring;
  }
  if (!pin || !self || !self->_core.mounted()) co_return;
  bool owner = false;
  if (self->_core.ports().appBar.confirmOwner) {
    auto confirming = self->_core.ports().appBar.confirmOwner(context, t.hvSecretModeConfirmReason());
    owner = co_await confirming;
  } else {
    auto confirming = confirmOwner(context, t.hvSecretModeConfirmReason());
    owner = co_await confirming;
  }
  if (!owner || !self || !self->_core.mounted()) co_return;
  auto switching = self->_core.app().setChatHvEncryption(self->_core.fields().chatId, true);
  co_await switching;
}

void ChatSecretMode::_exitHvMode(bool inDispose) {
  QPointer<AppController> app(&_core.app());
  const QString chatId = _core.fields().chatId;
  // The queued call runs on a later turn of the event loop, when this object may be gone. It
  // therefore captures the chat id by value and a guarded controller pointer, never `this`, and
  // leaves the input focus alone.
  if (inDispose) {
    // After the tear-down.
    QMetaObject::invokeMethod(
        app, [app, chatId] {
          if (app) fireAndForget(app->setChatHvEncryption(chatId, false), QStringLiteral("ChatDetail/HV exit"));
        },
        Qt::QueuedConnection);
    return;
  }
  fireAndForget(_core.app().setChatHvEncryption(chatId, false), QStringLiteral("ChatDetail/HV exit"));
  if (hooks.focusInput) hooks.focusInput();
}

// Carries secret mode over from another chat: with the set holding chat A, opening chat B marks B
// as well, if B has a partner address. With an empty set there is no mode to carry over. The mark
// is set directly, without the prompts of _enableHvMode.
void ChatSecretMode::_maybeAutoEnterHvMode() {
  const bool keep = _core.ports().keepHvModeAcrossChats ? _core.ports().keepHvModeAcrossChats() : HvPrefs::keepModeAcrossChats;
  const QSet<QString>& on = _core.app().data().hvEncryptedChatIds;
  if (!keep || !linked() || on.isEmpty() || on.contains(_core.fields().chatId) || !_hvAvailableForChat()) return;
  fireAndForget(_core.app().setChatHvEncryption(_core.fields().chatId, true), QStringLiteral("ChatDetail/HV auto"));
}

// Looks up the first participant other than the account, and returns at once when an address is
// already known. Chats that are not one-to-one are left alone.
QCoro::Task<> ChatSecretMode::_maybeResolveHvPartnerAddress() {
  const AppData& d = _core.app().data();
  const std::optional<Chat> chat = findChatById(d, _core.fields().chatId);
  if (!chat || !isOneToOne((*chat)->type) || !_hvPartnerAddress().isEmpty()) co_return;
  const QString own = d.accountQrId.trimmed();
  QString peer;
  for (const QString& id : (*chat)->participantIds) {
    if (!id.isEmpty() && id != own) {
      peer = id;
      break;
    }
  }
  const auto& resolve = messageActionServices().resolveMemberIntoCache;
  if (peer.isEmpty() || !resolve) co_return;
  QPointer<ChatSecretMode> self(this);
  auto resolving = resolve(peer);
  const bool answered = co_await resolving;
  if (!answered || !self || !self->_core.mounted()) co_return;
  // The look-up filled the cache that hvPartnerAddress reads, so the screen is rebuilt. The
  // automatic switch-on is then tried again, since a missing address would have stopped it before.
  self->_core.rebuild();
  self->_maybeAutoEnterHvMode();
}

// Without a wizard port this writes a log line and returns, so callers can await it in either
// case.
QCoro::Task<> ChatSecretMode::_hvOfferConnect() {
  const auto& wizard = _core.ports().appBar.showHvLinkWizard;
  if (!wizard) {
    qInfo().noquote() << "[ChatDetail/HV] no link wizard in this build";
    co_return;
  }
  auto showing = wizard(_core.screenWidget(), _core.fields().chatId);
  co_await showing;
}

// Reached from the lock when the account is linked but the partner has no address. It refreshes
// both sources before inviting: the contacts first, because they take precedence over the cache,
// and the member look-up then returns early if they supplied the address.
QCoro::Task<> ChatSecretMode::_hvOfferInvitePartner() {
  QPointer<ChatSecretMode> self(this);
  auto loading = _core.app().loadPelorinContacts();
  co_await loading;
  if (!self || !self->_core.mounted()) co_return;
  auto resolving = self->_maybeResolveHvPartnerAddress();
  co_await resolving;
  if (!self || !self->_core.mounted()) co_return;
  // The refresh found an address, so the tap ends in enabling, as it would have with the address
  // known from the start.
  if (self->_hvAvailableForChat()) {
    auto enabling = self->_enableHvMode();
    co_await enabling;
    if (self && self->_core.mounted() && self->hooks.focusInput) self->hooks.focusInput();
    co_return;
  }
  if (self->hooks.peerHasNoApp && self->hooks.peerHasNoApp() && self->hooks.offerAppInstallInvite) {
    auto offering = self->hooks.offerAppInstallInvite();
    co_await offering;
    co_return;
  }
  QWidget* context = self->_core.screenWidget();
  const AppLocalizations t = textsFor(context);
  auto asking = showHvPromptSheet(context, t.hvLockTellPartnerAction(), t.hvLockTellPartnerMessage());
  const bool confirmed = co_await asking;
  // The invitation text goes to the composer's hook; nothing is sent from here.
  if (confirmed && self && self->_core.mounted() && self->hooks.insertInviteIntoComposer) {
    self->hooks.insertInviteIntoComposer(t.hvInvitePartnerText());
  }
}

// ---- the offer after a pairing ---------------------------------------------------------

void ChatSecretMode::_onHvTryOffer() {
  if (!_core.mounted() || !_core.ports().hvTryOfferNotifier) return;
  auto& notifier = *_core.ports().hvTryOfferNotifier;
  // The notifier holds one chat id at a time. An id of another chat stays in it, for the screen of
  // that chat.
  if (notifier.value() != _core.fields().chatId) return;
  // Cleared before the offer starts, so a further change signal does not open the prompt twice: an
  // empty value fails the comparison above.
  notifier.set(std::nullopt);
  fireAndForget(_offerHvTryAfterPairing(), QStringLiteral("ChatDetail/HV try offer"));
}

QCoro::Task<> ChatSecretMode::_offerHvTryAfterPairing() {
  QPointer<ChatSecretMode> self(this);
  QWidget* context = _core.screenWidget();
  const AppLocalizations t = textsFor(context);
  // The first line names the lock icon; the prompt here is text only, so the
  // placeholder becomes the word of the icon's place.
  const QString line1 = t.hvPairedTryLine1(QString(QChar(0xFFFC))).replace(QChar(0xFFFC), QStringLiteral("🔓"));
  const QString message = line1 + QLatin1Char('\n') + t.hvPairedTryLine2();
  auto asking = showBrandedPromptSheet(context, t.hvEnableSecretModeAction(), t.hvPairedTryTitle(), message);
  const bool confirmed = co_await asking;
  if (!confirmed || !self || !self->_core.mounted()) co_return;
  // Goes through the whole lock path with secret mode taken as off, so the link and the partner's
  // address are checked again after the prompt.
  auto tapping = self->_onHvLockTap(false);
  co_await tapping;
}

void ChatSecretMode::_onHvServiceChanged() {
  if (_core.mounted()) _core.rebuild();
}

// ---- placeholders and replies -----------------------------------------------------------

bool ChatSecretMode::_isHvSpoilerPlaceholder(const ChatMessage& m) const {
  // True only where enabling can go ahead: the chat is unmarked, the account linked and the
  // address known. Once the chat is marked this turns false and the placeholder goes.
  return hvLooksArmored(m->text) && !secretModeMarked() && linked() && _hvAvailableForChat();
}

void ChatSecretMode::_enableHvModeFromPlaceholder(const ChatMessage&) {
  // Checked again at the tap, because the address may have changed since the placeholder was
  // painted.
  if (_hvAvailableForChat()) fireAndForget(_enableHvMode(), QStringLiteral("ChatDetail/HV placeholder"));
}

// A reply to a secret message starts the full enabling flow, prompts included, and does not wait
// for it to finish.
void ChatSecretMode::_maybeEnableHvEncryptionForReply(const ChatMessage& m) {
  if (isSecretMessage(m) && !secretModeMarked() && _hvAvailableForChat()) {
    fireAndForget(_enableHvMode(), QStringLiteral("ChatDetail/HV reply"));
  }
}

// The message is taken by value, as the coroutine goes on after the caller's reference may have
// ended.
QCoro::Task<> ChatSecretMode::_hvReadTap(ChatMessage message) {
  QPointer<ChatSecretMode> self(this);
  const QPointer<HvService> hv(_core.ports().hv);
  if (!hv) co_return;
  const QString armored = message->text.trimmed();
  QCoro::Task<std::optional<HvDecryptFailure>> waking = hvWakeAndDecrypt(hv, _clock, armored);
  const std::optional<HvDecryptFailure> failure = co_await waking;
  // No value means there is no failure to report. The service is tested again as well, since it
  // can be destroyed during the wait.
  if (!failure || !self || !self->_core.mounted() || !hv) co_return;
  // The pill shows while the chat is secret and the text is not decrypted.
  if (self->secretModeMarked() && hv->linked() && !hv->cachedDecrypt(armored)) self->showHvDecryptErrorSheet(failure->error);
}

void ChatSecretMode::showHvDecryptErrorSheet(std::exception_ptr error) {
  QWidget* context = _core.screenWidget();
  kit::ApiErrorSheetRequest request;
  request.message = hvDecryptErrorText(textsFor(context), error);
  request.title = QStringLiteral("Hushvane");
  fireAndForget(kit::showApiErrorBottomSheet(context, std::move(request)), QStringLiteral("ChatDetail/hvDecryptErrorSheet"));
}

// ---- sending ----------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ChatSecretMode::_hvEncryptOutgoing(QString plaintext, QString address) {
  QPointer<ChatSecretMode> self(this);
  HvService* hv = _core.ports().hv;
  // A missing service and a throwing encrypt() both end up here, so one path below handles every
  // failure.
  std::exception_ptr failure;
  QString armored;
  if (!hv) {
    failure = std::make_exception_ptr(HvIpcError(QStringLiteral("unavailable"), QStringLiteral("unavailable")));
  } else {
    try {
      auto encrypting = hv->encrypt(plaintext, address);
      armored = co_await encrypting;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Returned before the screen is tested: an encrypted text reaches the caller even if the screen
  // closed during the wait, while a failure then ends without a notice.
  if (!failure) co_return armored;
  if (!self || !self->_core.mounted()) co_return std::nullopt;
  self->showNotice(hvErrorMessage(textsFor(self->_core.screenWidget()), failure));
  try {
    // An exception_ptr cannot be inspected directly, so it is thrown again to read its code. Any
    // other type is swallowed, its notice having been shown already.
    std::rethrow_exception(failure);
  } catch (const HvIpcError& e) {
    if (e.code() == QLatin1String("locked") && hv) fireAndForget(hv->showWindow(), QStringLiteral("ChatDetail/HV showWindow"));
  } catch (...) {
  }
  co_return std::nullopt;
}

}  // namespace app
