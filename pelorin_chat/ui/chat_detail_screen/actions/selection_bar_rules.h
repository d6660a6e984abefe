#pragma once
// What the selection bars offer for the selected messages, without widgets:
// the actions of the selection in their order, how many stand in the bottom
// bar before the rest moves to the overflow menu, and the text that copying
// several messages puts on the clipboard.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/chat_message.h"
#include "models/message_meta.h"

namespace app {

enum class SelectionActionKind { copy, copyImage, print, star, edit };

struct SelectionActionFacts {
  bool allOwn = false;
  bool anyPrintable = false;   // and the program can print
  bool secretMode = false;     // the chat is in secret mode (the shown image meta)
};
struct SelectionActionPlan {
  QList<SelectionActionKind> actions;
  bool copyIsText = false;     // the copy entry reads "Copy text"
  bool allStarred = false;
  std::optional<FileMessageMeta> image;  // the single selection's image (its effective meta)
};
// `shownMeta`: the meta as shown (the decrypted copy's in secret mode).
SelectionActionPlan selectionActionsFor(const QList<ChatMessage>& selected, const SelectionActionFacts& facts,
                                        const std::function<FileMessageMeta(const FileMessageMeta&)>& shownMeta = {});

// The bottom bar's slots: how many actions stand in the bar, and where the
// delete and overflow entries go.
struct SelectionBarSlots {
  int inBar = 0;
  bool overflowEntry = false;
  bool deleteInSecondary = false;  // the delete icon before the overflow entry
  enum class Trailing { none, overflow, deleteEntry } trailing = Trailing::none;
};
SelectionBarSlots selectionBarSlots(int actionCount, bool single, bool deleteEntry);

// The clipboard text of several messages: deleted ones dropped, timeline
// order, blocks joined by a blank line; with more than one message each block
// starts with "label, dd.MM.yyyy HH:mm:\n". Blank texts give `summary`.
QString copiedSelectionText(QList<ChatMessage> messages, const std::function<QString(const ChatMessage&)>& shownText,
                            const std::function<QString(const ChatMessage&)>& label,
                            const std::function<QString(const ChatMessage&)>& summary);
// The local time as "dd.MM.yyyy HH:mm".
QString formatMessageStamp(const DateTime& time);

}  // namespace app
