#include "ui/chat_detail_screen/composer/composer_spell_overlay.h"

#include <QDebug>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/chat_detail_screen/composer/composer_input.h"
#include "ui/chat_detail_screen/composer/composer_tools.h"

namespace app::composer {

ComposerSpellOverlay::ComposerSpellOverlay(ComposerInput* input, QWidget* host, SpellComposerEngine* engine,
                                           SpellKitL10n texts, QObject* parent)
    : QObject(parent), _input(input), _host(host), _engine(engine), _texts(std::move(texts)) {}

ComposerSpellOverlay::~ComposerSpellOverlay() {
  dropToolbar();
  dropRevert();
}

bool ComposerSpellOverlay::contains(const QWidget* target) const {
  for (const QWidget* w : {static_cast<const QWidget*>(_toolbar.data()), static_cast<const QWidget*>(_revert.data())}) {
    if (w && target && (w == target || w->isAncestorOf(target))) return true;
  }
  return false;
}

// Controls are hidden at once and deleted later: a chip's own click can lead
// here. The pointer is cleared first, because hiding a control that holds the
// focus moves the focus, which can refresh the overlay and come back here.
void ComposerSpellOverlay::dropToolbar() {
  SpellSuggestionToolbar* toolbar = _toolbar.data();
  if (!toolbar) return;
  _toolbar = nullptr;
  toolbar->hide();
  toolbar->deleteLater();
}

void ComposerSpellOverlay::dropRevert() {
  SpellAutocorrectRevertChip* revert = _revert.data();
  if (!revert) return;
  _revert = nullptr;
  _revertFor.reset();
  revert->hide();
  revert->deleteLater();
}

void ComposerSpellOverlay::refresh() {
  if (!_input || !_host || !_engine || _engine->disposed() || (hidden && hidden())) {
    dropToolbar();
    dropRevert();
    return;
  }
  const bool inputFocus = _input->hasFocus();
  if (const std::optional<QString> original = _engine->autocorrectOriginal(); original && inputFocus) {
    dropToolbar();
    if (!_revert || _revertFor != original) {
      dropRevert();
      _revert = new SpellAutocorrectRevertChip(_engine, _texts, _host);
      _revert->setObjectName(QStringLiteral("SpellAutocorrectRevertChip"));
      _revertFor = original;
    }
    _revert->resize(_revert->sizeHint());
    place(_revert, _engine->autocorrectRange()->first);
    _revert->show();
    _revert->raise();
    return;
  }
  dropRevert();
  const bool groupFocus = _engine->groupHasFocus();
  const std::optional<SpellSpan> span = (inputFocus || groupFocus) ? _engine->suggestionAtCursor() : std::nullopt;
  if (!span) {
    dropToolbar();
    return;
  }
  if (!_toolbar || _toolbar->span() != *span) {
    dropToolbar();
    _toolbar = new SpellSuggestionToolbar(_engine, *span, _texts, _host);
  }
  const int maxWidth = std::max(120, _host->width() - 16);
  const QSize hint = _toolbar->sizeHint();
  const int width = std::min(hint.width(), maxWidth);
  _toolbar->resize(width, _toolbar->heightForWidth(width));
  place(_toolbar, span->start);
  _toolbar->show();
  _toolbar->raise();
}

// Across the host (8 px in from each side), the lower edge 4 px below the top of
// the caret at the anchored offset, kept inside the host and at least 56 px
// below its top; without a caret rectangle at the composer's top edge.
void ComposerSpellOverlay::place(QWidget* w, int anchorOffset) {
  const int h = w->height();
  const int hostHeight = _host->height();
  if (!_input->isVisible() || _host->size().isEmpty()) {
    qInfo().noquote() << "[ChatDetail/spell-anchor] the input is not laid out";
    const int bottom = composerHeight ? composerHeight() : 0;
    w->move(0, hostHeight - bottom - h);
    return;
  }
  QTextCursor cursor(_input->document());
  cursor.setPosition(std::clamp(anchorOffset, 0, std::max(0, _input->document()->characterCount() - 1)));
  const QRect caret = _input->cursorRect(cursor);
  const int caretTop = _input->viewport()->mapTo(_host, caret.topLeft()).y();
  const int bottom = int(caretStripBottom(hostHeight, caretTop));
  w->move(8, hostHeight - bottom - h);
}

}  // namespace app::composer
