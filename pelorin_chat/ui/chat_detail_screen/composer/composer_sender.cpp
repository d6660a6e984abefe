/*
 * Turns the composer's text and targets into one send: it takes a snapshot of the targets, checks
 * sizes, encrypts if the chat calls for it, hands the result to the store, and then clears the
 * composer or shows the error. Forwards and shares go recipient by recipient through their own
 * coroutines, whose results are folded into one outcome. The sending flag in the shared targets
 * keeps a second send out meanwhile. Since the sender can be destroyed during a wait, the
 * coroutines hold a QPointer to it and check that before touching members again.
 */
#include "ui/chat_detail_screen/composer/composer_sender.h"

#include "app_core_kit/fire_and_forget.h"
#include "models/message_meta.h"

namespace app::composer {

namespace {

// True for a message that has a file, location or contact to show without text, so its caption may
// be edited down to nothing. A message that is not found gives false.
bool keepsMeta(const std::optional<ChatMessage>& m) {
  if (!m) return false;
  const auto& meta = (*m)->meta;
  return FileMessageMeta::tryParse(meta) || LocationMessageMeta::tryParse(meta) || ContactMessageMeta::tryParse(meta);
}

// Call it only inside a catch block; elsewhere there is no current exception to describe.
QString thrownText() { return describeException(std::current_exception()); }

// The store's answer, a thrown error given as its text.
QCoro::Task<SendError> errorTextOf(QCoro::Task<SendError> operation) {
  // An exception held by the task comes out at the co_await, so the wait itself has to stand
  // inside the try.
  try {
    const SendError error = co_await std::move(operation);
    co_return error;
  } catch (...) {
    co_return thrownText();
  }
}

}  // namespace

// The store and the targets are held by reference, so both must outlive the sender, and changes
// made to the targets here are changes to the owner's object.
ComposerSender::ComposerSender(QString chatId, ComposerStore& store, ComposerTargets& targets,
                               ComposerSendHooks hooks, QObject* parent)
    : QObject(parent), _chatId(std::move(chatId)), _store(store), _targets(targets), _hooks(std::move(hooks)) {}

void ComposerSender::setSending(bool on) {
  _targets.sending = on;
  if (_hooks.targetsChanged) _hooks.targetsChanged();
}

// The list returned has at least one entry: missing or empty ids mean this chat.
QStringList ComposerSender::recipientsOf(const std::optional<QStringList>& ids) const {
  if (!ids || ids->isEmpty()) return {_chatId};
  return *ids;
}

void ComposerSender::clearAfterSuccess() {
  // The reset would also drop the sending flag, but the send is still finishing; sendMessage
  // lowers it at its end.
  const bool sending = _targets.sending;
  _targets = ComposerTargets{};
  _targets.sending = sending;
  // The screen takes the cleared targets at once: clearing the text and the
  // draft publish changes on which the screen reads its targets back, and a
  // stale copy there would bring the sent forward (or file, reply…) back.
  if (_hooks.targetsChanged) _hooks.targetsChanged();
  if (_hooks.clearComposerText) _hooks.clearComposerText();
  // The timer is stopped before the stored draft is cleared, so that a pending save cannot put the
  // sent text back.
  if (_hooks.cancelDraftSaveTimer) _hooks.cancelDraftSaveTimer();
  fireAndForget(_store.clearDraft(_chatId), QStringLiteral("composer/clearDraft"));
}

QCoro::Task<> ComposerSender::sendMessage() {
  if (_targets.sending) co_return;
  QPointer<ComposerSender> self(this);
  const QString text = (_hooks.apiText ? _hooks.apiText() : QString()).trimmed();
  // The user can change the targets during the waits below, so the rest of the send works from
  // this copy.
  const ComposerTargets t = _targets;  // what this send carries
  const bool keepMeta = t.editing() && keepsMeta(_store.findMessage(_chatId, *t.editingMessageId));
  // Empty text is enough with a target to send or when the edited message keeps its file, location
  // or contact.
  if (text.isEmpty() && !t.hasSendableTarget() && !keepMeta) co_return;
  if ((t.editing() || t.hasSendableTarget()) && text.size() > kComposerTextLimit) {
    if (_hooks.showMessageTooLong) _hooks.showMessageTooLong();
    co_return;
  }
  // From here on, an early return must lower the flag again while the sender is alive, or the
  // guard at the top would refuse every later send.
  setSending(true);

  if (t.attachFile && !t.editing() && _hooks.ensureFileFitsLimit) {
    QCoro::Task<bool> checking = _hooks.ensureFileFitsLimit(*t.attachFile);
    const bool fits = co_await std::move(checking);
    if (!self) co_return;
    if (!fits) {
      // Another file may have been picked during the check; only the one that was refused is
      // dropped.
      if (_targets.attachFile == t.attachFile) _targets.attachFile.reset();
      setSending(false);
      co_return;
    }
  }

  // Secret mode: typed text reaches this chat only encrypted (a new text,
  // an edit, a caption, a forward or share comment); a chat marked secret
  // without a partner address sends nothing.
  const QString address = _hooks.hvActiveEncryptAddress ? _hooks.hvActiveEncryptAddress() : QString();
  const bool marked = _hooks.hvSecretModeMarked && _hooks.hvSecretModeMarked();
  QStringList recipients{_chatId};
  if (t.shareSource) recipients = recipientsOf(t.shareSource->recipientChatIds);
  if (t.forwardSource) recipients = recipientsOf(t.forwardSource->recipientChatIds);
  std::optional<QString> armored;
  // Text bound solely for other chats stays as typed, and so does a send without text. Either the
  // secret mark or a partner address is enough to require encryption; a mark without an address is
  // refused just below.
  if (!text.isEmpty() && recipients.contains(_chatId) && (marked || !address.isEmpty())) {
    const auto refuse = [&](SecretSendRefusal why) {
      if (_hooks.showSecretModeNotice) _hooks.showSecretModeNotice(why);
      setSending(false);
    };
    if (address.isEmpty() || !_hooks.hvEncryptOutgoing) {
      refuse(SecretSendRefusal::noPartnerAddress);
      co_return;
    }
    // One comment for several chats cannot be encrypted for this one alone.
    if (recipients.size() > 1) {
      refuse(SecretSendRefusal::severalRecipients);
      co_return;
    }
    QCoro::Task<std::optional<QString>> encrypting = _hooks.hvEncryptOutgoing(text, address);
    armored = co_await std::move(encrypting);
    if (!self) co_return;
    // Without an encrypted text the send stops, and text and targets stay in the composer.
    if (!armored) {
      setSending(false);
      co_return;
    }
    // Encrypted text can be longer than what was typed, so text that passed the first check can
    // still exceed the limit here.
    if (armored->size() > kComposerTextLimit) {
      setSending(false);
      if (_hooks.showMessageTooLong) _hooks.showMessageTooLong();
      co_return;
    }
  }
  const QString sendText = armored.value_or(text);

  Outcome outcome;
  bool landsHere = false;  // a new message lands in this chat
  // The first target found in this chain decides the kind of send; plain text, with or without a
  // reply, is what remains. The simple branches fill in just the error, and the success flag is
  // settled after the chain.
  if (t.shareSource) {
    landsHere = recipientsOf(t.shareSource->recipientChatIds).contains(_chatId);
    QCoro::Task<Outcome> sharing = sendShare(sendText, *t.shareSource);
    outcome = co_await std::move(sharing);
  } else if (t.forwardSource) {
    landsHere = recipientsOf(t.forwardSource->recipientChatIds).contains(_chatId);
    QCoro::Task<Outcome> forwarding = sendForward(sendText, *t.forwardSource);
    outcome = co_await std::move(forwarding);
  } else if (t.attachLocation) {
    const PickedLocation& l = *t.attachLocation;
    QCoro::Task<SendError> sending = errorTextOf(
        _store.sendChatLocation(_chatId, l.label.value_or(QString()), sendText, l.accuracy, l.latitude, l.longitude));
    outcome.error = co_await std::move(sending);
    landsHere = true;
  } else if (t.attachFile) {
    QCoro::Task<SendError> sending = errorTextOf(_store.sendChatFile(_chatId, *t.attachFile, sendText));
    outcome.error = co_await std::move(sending);
    landsHere = true;
  } else if (t.shareContact) {
    QCoro::Task<SendError> sending = _store.sendChatContact(_chatId, t.shareContact->name, sendText, t.shareContact->id);
    outcome.error = co_await std::move(sending);
    landsHere = true;
  } else if (t.editing()) {
    // landsHere stays false, because an edit adds no new message to the chat.
    QCoro::Task<SendError> updating = _store.updateMessage(_chatId, *t.editingMessageId, sendText, keepMeta);
    outcome.error = co_await std::move(updating);
  } else {
    if (armored) {
      // A reply target is not passed on.
      QCoro::Task<SendError> sending = errorTextOf(_store.sendHvArmoredMessage(_chatId, *armored, text, address));
      outcome.error = co_await std::move(sending);
    } else {
      std::optional<QString> replyTo;
      if (t.replyTo) replyTo = (*t.replyTo)->id;
      QCoro::Task<SendError> sending = _store.sendMessage(_chatId, text, replyTo);
      outcome.error = co_await std::move(sending);
    }
    landsHere = true;
  }
  if (!self) co_return;
  if (outcome.error) outcome.ok = false;

  if (outcome.ok) {
    clearAfterSuccess();
    // This reads the copy, since the live targets have just been cleared.
    if (!t.editing() && landsHere && _hooks.onOwnMessageAddedToCurrentChat) _hooks.onOwnMessageAddedToCurrentChat();
  } else if (outcome.error && _hooks.showError) {
    _hooks.showError(*outcome.error);
  }
  setSending(false);
  if (!text.isEmpty() && _hooks.focusInput) _hooks.focusInput();
}

// The arguments are taken by value so that they live in the coroutine's own frame across the
// waits. Messages go out one after another, and a failure does not stop the ones that follow.
QCoro::Task<DispatchResult> ComposerSender::dispatchForward(QStringList recipients, QString text,
                                                            ForwardSource forward) {
  QPointer<ComposerSender> self(this);
  DispatchResult r;
  for (const QString& recipient : recipients) {
    bool sent = false;
    bool failed = false;
    for (int i = 0; i < forward.messages.size(); ++i) {
      const ChatMessage m = forward.messages[i];
      std::optional<QString> comment;
      // The comment goes with the first message to each recipient, not with every one.
      if (i == 0 && !text.isEmpty()) comment = text;
      QCoro::Task<SendError> sending = errorTextOf(_store.forwardChatMessage(m->chatId, m, m->id, recipient, comment));
      const SendError error = co_await std::move(sending);
      if (!self) co_return r;
      r.note(error);
      (error ? failed : sent) = true;
    }
    // One message that got through is enough: if the second of three fails, the recipient is still
    // listed as sent and not counted as failed.
    if (sent) {
      r.sentIds << recipient;
    } else if (failed) {
      ++r.failed;
    }
  }
  co_return r;
}

QCoro::Task<ComposerSender::Outcome> ComposerSender::sendForward(QString text, ForwardSource forward) {
  QPointer<ComposerSender> self(this);
  const QStringList recipients = recipientsOf(forward.recipientChatIds);
  // Nothing to forward counts as done, so the caller clears the composer.
  if (forward.messages.isEmpty()) co_return Outcome{};
  const bool multi = recipients.size() > 1;
  const bool overlay = multi || forward.messages.size() > 1;
  if (overlay && _hooks.showLoadingOverlay) _hooks.showLoadingOverlay();
  DispatchResult r;
  // An exception is turned into an error here so that control still reaches the call that hides
  // the overlay.
  try {
    QCoro::Task<DispatchResult> dispatching = dispatchForward(recipients, text, forward);
    r = co_await std::move(dispatching);
  } catch (...) {
    r.firstError = thrownText();
  }
  if (!self) co_return Outcome{};
  if (overlay && _hooks.hideLoadingOverlay) _hooks.hideLoadingOverlay();
  co_return finishDispatch(r, multi);
}

// With one recipient, an error makes the outcome fail and the composer keeps its content. With
// several, the outcome is a success whatever failed, so the composer is cleared and the notice
// alone tells of failures.
ComposerSender::Outcome ComposerSender::finishDispatch(const DispatchResult& r, bool multi) {
  if (!r.sentIds.isEmpty()) fireAndForget(_store.markChatsForwardedTo(r.sentIds), QStringLiteral("composer/forwarded"));
  // Several recipients: the result notice reports the failures and the send counts as done.
  if (multi) {
    if (_hooks.presentForwardResult) _hooks.presentForwardResult(r.failed, r.sentIds);
    return Outcome{};
  }
  return Outcome{.ok = !r.firstError, .error = r.firstError};
}

// Stricter than the forward: a recipient counts as sent only if all files went through. Of two
// files with one failed, the recipient adds to the failed count, though the other file has
// arrived.
QCoro::Task<DispatchResult> ComposerSender::dispatchShareFiles(QStringList recipients, std::optional<QString> caption,
                                                               QStringList files) {
  QPointer<ComposerSender> self(this);
  DispatchResult r;
  for (const QString& recipient : recipients) {
    bool failed = false;
    for (int i = 0; i < files.size(); ++i) {
      QCoro::Task<SendError> sending =
          errorTextOf(_store.sendChatFile(recipient, files[i], i == 0 ? caption : std::optional<QString>()));
      const SendError error = co_await std::move(sending);
      if (!self) co_return r;
      r.note(error);
      if (error) failed = true;
    }
    if (failed) {
      ++r.failed;
    } else {
      r.sentIds << recipient;
    }
  }
  co_return r;
}

QCoro::Task<ComposerSender::Outcome> ComposerSender::sendShare(QString text, ShareSource share) {
  QPointer<ComposerSender> self(this);
  const QStringList recipients = recipientsOf(share.recipientChatIds);
  std::optional<QString> caption;
  if (!text.trimmed().isEmpty()) caption = text.trimmed();
  if (!share.files.isEmpty()) {
    // All files are checked before the first is sent, so one that is too large stops the share
    // while no recipient has received anything.
    for (const QString& file : share.files) {
      if (!_hooks.ensureFileFitsLimit) break;
      QCoro::Task<bool> checking = _hooks.ensureFileFitsLimit(file);
      const bool fits = co_await std::move(checking);
      if (!self) co_return Outcome{};
      // The size sheet has told the user; the share and the text stay for
      // another try without that file.
      if (!fits) co_return Outcome{.ok = false};
    }
    // The overlay depends on the number of recipients alone; several files to one chat go without
    // it.
    const bool multi = recipients.size() > 1;
    if (multi && _hooks.showLoadingOverlay) _hooks.showLoadingOverlay();
    DispatchResult r;
    try {
      QCoro::Task<DispatchResult> dispatching = dispatchShareFiles(recipients, caption, share.files);
      r = co_await std::move(dispatching);
    } catch (...) {
      r.firstError = thrownText();
    }
    if (!self) co_return Outcome{};
    if (multi && _hooks.hideLoadingOverlay) _hooks.hideLoadingOverlay();
    co_return finishDispatch(r, multi);
  }
  // A share with neither files nor text counts as done.
  if (!caption) co_return Outcome{};
  SendError firstError;
  QStringList sent;
  // A failed recipient does not stop the rest. The first error becomes the outcome, even with
  // several recipients, and those reached are still marked.
  for (const QString& recipient : recipients) {
    QCoro::Task<SendError> sending = _store.sendMessage(recipient, *caption, std::nullopt);
    const SendError error = co_await std::move(sending);
    if (!self) co_return Outcome{};
    if (error) {
      if (!firstError) firstError = error;
    } else {
      sent << recipient;
    }
  }
  if (!sent.isEmpty()) fireAndForget(_store.markChatsForwardedTo(sent), QStringLiteral("composer/shared"));
  co_return Outcome{.ok = !firstError, .error = firstError};
}

}  // namespace app::composer
