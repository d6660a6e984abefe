/*
 * Copies the controller's mention runs onto the document as formats of its text blocks, cutting
 * each run at the block borders.
 */
#include "ui/chat/mention_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "ui/chat/mention_editing_controller.h"

namespace app {

MentionHighlighter::MentionHighlighter(MentionEditingController* controller, QTextDocument* document, QObject* parent)
    : QObject(parent), _controller(controller), _document(document) {
  _mention.setForeground(QColor::fromRgba(MentionEditingController::kMentionColor));
  refresh();
}

void MentionHighlighter::refresh() {
  if (!_controller || !_document) return;
  // characterCount includes the final paragraph separator, hence the minus one. With different
  // lengths the offsets would fall on the wrong characters.
  if (_document->characterCount() - 1 != _controller->text().size()) return;
  QList<MentionTextRun> mentions;
  for (const MentionTextRun& r : _controller->textRuns()) {
    if (r.mention) mentions.append(r);
  }
  // Runs and blocks both ascend, so this index only moves forward; a run reaching into the next
  // block is not passed yet.
  qsizetype next = 0;
  for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
    const int from = block.position();
    const int to = from + block.length() - 1;  // without the block's separator
    while (next < mentions.size() && mentions[next].start + mentions[next].length <= from) ++next;
    QList<QTextLayout::FormatRange> wanted;
    for (qsizetype k = next; k < mentions.size() && mentions[k].start < to; ++k) {
      const int start = std::max(mentions[k].start, from);
      const int end = std::min(mentions[k].start + mentions[k].length, to);
      // Format ranges count from the block's start: a mention at 10 in a block at 8 gets start 2.
      if (end > start) wanted.append({start - from, end - start, _mention});
    }
    QTextLayout* layout = block.layout();
    if (layout->formats() == wanted) continue;
    layout->setFormats(wanted);
    // Setting layout formats does not itself lay the block out again, so the document is told.
    _document->markContentsDirty(from, block.length());
  }
}

}  // namespace app
