#pragma once
// Secret mode in the chat screen: who may use it (the partner's companion
// address of a one-to-one chat while the account has one), the lock button
// and its chord, switching it on (the companion started when needed, a PIN
// and the owner's confirmation), switching it off, the keep-mode switch-on in
// another chat, the partner look-up, the offers when the link or the partner
// is missing, the "Apps linked!" offer, and what sending needs: the address
// to encrypt to, whether the chat is marked secret, and the encryption of
// one text with the notice of a failure.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/app_data.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/actions/message_action_rules.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class HvService;

// The companion address to encrypt to for the chat; empty when there is none.
// `memberHvAddress` reads the resolved-member cache (empty when unknown).
QString hvPartnerAddress(const std::optional<Chat>& chat, const AppData& data, const HvService* hv,
                         const std::function<QString(const QString& userId)>& memberHvAddress);

class ChatSecretMode : public QObject {
  Q_OBJECT
 public:
  // What the app bar lends: the peer without the app and the invitations.
  struct Hooks {
    std::function<bool()> peerHasNoApp;
    std::function<QCoro::Task<>()> offerAppInstallInvite;
    std::function<void(const QString& text)> insertInviteIntoComposer;
    std::function<void()> focusInput;
  };
  ChatSecretMode(ChatScreenCore& core, Clock& clock, QObject* parent) : QObject(parent), _core(core), _clock(clock) {}
  Hooks hooks;

  QString _hvPartnerAddress() const;
  bool _hvAvailableForChat() const;
  QString _hvActiveEncryptAddress() const;
  // The chat is marked secret (its id in the set), whatever its address.
  bool secretModeMarked() const;
  bool _isSecretMessage(const ChatMessage& message) const { return isSecretMessage(message); }

  QCoro::Task<> _onHvLockTap(bool secretModeOn);
  QCoro::Task<> _enableHvMode();
  void _exitHvMode(bool inDispose);
  void _maybeAutoEnterHvMode();
  QCoro::Task<> _maybeResolveHvPartnerAddress();
  QCoro::Task<> _hvOfferConnect();
  QCoro::Task<> _hvOfferInvitePartner();
  void _onHvTryOffer();
  QCoro::Task<> _offerHvTryAfterPairing();
  void _onHvServiceChanged();
  bool _isHvSpoilerPlaceholder(const ChatMessage& message) const;
  void _enableHvModeFromPlaceholder(const ChatMessage& message);
  void _maybeEnableHvEncryptionForReply(const ChatMessage& message);
  // The "Read" pill of an armoured text: the companion is woken to decrypt
  // it; a failure while the pill still shows opens the decrypt error sheet.
  QCoro::Task<> _hvReadTap(ChatMessage message);
  // The error sheet titled "Hushvane" after a failed manual decrypt.
  void showHvDecryptErrorSheet(std::exception_ptr error);
  // The armoured text, or none after a failure (its notice shown; a locked
  // companion is asked to show its window).
  QCoro::Task<std::optional<QString>> _hvEncryptOutgoing(QString plaintext, QString address);
  // The notice over the screen (the composer's notice of a send refused in secret mode too).
  void showNotice(const QString& text);

 private:
  bool linked() const;
  ChatScreenCore& _core;
  Clock& _clock;
};

}  // namespace app
