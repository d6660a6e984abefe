/*
 * Turns a message selection into plain values: an ordered action list, a split of an action count
 * between bar and overflow, and clipboard text. The functions keep no shared state; only the
 * clipboard text calls another one here, for its time stamp. Deleted messages are left out of the
 * star state and the copied text, but they still count when deciding whether the selection is
 * single.
 */
#include "ui/chat_detail_screen/actions/selection_bar_rules.h"

#include <QDateTime>
#include <algorithm>

#include "ui/chat_detail_screen/actions/message_action_rules.h"

namespace app {

SelectionActionPlan selectionActionsFor(const QList<ChatMessage>& selected, const SelectionActionFacts& facts,
                                        const std::function<FileMessageMeta(const FileMessageMeta&)>& shownMeta) {
  SelectionActionPlan plan;
  const bool single = selected.size() == 1;
  int alive = 0, starred = 0;
  for (const ChatMessage& m : selected) {
    if (isDeletedMessage(m)) continue;
    ++alive;
    starred += m->starred;
  }
  // Without the alive test a selection of deleted messages alone would count as all starred, since
  // 0 == 0.
  plan.allStarred = alive > 0 && starred == alive;
  if (single) {
    const std::optional<FileMessageMeta> file = effectiveFileMeta(selected.first());
    if (file && file->uploadId != 0) {
      const FileMessageMeta shown = shownMeta ? shownMeta(*file) : *file;
      // The type is judged on the shown meta, but the plan keeps the effective one, not what
      // shownMeta returned.
      if (shown.contentType.startsWith(QLatin1String("image/"))) plan.image = file;
    }
  }
  const bool singleImage = plan.image.has_value();
  const bool hasText = single && !selected.first()->text.trimmed().isEmpty();
  // An image whose text is blank has nothing to copy as text, so it gets copyImage without copy.
  if (!(singleImage && !hasText)) plan.actions << SelectionActionKind::copy;
  plan.copyIsText = singleImage;
  if (singleImage) plan.actions << SelectionActionKind::copyImage;
  if (facts.anyPrintable) plan.actions << SelectionActionKind::print;
  if (alive > 0) plan.actions << SelectionActionKind::star;
  if (single && facts.allOwn && !isSecretMessage(selected.first())) plan.actions << SelectionActionKind::edit;
  return plan;
}

SelectionBarSlots selectionBarSlots(int actionCount, bool single, bool deleteEntry) {
  SelectionBarSlots s;
  const int slotCount = deleteEntry ? 2 : 3;
  // The overflow entry takes a slot itself: without a delete entry 3 actions all fit, while 4
  // leave 2 in the bar and 2 for the menu. A single selection keeps none in the bar, so even one
  // action goes to overflow.
  s.inBar = single ? 0 : (actionCount <= slotCount ? actionCount : slotCount - 1);
  s.overflowEntry = actionCount > s.inBar;
  s.deleteInSecondary = deleteEntry && s.overflowEntry;
  if (s.overflowEntry) {
    s.trailing = SelectionBarSlots::Trailing::overflow;
  } else if (deleteEntry) {
    s.trailing = SelectionBarSlots::Trailing::deleteEntry;
  }
  return s;
}

QString formatMessageStamp(const DateTime& time) {
  return QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), Qt::LocalTime)
      .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString copiedSelectionText(QList<ChatMessage> messages, const std::function<QString(const ChatMessage&)>& shownText,
                            const std::function<QString(const ChatMessage&)>& label,
                            const std::function<QString(const ChatMessage&)>& summary) {
  messages.removeIf([](const ChatMessage& m) { return isDeletedMessage(m); });
  std::stable_sort(messages.begin(), messages.end(), ChatMessage::timelineLess);
  QStringList blocks;
  for (const ChatMessage& m : messages) {
    QString text = shownText(m);
    if (text.trimmed().isEmpty()) text = summary(m);
    if (messages.size() > 1) {
      text = label(m) + QStringLiteral(", ") + formatMessageStamp(m->sentAt) + QStringLiteral(":\n") + text;
    }
    blocks << text;
  }
  return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace app
