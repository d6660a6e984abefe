#include "ui/chat_detail_screen/composer/composer_input.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

#include "ui/chat_detail_screen/composer/composer_text_layout.h"

namespace app::composer {

double composerInputMaxHeight(const InputHeightFacts& f) {
  if (!(f.bottomInset > 0)) return 400;
  const double reserve = f.share ? 160 : (f.otherBanner ? 64 : 0);
  const double limit = (f.screenHeight - f.bottomInset - f.topPadding - f.bottomPadding) * 0.5 - reserve - 16;
  return std::max(limit, 96.0);
}

ComposerInput::ComposerInput(QWidget* parent) : QPlainTextEdit(parent) {
  auto* text = new QTextDocument(this);
  auto* layout = new ComposerTextLayout(text);
  text->setDocumentLayout(layout);
  text->setDefaultFont(font());
  setDocument(text);
  layout->linesChanged = [this](const QTextBlock& block, const QRectF& part) { repaintLines(block, part); };
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_InputMethodEnabled);
  document()->setDocumentMargin(12);
  connect(document(), &QTextDocument::contentsChange, this, &ComposerInput::keepShapedGlyphs);
  connect(document(), &QTextDocument::contentsChanged, this, &ComposerInput::onContentsChanged);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ComposerInput::onSelectionMoved);
  connect(this, &QPlainTextEdit::selectionChanged, this, &ComposerInput::onSelectionMoved);
  alignToReadingEdge();
  updateHeight();
}

void ComposerInput::changeEvent(QEvent* e) {
  QPlainTextEdit::changeEvent(e);
  if (e->type() == QEvent::LayoutDirectionChange) alignToReadingEdge();
}

void ComposerInput::alignToReadingEdge() {
  // The plain-text layout aligns every paragraph alike and never mirrors the
  // alignment; with the text's direction left to each paragraph, an empty one
  // takes the keyboard's. Aligned to the field's reading edge, the caret of an
  // empty line stands there, and text keeps to the edge it starts from.
  QTextOption option = document()->defaultTextOption();
  const Qt::Alignment edge = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  if (option.alignment() == edge) return;
  option.setAlignment(edge);
  document()->setDefaultTextOption(option);
}

void ComposerInput::setPlaceholder(const QString& text) {
  _placeholder = text;
  setAccessibleDescription(text);
  viewport()->update();
}

void ComposerInput::paintEvent(QPaintEvent* e) {
  QPlainTextEdit::paintEvent(e);
  if (_placeholder.isEmpty() || !document()->isEmpty() || _composing) return;
  // Where the first line's text would stand, as the edit draws its own
  // placeholder, but aligned to the field's reading edge.
  QPainter p(viewport());
  p.setPen(palette().placeholderText().color());
  const qreal margin = document()->documentMargin();
  const QRectF line = blockBoundingGeometry(document()->firstBlock()).translated(contentOffset());
  const QRectF area(margin, line.top(), viewport()->width() - 2 * margin, line.height());
  const Qt::Alignment edge = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  p.drawText(area, int(Qt::AlignTop | Qt::TextWordWrap | Qt::AlignAbsolute | edge), _placeholder);
}

TextEditValue ComposerInput::value() const {
  const QTextCursor c = textCursor();
  const int anchor = c.anchor();
  const int position = c.position();
  return TextEditValue{toPlainText(), anchor, position};
}

namespace {

// Replaces only the run in which `now` and `next` differ, as one edit step
// (or as part of the previous one), so that the rest keeps its layout.
void replaceDifferingRun(QTextDocument* document, const QString& now, const QString& next, bool joinPrevious) {
  const qsizetype shorter = std::min(now.size(), next.size());
  qsizetype from = 0;
  while (from < shorter && now[from] == next[from]) ++from;
  qsizetype tail = 0;
  while (tail < shorter - from && now[now.size() - 1 - tail] == next[next.size() - 1 - tail]) ++tail;
  QTextCursor c(document);
  if (joinPrevious) {
    c.joinPreviousEditBlock();
  } else {
    c.beginEditBlock();
  }
  c.setPosition(int(from));
  c.setPosition(int(now.size() - tail), QTextCursor::KeepAnchor);
  c.insertText(next.mid(from, next.size() - tail - from));
  c.endEditBlock();
}

}  // namespace

void ComposerInput::setValue(const TextEditValue& v, bool joinPreviousEdit) {
  _applying = true;
  const QString now = toPlainText();
  if (v.text != now) replaceDifferingRun(document(), now, v.text, joinPreviousEdit);
  QTextCursor c(document());
  const int size = int(v.text.size());
  c.setPosition(std::clamp(v.selectionStart < 0 ? size : v.selectionStart, 0, size));
  c.setPosition(std::clamp(v.selectionEnd < 0 ? size : v.selectionEnd, 0, size), QTextCursor::KeepAnchor);
  setTextCursor(c);
  _applying = false;
  _last = value();
  updateHeight();
  emit valueChanged();
}

