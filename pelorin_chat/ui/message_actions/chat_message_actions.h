#pragma once
// The message menu. A screen that shows a message builds a ChatMessageActions
// record with the actions it allows (an empty callback hides its entry) and
// calls showChatMessageActionsSheet; the menu decides from the record and the
// message itself which entries to offer and in which order, shows them in a
// popup at the pointer (under a strip of quick reactions when reacting is
// allowed), and runs the choice: file, maps and text-selection actions itself
// through MessageMenuServices, everything else through the record.

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/chat_message.h"
#include "models/message_meta.h"
#include "ui/message_actions/message_menu_icons.h"

class QWidget;

namespace app {

class AppLocalizations;

struct ChatMessageActions {
  ChatMessage message;
  std::function<void()> onReply;
  std::function<void()> onForward;
  std::function<void()> onCopy;            // the whole text
  std::function<void()> onCopySelected;    // the selected part of the text
  std::function<void()> onQuoteSelected;   // the selected part into the composer as a quote
  std::function<void()> onEdit;
  std::function<QCoro::Task<bool>()> onDelete;  // true when the message was deleted
  std::function<QCoro::Task<>()> onShare;        // replaces the built-in file sharing
  std::function<void(const QString& emoji)> onReact;
  std::optional<QString> myReaction;
  std::function<void()> onToggleStar;
  bool isStarred = false;
  std::function<void()> onTogglePin;
  bool isPinned = false;
  std::function<void()> onViews;
  std::function<void()> onSelect;
  std::function<void()> onGoToMessage;
  std::function<void()> onPrint;
  // The labels of "save_as", "print" and "delete" carry their shortcuts.
  bool showShortcutHints = false;
  // Opened on the picture of an image message, or from a media viewer.
  bool onMedia = false;
};

// What the menu uses of the rest of the application. An empty slot makes its
// action do nothing (the file actions arrive with the file actions of
// messages; the chat screen fills what exists).
struct MessageMenuServices {
  // Whether a chat is in secret mode.
  std::function<bool(const QString& chatId)> secretModeOn;
  // In secret mode: an armoured text as its known plaintext.
  std::function<QString(const QString& text)> textAsShown;
  // In secret mode: the meta of a container's cached decrypted copy, or none.
  std::function<std::optional<FileMessageMeta>(const FileMessageMeta& meta)> decryptedCopyOf;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> openFile;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta, QString text, bool shownDecrypted)> shareFile;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> copyImage;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta, bool shownDecrypted)> saveAs;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> saveToGallery;
  std::function<QCoro::Task<>(QWidget* context, LocationMessageMeta location)> openMaps;
  // The selectable text sheet; empty: showSelectableTextSheet.
  std::function<QCoro::Task<>(QWidget* context, QString text)> selectText;
};

// The facts the menu reads from the message, recomputed on every opening.
struct MessageMenuFacts {
  std::optional<FileMessageMeta> fileMeta;      // the effective file meta
  std::optional<LocationMessageMeta> location;  // only without a file
  bool secretMode = false;
  std::optional<FileMessageMeta> shownMeta;     // the decrypted copy in secret mode, else the file meta
  bool shownDecrypted = false;
  bool image = false;
  bool video = false;
  bool audio = false;
  bool visualMedia() const { return image || video; }

  static MessageMenuFacts of(const ChatMessage& message, const MessageMenuServices& services);
};

struct MessageMenuEntry {
  QString id;  // an action id: "reply", "copy_image", ...
  MessageMenuIcon icon = MessageMenuIcon::copy;
  QString label;
  bool danger = false;  // "delete" only
};

// The offered entries in their order (each id at most once).
QList<MessageMenuEntry> messageMenuEntries(const ChatMessageActions& actions, const MessageMenuFacts& facts,
                                           const AppLocalizations& texts);

// Carries out a choice of the popup: an entry id, "react:" + emoji,
// "select_text" or "save_to_gallery". File actions, maps, the text sheet,
// onShare and onDelete are awaited; the other callbacks are only started. A
// choice whose callback or data is missing does nothing.
QCoro::Task<> runMessageMenuChoice(QWidget* context, MessageMenuServices services, ChatMessageActions actions,
                                   MessageMenuFacts facts, QString choice);

// Shows the menu for the message at the pointer and runs the choice.
QCoro::Task<> showChatMessageActionsSheet(QWidget* context, MessageMenuServices services, ChatMessageActions actions);

// The record adapted to a full-screen viewer: actions that leave the viewer
// dismiss it first, a confirmed delete dismisses it (or calls afterDelete),
// sharing goes to the viewer's own share, and pinning and the selection
// actions are not offered.
ChatMessageActions wrapForFullscreenViewer(const ChatMessageActions& actions, QWidget* viewer,
                                           std::function<QCoro::Task<>()> viewerShare,
                                           std::function<void()> afterDelete = {});

}  // namespace app
