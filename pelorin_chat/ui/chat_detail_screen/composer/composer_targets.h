#pragma once
// What the next send carries besides the typed text: the message being
// edited, a share, a reply, a contact card, an attached file, a picked
// location or messages to forward. Several may be set at once; the banner
// shows the first by priority, the Esc chain drops them one at a time, the
// one the banner shows first, and a send clears them all.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/chat_message.h"
#include "models/contacts.h"

namespace app::composer {

// Messages to forward, in order, and the chats they go to (none: this chat).
struct ForwardSource {
  QList<ChatMessage> messages;
  std::optional<QStringList> recipientChatIds;

  const ChatMessage& firstMessage() const { return messages.first(); }
  int messageCount() const { return int(messages.size()); }
  bool isMultiMessage() const { return messageCount() > 1; }
};

// Shared files (paths), the chats they go to (none: this chat) and a text.
struct ShareSource {
  QStringList files;
  std::optional<QStringList> recipientChatIds;
  std::optional<QString> text;
};

struct PickedLocation {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres, 0 when unknown
  std::optional<QString> label;
};

struct ComposerTargets {
  std::optional<QString> editingMessageId;
  std::optional<ShareSource> shareSource;
  std::optional<ChatMessage> replyTo;
  std::optional<PelorinContact> shareContact;
  std::optional<QString> shareContactExtra;  // cleared with the contact
  std::optional<QString> attachFile;         // a local path
  std::optional<PickedLocation> attachLocation;
  std::optional<ForwardSource> forwardSource;
  bool sending = false;

  bool editing() const { return editingMessageId.has_value(); }
  // A banner shows: editing, or any target besides the edit.
  bool hasBanner() const {
    return editing() || replyTo || shareContact || attachFile || attachLocation || forwardSource || shareSource;
  }
  // Something besides the text to send (a reply or an edit alone does not count).
  bool hasSendableTarget() const { return shareContact || attachFile || attachLocation || forwardSource || shareSource; }
  // Blocks Up from starting an edit (a share does not).
  bool blocksEditByUp() const {
    return editing() || replyTo || shareContact || attachFile || attachLocation || forwardSource;
  }
};

// The cancel actions of the banners and whether each clears the input text.
enum class ComposerCancel { edit, reply, contact, file, location, forward, share };

struct CancelOutcome {
  bool ran = false;         // the target was set (the edit cancel always runs)
  bool clearsText = false;  // the input text and mentions go too
  bool focusInput = false;  // the input takes the focus afterwards
};
CancelOutcome cancelComposerTarget(ComposerTargets& targets, ComposerCancel which);

// The state the banner shows, so that each Esc changes what is seen: in the
// order edit, share, reply, contact, file, location, forward; none when
// nothing is set.
std::optional<ComposerCancel> firstDismissible(const ComposerTargets& targets);

// Removes one shared file; the share is cancelled with its last file (the
// outcome then says so). Nothing without a share.
CancelOutcome removeShareFile(ComposerTargets& targets, const QString& path);

}  // namespace app::composer

namespace app::composer {

// The message that Up in an empty input edits: walking the chat's messages
// (timeline order, oldest first) from the newest back, the first own message
// that is not deleted, carries no file, location or contact meta and is not
// an armoured secret-mode text. None while an edit, reply, contact, file,
// location or forward is pending, the input is not empty, or the chat is
// read-only (a pending share does not block it).
std::optional<ChatMessage> messageToEditByUp(const ComposerTargets& targets, int inputLength, bool chatReadonly,
                                             const QList<ChatMessage>& timeline,
                                             const std::function<bool(const QString&)>& looksArmored);

// A secret-mode text: after leading white space it starts with the armour header.
bool looksArmoredText(const QString& text);

}  // namespace app::composer