void ComposerInput::onContentsChanged() {
  if (_applying) return;
  TextEditValue now = value();
  if (!_composing) {
    const TextEditValue formatted = applyComposerFormatters(_formatters, _last, now);
    if (formatted.text != now.text) {
      // Only characters before the caret change; the differing run joins the typed edit so undo keeps one step.
      _applying = true;
      replaceDifferingRun(document(), now.text, formatted.text, true);
      QTextCursor caret(document());
      caret.setPosition(formatted.selectionStart);
      caret.setPosition(formatted.selectionEnd, QTextCursor::KeepAnchor);
      setTextCursor(caret);
      _applying = false;
      now = value();
    }
  }
  _last = now;
  updateHeight();
  emit valueChanged();
}

// Qt drops a block's shaped glyphs after laying it out and shapes its text
// again for every paint and caret position; the input's blocks keep them, so a
// keystroke shapes its paragraph once.
void ComposerInput::keepShapedGlyphs(int from, int, int added) {
  for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= from + added; b = b.next()) {
    if (!b.layout()->cacheEnabled()) b.layout()->setCacheEnabled(true);
  }
}

// Only the changed part of the lines repaints (and with it what lies under the
// input there: the pill and the screen behind it).
void ComposerInput::repaintLines(const QTextBlock& block, const QRectF& part) {
  const QPointF shown = blockBoundingGeometry(block).translated(contentOffset()).topLeft();
  viewport()->update(part.translated(shown).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(viewport()->rect()));
}

void ComposerInput::onSelectionMoved() {
  if (_applying) return;
  const TextEditValue now = value();
  if (now == _last) return;
  if (now.text != _last.text) return;  // the content change reports it
  _last = now;
  emit valueChanged();
}

void ComposerInput::keyPressEvent(QKeyEvent* e) {
  if (keyHandler && keyHandler(kit::KeyPress::from(*e))) {
    e->accept();
    return;
  }
  const bool plainPaste = e->key() == Qt::Key_V && (e->modifiers() & ~Qt::KeypadModifier) ==
                                                       (Qt::ControlModifier | Qt::ShiftModifier);
  if (pasteHandler && (plainPaste || e->matches(QKeySequence::Paste))) {
    e->accept();
    pasteHandler(plainPaste);
    return;
  }
  // A deletion is an edit step of its own, so that a change the text's holder
  // joins to it (a deletion widened to whole mentions) is undone with it.
  const bool deletes = e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->matches(QKeySequence::Cut) ||
                       e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord);
  if (!deletes || isReadOnly()) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  QTextCursor step(document());
  step.beginEditBlock();
  QPlainTextEdit::keyPressEvent(e);
  step.endEditBlock();
}

bool ComposerInput::canInsertFromMimeData(const QMimeData* source) const {
  if (source && source->hasUrls()) {
    for (const QUrl& url : source->urls()) {
      if (url.isLocalFile()) return false;
    }
  }
  return QPlainTextEdit::canInsertFromMimeData(source);
}

void ComposerInput::keyReleaseEvent(QKeyEvent* e) {
  if (keyHandler && keyHandler(kit::KeyPress::from(*e))) {
    e->accept();
    return;
  }
  QPlainTextEdit::keyReleaseEvent(e);
}

void ComposerInput::inputMethodEvent(QInputMethodEvent* e) {
  // A commit without a new pre-edit ends the composition: the formatters see it.
  _composing = !e->preeditString().isEmpty();
  QPlainTextEdit::inputMethodEvent(e);
}

void ComposerInput::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  emit focusChanged(true);
}

void ComposerInput::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  _composing = false;
  emit focusChanged(false);
}

void ComposerInput::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  updateHeight();
}

void ComposerInput::setMisspelled(const QList<std::pair<int, int>>& ranges) {
  QList<QTextEdit::ExtraSelection> marks;
  // The text's length without copying it out (the last block's separator is not text).
  const int size = document()->characterCount() - 1;
  for (const auto& [start, end] : ranges) {
    if (start < 0 || end > size || start >= end) continue;
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document());
    mark.cursor.setPosition(start);
    mark.cursor.setPosition(end, QTextCursor::KeepAnchor);
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(QColor(0xFFDE3B3B));
    marks << mark;
  }
  setExtraSelections(marks);
}

void ComposerInput::setMaxHeight(double px) {
  _maxHeight = px;
  updateHeight();
}

int ComposerInput::preferredHeight() const { return _preferred; }

void ComposerInput::updateHeight() {
  // The blocks' rectangles hold one of the document's two margins; add the other,
  // and one pixel more: the edit shows its scroll bar unless the text fits with it.
  double content = document()->documentMargin() + 1;
  // Blocks past the height limit are not laid out for it (a long paste would shape every line).
  for (QTextBlock b = document()->begin(); b.isValid() && content <= _maxHeight; b = b.next()) {
    content += blockBoundingRect(b).height();
  }
  const int h = int(std::clamp(std::ceil(content), double(kMinHeight), std::max(double(kMinHeight), _maxHeight)));
  if (h == _preferred) return;
  _preferred = h;
  setFixedHeight(h);
  updateGeometry();
  emit preferredHeightChanged();
}

QSize ComposerInput::sizeHint() const { return QSize(200, _preferred); }
QSize ComposerInput::minimumSizeHint() const { return QSize(60, kMinHeight); }

}  // namespace app::composer
