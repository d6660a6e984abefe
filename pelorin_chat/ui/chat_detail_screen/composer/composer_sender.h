#pragma once
// Sending: the composer's content turned into one store operation (a new
// text or a reply, an edit, a forward or a share to one or more chats, a
// location, a file, a contact card, or a secret-mode text encrypted first).
// The 10,000-character limit applies only where the server cannot split the
// text (any target besides a plain new text); the composer is cleared after
// success and keeps everything after a failure.
//
// The sender reads and clears the screen's composer targets and reaches the
// screen through hooks; it is a QObject owned by the screen, so a send that
// outlives the screen stops at its next wait.

#include <QObject>
#include <QPointer>
#include <functional>

#include "ui/chat_detail_screen/composer/composer_store.h"
#include "ui/chat_detail_screen/composer/composer_targets.h"

namespace app::composer {

inline constexpr int kComposerTextLimit = 10000;

// Why a send of typed text in a chat marked secret was refused.
enum class SecretSendRefusal { noPartnerAddress, severalRecipients };

struct ComposerSendHooks {
  // The composer's text with mention tokens (MentionEditingController.toApiText).
  std::function<QString()> apiText;
  std::function<void()> targetsChanged;  // rebuild after `sending` or a target changed
  std::function<void()> showMessageTooLong;
  std::function<void(const QString& error)> showError;
  // The upload-size check of one file; it shows its own sheet when the file does not fit.
  std::function<QCoro::Task<bool>(QString path)> ensureFileFitsLimit;
  std::function<void()> showLoadingOverlay;
  std::function<void()> hideLoadingOverlay;
  // The forward result notice (failed recipients and the chats sent to).
  std::function<void(int failed, const QStringList& sentIds)> presentForwardResult;
  std::function<void()> clearComposerText;
  std::function<void()> cancelDraftSaveTimer;
  // Clears the unread divider and scrolls to the newest end.
  std::function<void()> onOwnMessageAddedToCurrentChat;
  std::function<void()> focusInput;
  // Secret mode: the partner's address while secret mode is on (else empty),
  // and the encryption (none when it failed or was refused).
  std::function<QString()> hvActiveEncryptAddress;
  std::function<QCoro::Task<std::optional<QString>>(QString text, QString address)> hvEncryptOutgoing;
  // The chat is marked secret (also while it has no partner address), and
  // the notice of a send refused for that.
  std::function<bool()> hvSecretModeMarked;
  std::function<void(SecretSendRefusal why)> showSecretModeNotice;
};

// What a multi-recipient dispatch counted.
struct DispatchResult {
  int failed = 0;
  SendError firstError;
  QStringList sentIds;

  void note(const SendError& error) {
    if (error && !firstError) firstError = error;
  }
};

class ComposerSender : public QObject {
  Q_OBJECT
 public:
  ComposerSender(QString chatId, ComposerStore& store, ComposerTargets& targets, ComposerSendHooks hooks,
                 QObject* parent = nullptr);

  // The send button and Enter; a second call while one runs does nothing.
  QCoro::Task<> sendMessage();

  ComposerSendHooks& hooks() { return _hooks; }

 private:
  // How a dispatch ended: success, a failure with its text, or a failure
  // the user was already told about (nothing more is shown).
  struct Outcome {
    bool ok = true;
    SendError error;
  };
  QCoro::Task<Outcome> sendForward(QString text, ForwardSource forward);
  QCoro::Task<Outcome> sendShare(QString text, ShareSource share);
  QCoro::Task<DispatchResult> dispatchForward(QStringList recipients, QString text, ForwardSource forward);
  QCoro::Task<DispatchResult> dispatchShareFiles(QStringList recipients, std::optional<QString> caption,
                                                 QStringList files);
  Outcome finishDispatch(const DispatchResult& r, bool multi);
  QStringList recipientsOf(const std::optional<QStringList>& ids) const;
  void setSending(bool on);
  void clearAfterSuccess();

  QString _chatId;
  ComposerStore& _store;
  ComposerTargets& _targets;
  ComposerSendHooks _hooks;
};

}  // namespace app::composer
