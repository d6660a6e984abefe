/*
 * Chooses and shows the one tool strip that sits above the composer, and runs the commands behind
 * its chips, the formatting shortcuts and the input's context menu. Changes of text, focus and
 * paste availability reach refresh through queued signals; it gathers the facts, lets
 * chooseComposerStrip decide, rebuilds the strip when the choice differs and then places it.
 * Commands change the text through the controller, and the formatting chips first go through
 * runChip, which puts back the last selection refresh remembered. That selection and the shown
 * strip are the state these steps share. Slow work such as pasting or editing a table runs as
 * coroutines, so the text may have changed by the time a result arrives.
 */
#include "ui/chat_detail_screen/composer/composer_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/markdown/markdown_table_codec.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/composer/glyphmend_app_promo.h"
#include "ui/chat/markdown_help_screen.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat/message_format_actions.h"
#include "ui/chat/table_editor_screen.h"
#include "ui/chat_detail_screen/attach/chat_attachments.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/composer/composer_input.h"

namespace app::composer {

namespace {

constexpr int kGap = 8;
// Also the strip's distance from the host's side edges and from the composer area in placeStrip.
constexpr int kHaloPad = 4;

// The child with 4 px around it on a rounded rectangle of the surface colour at 85%.
class ChipsHalo : public QWidget {
 public:
  ChipsHalo(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(kHaloPad, kHaloPad, kHaloPad, kHaloPad);
    // The layout takes ownership of the child through this widget and passes its height-for-width
    // up, which placeStrip asks the halo for.
    box->addWidget(child);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = kit::ThemeData::of(this).colors.surface;
    fill.setAlphaF(0.85);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, fill);
  }
};

// Groups of chips, each a row 8 px apart; the groups flow in lines 8 px apart, centred.
class ChipGroupsWrap : public QWidget {
 public:
  // The chips become children of this widget and live as long as it does. A group is never split
  // between lines, so one that is too wide for the widget runs past its edge.
  ChipGroupsWrap(QList<QList<QWidget*>> groups, QWidget* parent) : QWidget(parent), _groups(std::move(groups)) {
    for (const QList<QWidget*>& g : _groups) {
      for (QWidget* chip : g) chip->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layoutFor(width, false); }
  // The preferred size puts all groups on one line: groups 100, 200 and 50 wide give 100 + 208 +
  // 58 = 366.
  QSize sizeHint() const override {
    int w = 0;
    for (const QList<QWidget*>& g : _groups) w += groupWidth(g) + (w ? kGap : 0);
    return QSize(w, layoutFor(w, false));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutFor(width(), true); }

 private:
  static int groupWidth(const QList<QWidget*>& g) {
    int w = 0;
    for (QWidget* chip : g) w += chip->sizeHint().width() + (w ? kGap : 0);
    return w;
  }
  // Measures and places with the same code, so the height promised by heightForWidth matches what
  // resizeEvent lays out; with place false no chip is touched. Lines fill greedily: at width 300,
  // groups of 180 and 100 share a line (180 + 8 + 100 = 288), and a third of 90 would need 386 and
  // starts a new one.
  int layoutFor(int width, bool place) const {
    QList<QList<const QList<QWidget*>*>> lines{{}};
    int used = 0;
    for (const QList<QWidget*>& g : _groups) {
      const int gw = groupWidth(g);
      // The check for an empty line lets a group wider than the widget have a line of its own
      // without leaving a blank one above it.
      if (!lines.last().isEmpty() && used + kGap + gw > width) {
        lines.append(QList<const QList<QWidget*>*>{});
        used = 0;
      }
      used += (lines.last().isEmpty() ? 0 : kGap) + gw;
      lines.last().append(&g);
    }
    int y = 0;
    for (const auto& line : lines) {
      int lineWidth = 0, lineHeight = 0;
      for (const auto* g : line) {
        lineWidth += groupWidth(*g) + (lineWidth ? kGap : 0);
        for (QWidget* chip : *g) lineHeight = std::max(lineHeight, chip->sizeHint().height());
      }
      if (place) {
        // Centres the line, as in (300 - 288) / 2 = 6; a line wider than the widget starts at 0,
        // so its first chips stay visible.
        int x = std::max(0, (width - lineWidth) / 2);
        for (const auto* g : line) {
          for (QWidget* chip : *g) {
            chip->setGeometry(x, y, chip->sizeHint().width(), chip->sizeHint().height());
            // The gap after a group's last chip also serves as the gap before the next group, in
            // step with how lineWidth was summed.
            x += chip->sizeHint().width() + kGap;
          }
        }
      }
      y += lineHeight + kGap;
    }
    // Takes off the gap added after the last line. Without any group there is still one empty
    // line, and the result is 0.
    return std::max(0, y - kGap);
  }
  QList<QList<QWidget*>> _groups;
};

}  // namespace

// Maps a key press to a formatting command, or to nothing when the key should go on to the input.
// The modifiers must match exactly, so Ctrl+Alt+B is not bold, and holding Control and Meta
// together matches neither set. The keypad flag is dropped first because it says where the key
// sits, not what is held.
std::optional<FormatIntent> formatIntentForKey(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
  const bool command = held == Qt::ControlModifier || held == Qt::MetaModifier;
  const bool commandShift = held == (Qt::ControlModifier | Qt::ShiftModifier) || held == (Qt::MetaModifier | Qt::ShiftModifier);
  if (command) {
    switch (key) {
      case Qt::Key_B: return FormatIntent::bold;
      case Qt::Key_I: return FormatIntent::italic;
      case Qt::Key_U: return FormatIntent::underline;
      case Qt::Key_E: return FormatIntent::code;
      case Qt::Key_K: return FormatIntent::link;
      default: return std::nullopt;
    }
  }
  if (commandShift) {
    switch (key) {
      case Qt::Key_X: return FormatIntent::strike;
      case Qt::Key_Period:
      case Qt::Key_Greater: return FormatIntent::quote;  // Shift+Period reports ">" on most layouts
      case Qt::Key_V: return FormatIntent::pastePlain;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The first match wins, so the order is the priority. Active voice input hides every strip; the
// mention picker and the emoji strip come before the chips even when text is selected, and a
// selection comes before a table under the caret.
ComposerStrip chooseComposerStrip(const ComposerStripFacts& f) {
  if (!f.voiceIdle) return ComposerStrip::none;
  if (f.mentionPickerShown && f.inputFocus) return ComposerStrip::mentionPicker;
  if (f.emojiStripShown && f.inputFocus) return ComposerStrip::emojiStrip;
  if (f.hasSelection) return ComposerStrip::formatChips;
  if (f.tableAtCaret && f.inputFocus) return ComposerStrip::tableToolbar;
  // Pasting is offered only into an empty, focused input; the first typed character takes the
  // strip away.
  if (f.inputLength < 1 && f.inputFocus && (f.clipboardHasText || f.clipboardHasImage) && f.pasteBarEnabled) {
    return ComposerStrip::pasteToolbar;
  }
  return ComposerStrip::none;
}

// Distance from the bottom of the box to a point 4 above the caret, kept at least 56 below the
// top. With a box 200 high, a caret at 150 gives 46, and a caret at 10 gives 186, cut to 144. The
// inner max keeps the upper bound from dropping below the lower one in a box under 56, which
// std::clamp does not allow; the result is then 0.
double caretStripBottom(double boxHeight, double caretTop) {
  return std::clamp(boxHeight - caretTop - 4, 0.0, std::max(0.0, boxHeight - 56));
}

// Needs a plain caret: a real selection or an invalid one gives no range, so the table strip and
// the table editor are for a caret only. The pair holds start and end offsets in the text, the end
// exclusive.
std::optional<std::pair<int, int>> tableRangeAtCaret(const QString& text, TextSelection s) {
  if (!s.valid() || !s.collapsed()) return std::nullopt;
  const auto range = kit::MarkdownTableCodec::tableRangeAt(text, s.base);
  if (!range) return std::nullopt;
  return std::pair<int, int>{int(range->first), int(range->second)};
}

// ---- ComposerTools ------------------------------------------------------------------------------

ComposerTools::ComposerTools(Deps deps, QObject* parent) : QObject(parent), _d(std::move(deps)) {
  // Makes the input emit customContextMenuRequested in place of opening its own menu.
  _d.input->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_d.input, &QWidget::customContextMenuRequested, this, &ComposerTools::onContextMenuRequested);
  // After the composer's own listeners (the triggers) have seen the change.
  connect(_d.input, &ComposerInput::valueChanged, this, &ComposerTools::refresh, Qt::QueuedConnection);
  connect(_d.input, &ComposerInput::focusChanged, this, &ComposerTools::refresh, Qt::QueuedConnection);
  if (_d.attachments) {
    connect(_d.attachments, &ChatAttachments::pasteAvailabilityChanged, this, &ComposerTools::refresh,
            Qt::QueuedConnection);
  }
  // The strip is a child of the host but is placed by hand, so a resize or move of either widget
  // has to move it.
  if (_d.host) _d.host->installEventFilter(this);
  if (_d.composerArea) _d.composerArea->installEventFilter(this);
}

ComposerTools::~ComposerTools() {
  // The strip belongs to the host, not to this object, and would stay on screen without this.
  // Deferred deletion matters because a chip inside it may still be handling its tap.
  if (_strip) _strip->deleteLater();
  if (_menu) _menu->deleteLater();
}

// Looked up at each use and null without the screen's fields, so callers check it every time.
MentionEditingController* ComposerTools::controller() const { return _d.fields ? _d.fields->_inputController : nullptr; }

bool ComposerTools::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == _d.host || watched == _d.composerArea) && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    placeStrip();
  }
  // The filter only watches; the host and the composer area still get their events.
  return false;
}

bool ComposerTools::handleKey(const kit::KeyPress& key) {
  // Key releases are ignored so that a shortcut runs on the press and not a second time. A matched
  // shortcut counts as handled even when runIntent finds nothing to act on.
  if (key.kind == kit::KeyPress::Kind::up) return false;
  const std::optional<FormatIntent> intent = formatIntentForKey(key.logicalKey, key.modifiers);
  if (!intent) return false;
  runIntent(*intent);
  return true;
}

void ComposerTools::runIntent(FormatIntent intent) {
  MentionEditingController* c = controller();
  // Handled before the controller check because pasting goes through the attachments and needs no
  // controller. The case in the switch below is there only to cover the enum.
  if (intent == FormatIntent::pastePlain) {
    if (_d.attachments) fireAndForget(_d.attachments->_composerPaste(true), QStringLiteral("[ChatDetail/paste]"));
    return;
  }
  if (!c) return;
  switch (intent) {
    case FormatIntent::bold: MessageFormatActions::wrapSelection(*c, "**", "**"); break;
    case FormatIntent::italic: MessageFormatActions::wrapSelection(*c, "_", "_"); break;
    case FormatIntent::underline: MessageFormatActions::wrapSelection(*c, "++", "++"); break;
    case FormatIntent::strike: MessageFormatActions::wrapSelection(*c, "~~", "~~"); break;
    case FormatIntent::code: MessageFormatActions::wrapSelection(*c, "`", "`"); break;
    case FormatIntent::quote: MessageFormatActions::prependQuote(*c); break;
    case FormatIntent::link:
      fireAndForget(MessageFormatActions::promptInsertLink(_d.input, c), QStringLiteral("[ChatDetail/link]"));
      break;
    case FormatIntent::pastePlain: break;
  }
}

// Asks for focus as well, so the selection facts turn false when the input loses it. The ends may
// come in either order, hence the comparison by inequality.
bool ComposerTools::composerHasSelection() const {
  const TextEditValue v = _d.input->value();
  return _d.input->hasFocus() && v.selectionStart >= 0 && v.selectionEnd >= 0 && v.selectionStart != v.selectionEnd;
}

std::optional<std::pair<int, int>> ComposerTools::composerTableRangeAtCursor() const {
  const TextEditValue v = _d.input->value();
  return tableRangeAtCaret(v.text, {v.selectionStart, v.selectionEnd});
}

void ComposerTools::refresh() {
  // The setters and the stripChanged callback below may lead back here; a nested call returns at
  // once and the outer one finishes its work.
  if (_refreshing || !_d.input) return;
  _refreshing = true;
  const TextEditValue v = _d.input->value();
  // Only a non-empty selection is remembered. A later caret or a loss of focus does not erase it,
  // which is what lets runChip restore it after a tap.
  if (v.selectionValid() && !v.collapsed()) _lastComposerSelection = TextSelection{v.selectionStart, v.selectionEnd};
  const bool focus = _d.input->hasFocus();
  const bool inTable = composerTableRangeAtCursor().has_value();
  if (ComposerUiState* ui = _d.fields ? _d.fields->_composerUi : nullptr) {
    ui->setHasComposerSelection(composerHasSelection());
    ui->setCursorInComposerTable(inTable);
  }
  const ComposerStripFacts facts{
      .voiceIdle = !_d.voiceIdle || _d.voiceIdle(),
      .inputFocus = focus,
      .mentionPickerShown = _d.mentionPickerShown && _d.mentionPickerShown(),
      .emojiStripShown = _d.emojiStripShown && _d.emojiStripShown(),
      .hasSelection = composerHasSelection(),
      .tableAtCaret = inTable,
      .inputLength = int(v.text.size()),
      .clipboardHasText = _d.attachments && _d.attachments->clipboardHasText(),
      .clipboardHasImage = _d.attachments && _d.attachments->clipboardHasImage(),
      .pasteBarEnabled = _d.pasteBarEnabled && _d.pasteBarEnabled()};
  const ComposerStrip next = chooseComposerStrip(facts);
  // The strip is rebuilt only when its kind changes, so its chips survive ordinary typing. Placing
  // happens each time, since the composer may have moved meanwhile.
  if (next != _shown) {
    rebuildStrip(next);
    if (_d.stripChanged) _d.stripChanged();
  }
  placeStrip();
  _refreshing = false;
}

// True for the strip itself and anything inside it; false for a null target or when no strip is
// shown.
bool ComposerTools::contains(const QWidget* target) const {
  for (const QWidget* w : {static_cast<const QWidget*>(_strip.data())}) {
    if (w && target && (w == target || w->isAncestorOf(target))) return true;
  }
  return false;
}

void ComposerTools::rebuildStrip(ComposerStrip strip) {
  _shown = strip;
  if (QWidget* old = _strip.data()) {
    // The pointer is cleared first so nothing places or tests the old strip any more. It is hidden
    // at once to keep it from showing beside the new one, but deleted later, because the tap that
    // led here may come from one of its own chips.
    _strip = nullptr;
    old->hide();
    old->deleteLater();
  }
  QWidget* content = nullptr;
  switch (strip) {
    case ComposerStrip::formatChips: content = buildFormatChips(); break;
    case ComposerStrip::tableToolbar: content = buildTableToolbar(); break;
    case ComposerStrip::pasteToolbar: content = buildPasteToolbar(); break;
    default: return;  // the picker and the emoji strip are the suggestions' own
  }
  auto* halo = new ChipsHalo(content, _d.host);
  halo->setObjectName(QStringLiteral("ComposerToolStrip"));
  // Covers the widgets inside the chips too. If a tap took the focus from the input,
  // composerHasSelection would turn false and the next refresh would remove the strip.
  for (QWidget* w : halo->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  _strip = halo;
  halo->show();
  halo->raise();
}

// Across the width at the composer's top edge; the chips centred, the other strips at the start edge.
void ComposerTools::placeStrip() {
  if (!_strip || !_d.host || !_d.composerArea) return;
  // The composer area's top in the host's coordinates, as the strip is the host's child. With a
  // top of 500 and a strip 48 high, the strip starts at 500 - 48 - 4 = 448; it never goes above
  // the host's top edge.
  const int top = _d.composerArea->mapTo(_d.host, QPoint(0, 0)).y();
  const int available = std::max(0, _d.host->width() - 2 * kHaloPad);
  int width = available;
  // The format chips get the full width so that ChipGroupsWrap can centre and wrap its groups; the
  // others take no more than they ask for.
  if (_shown != ComposerStrip::formatChips) width = std::min(available, _strip->sizeHint().width());
  const int height = _strip->hasHeightForWidth() ? _strip->heightForWidth(width) : _strip->sizeHint().height();
  const int h = std::max(height, _strip->sizeHint().height());
  _strip->setGeometry(kHaloPad, std::max(0, top - h - kHaloPad), width, h);
}

// The order matters: the remembered selection is put back, the input gets the focus, and only then
// the action runs, since the actions work on the current selection.
void ComposerTools::runChip(const std::function<void()>& action) {
  MentionEditingController* c = controller();
  if (c && _lastComposerSelection) {
    const int size = int(c->text().size());
    const TextSelection s = *_lastComposerSelection;
    // The text may have become shorter since the selection was remembered; offsets past its end
    // are skipped and the action uses whatever is selected now.
    if (s.base >= 0 && s.extent >= 0 && s.base <= size && s.extent <= size) c->setValue(c->text(), s.base, s.extent);
  }
  if (!_d.input->hasFocus()) _d.input->setFocus(Qt::OtherFocusReason);
  action();
}

QWidget* ComposerTools::buildFormatChips() {
  const AppLocalizations& t = composerTextsOf(_d.host);
  QPointer<ComposerTools> self(this);
  auto chip = [self](QString label, kit::Icon icon, QString tooltip, std::function<void()> action) -> QWidget* {
    auto* c = new kit::AppActionChip({.icon = icon,
                                      .label = std::move(label),
                                      .onTap = [self, action] {
                                        // The strip is deleted with a delay and can outlive the
                                        // tools, so the tap checks the guarded pointer first.
                                        if (self) self->runChip(action);
                                      },
                                      .tooltip = std::move(tooltip)});
    c->setFocusPolicy(Qt::NoFocus);
    return c;
  };
  // Pass string literals only: the returned action keeps the two pointers, not copies of the
  // marks.
  auto wrap = [this](const char* open, const char* close) {
    return [this, open, close] {
      if (MentionEditingController* c = controller()) MessageFormatActions::wrapSelection(*c, open, close);
    };
  };
  // The labels come from Qt's own translations for its text controls, looked up by their exact
  // source text. The mnemonic mark is removed, so "Cu&t" becomes "Cut".
  QList<QWidget*> edit{
      chip(QStringLiteral("✂"), kit::Icon::none, QApplication::translate("QWidgetTextControl", "Cu&t").remove('&'),
           [this] { composerCut(); }),
      chip(QString(), kit::Icon::copy, QApplication::translate("QWidgetTextControl", "&Copy").remove('&'),
           [this] { composerCopy(); }),
      chip(QStringLiteral("⎘"), kit::Icon::none, QApplication::translate("QWidgetTextControl", "&Paste").remove('&'),
           [this] {
             if (_d.attachments) fireAndForget(_d.attachments->_composerPaste(false), QStringLiteral("[ChatDetail/paste]"));
           }),
      chip(QStringLiteral("⬚"), kit::Icon::none, QApplication::translate("QWidgetTextControl", "Select All"),
           [this] {
             if (MentionEditingController* c = controller()) c->setValue(c->text(), 0, int(c->text().size()));
           }),
      chip(QStringLiteral("?"), kit::Icon::none, t.markdownHelpTitle(), [this] { openMarkdownHelp(_d.host); })};
  QList<QWidget*> format{
      chip(QStringLiteral("H"), kit::Icon::none, t.formatHeading(),
           [this] {
             if (MentionEditingController* c = controller()) MessageFormatActions::prependHeading(*c);
           }),
      chip(QStringLiteral("B"), kit::Icon::none, t.formatBold(), wrap("**", "**")),
      chip(QStringLiteral("I"), kit::Icon::none, t.formatItalic(), wrap("_", "_")),
      chip(QStringLiteral("U"), kit::Icon::none, t.formatUnderline(), wrap("++", "++")),
      chip(QStringLiteral("S"), kit::Icon::none, t.formatStrike(), wrap("~~", "~~")),
      chip(QStringLiteral("</>"), kit::Icon::none, t.formatCode(), wrap("`", "`")),
      chip(QStringLiteral("❝"), kit::Icon::none, t.formatQuote(),
           [this] {
             if (MentionEditingController* c = controller()) MessageFormatActions::prependQuote(*c);
           }),
      chip(QStringLiteral("⇗"), kit::Icon::none, t.formatLink(), [this] { runIntent(FormatIntent::link); })};
  QList<QList<QWidget*>> groups{edit, format};
  groups.append(QList<QWidget*>{chip(QStringLiteral("⇄"), kit::Icon::none, t.formatConvertLayout(),
                      [self] {
                        if (self) fireAndForget(self->convertLayout(), QStringLiteral("[ChatDetail/layout]"));
                      })});
  // Read while the strip is built; a change of the setting shows at the next rebuild.
  if (_d.systemMenuButton && _d.systemMenuButton->value()) {
    groups.append(QList<QWidget*>{chip(QStringLiteral("⋯"), kit::Icon::none, t.composerMoreActions(), [this] { showSystemContextMenu(); })});
  }
  auto* chips = new ChipGroupsWrap(groups, nullptr);
  chips->setObjectName(QStringLiteral("ComposerFormatChips"));
  return chips;
}

QCoro::Task<> ComposerTools::convertLayout() {
  QPointer<ComposerTools> self(this);
  MentionEditingController* c = controller();
  if (!c) co_return;
  const std::optional<KeyboardLayoutConversion> made = MessageFormatActions::convertSelectionLayout(*c, _lastComposerSelection);
  // Forgotten after use, because its offsets belong to the text before the conversion and a later
  // chip would otherwise select the wrong range. The offer that follows is made only when
  // something was converted.
  _lastComposerSelection.reset();
  if (!made) co_return;
  QCoro::Task<> offering = GlyphmendAppPromo::maybeOfferAfterConversion(_d.host);
  co_await std::move(offering);
}

// The tap does not go through runChip: restoring an old selection would replace the caret, and
// composerTableRangeAtCursor finds a table only at a caret.
QWidget* ComposerTools::buildTableToolbar() {
  QPointer<ComposerTools> self(this);
  auto* chip = new kit::AppActionChip({.icon = kit::Icon::table,
                                       .onTap =
                                           [self] {
                                             if (self) fireAndForget(self->editTableAtCursor(), QStringLiteral("[ChatDetail/table]"));
                                           },
                                       .tooltip = composerTextsOf(_d.host).editTable()});
  chip->setObjectName(QStringLiteral("ComposerEditTableChip"));
  chip->setFocusPolicy(Qt::NoFocus);
  return chip;
}

QWidget* ComposerTools::buildPasteToolbar() {
  const AppLocalizations& t = composerTextsOf(_d.host);
  QPointer<ComposerTools> self(this);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("ComposerPasteToolbar"));
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(kGap);
  auto* paste = new kit::AppActionChip(
      {.label = QStringLiteral("⎘"),
       .onTap =
           [self] {
             if (self && self->_d.attachments) fireAndForget(self->_d.attachments->_pasteFromClipboard(), QStringLiteral("[ChatDetail/paste-chip]"));
           },
       .tooltip = QApplication::translate("QWidgetTextControl", "&Paste").remove('&')});
  auto* clear = new kit::AppActionChip(
      {.icon = kit::Icon::close,
       .onTap =
           [self] {
             if (self && self->_d.attachments) fireAndForget(self->_d.attachments->_clearClipboardFromOverlay(), QStringLiteral("[ChatDetail/paste-chip]"));
           },
       .tooltip = t.clearClipboardTooltip()});
  box->addWidget(paste);
  box->addWidget(clear);
  if (_d.systemMenuButton && _d.systemMenuButton->value()) {
    box->addWidget(new kit::AppActionChip({.label = QStringLiteral("⋯"),
                                           .onTap =
                                               [self] {
                                                 if (self) self->showSystemContextMenu();
                                               },
                                           .tooltip = t.composerMoreActions()}));
  }
  return row;
}

QCoro::Task<> ComposerTools::editTableAtCursor() {
  QPointer<ComposerTools> self(this);
  // Range and text are taken before the editor opens, as the input can change while it is open.
  const std::optional<std::pair<int, int>> range = composerTableRangeAtCursor();
  if (!range) co_return;
  const QString tableText = _d.input->toPlainText().mid(range->first, range->second - range->first);
  const TableEditorScreen::Rows rows = kit::MarkdownTableCodec::parse(tableText);
  QCoro::Task<std::optional<QString>> editing = openTableEditor(_d.host, rows);
  const std::optional<QString> result = co_await std::move(editing);
  // The tools may be gone when the editor closes, so self is tested before any member is used. No
  // result means the text stays as it is.
  if (!self || !result) co_return;
  MentionEditingController* c = controller();
  if (!c) co_return;
  const QString now = c->text();
  // Written back only where the table still stands as it was.
  if (now.size() < range->second || now.mid(range->first, range->second - range->first) != tableText) co_return;
  const QString next = now.left(range->first) + *result + now.mid(range->second);
  // The caret goes right after the new table: start 10 and a result of 36 characters put it at 46.
  const int caret = range->first + int(result->size());
  c->setValue(next, caret, caret);
  if (self->_d.focusInput) self->_d.focusInput();
}

// ---- copy, cut and the context menu ---------------------------------------------------------------

void ComposerTools::composerCopy() {
  const TextEditValue v = _d.input->value();
  // Without a selection the clipboard keeps its content.
  if (v.selectionStart < 0 || v.selectionEnd < 0 || v.selectionStart == v.selectionEnd) return;
  // A selection made backwards has its start after its end: 9 and 4 give lo 4, hi 9 and five
  // characters.
  const int lo = std::min(v.selectionStart, v.selectionEnd);
  const int hi = std::max(v.selectionStart, v.selectionEnd);
  QGuiApplication::clipboard()->setText(v.text.mid(lo, hi - lo));
  // The clipboard has just changed, and whether pasting is offered depends on it.
  if (_d.refreshPasteAvailable) _d.refreshPasteAvailable();
}

void ComposerTools::composerCut() {
  const TextEditValue v = _d.input->value();
  if (v.selectionStart < 0 || v.selectionEnd < 0 || v.selectionStart == v.selectionEnd) return;
  const int lo = std::min(v.selectionStart, v.selectionEnd);
  const int hi = std::max(v.selectionStart, v.selectionEnd);
  QGuiApplication::clipboard()->setText(v.text.mid(lo, hi - lo));
  const QString rest = v.text.left(lo) + v.text.mid(hi);
  if (MentionEditingController* c = controller()) {
    // Cutting 5 to 11 from "hello world" leaves "hello" with the caret at 5. The controller is
    // preferred, and the input is set directly only when there is none.
    c->setValue(rest, lo, lo);
  } else {
    _d.input->setValue(TextEditValue::caretAt(rest, lo));
  }
  if (_d.refreshPasteAvailable) _d.refreshPasteAvailable();
}

// Returns a menu the caller must dispose of, or null when none should open. A request from
// showSystemContextMenu gets Qt's standard menu unchanged; a selection gets none; a plain caret
// gets the standard menu with its paste action replaced.
QMenu* ComposerTools::buildContextMenu(QPoint viewportPos) {
  QMenu* standard = _d.input->createStandardContextMenu(_d.input->viewport()->mapTo(_d.input, viewportPos));
  if (_systemMenuRequested) {
    // The request holds for one menu, so the next right click follows the usual rules again.
    _systemMenuRequested = false;
    return standard;
  }
  const TextEditValue v = _d.input->value();
  if (v.selectionStart != v.selectionEnd) {
    delete standard;  // the formatting chips serve a selection
    return nullptr;
  }
  QPointer<ComposerTools> self(this);
  // The loop runs over a copy of the action list, so inserting and removing inside it is allowed.
  // Qt's paste action is found by object name, not by its translated text, and its replacement
  // pastes through the attachments.
  for (QAction* action : standard->actions()) {
    if (action->objectName() != QLatin1String("edit-paste")) continue;
    auto* paste = new QAction(action->text(), standard);
    paste->setObjectName(QStringLiteral("composer-paste"));
    paste->setShortcut(action->shortcut());
    connect(paste, &QAction::triggered, this, [self] {
      if (self && self->_d.attachments) fireAndForget(self->_d.attachments->_composerPaste(false), QStringLiteral("[ChatDetail/paste]"));
    });
    standard->insertAction(action, paste);
    standard->removeAction(action);
    action->deleteLater();
  }
  if (_d.attachments && _d.attachments->clipboardHasImage()) {
    QAction* image = standard->addAction(composerTextsOf(_d.host).pasteImage());
    image->setObjectName(QStringLiteral("composer-paste-image"));
    connect(image, &QAction::triggered, this, [self] {
      if (self && self->_d.attachments) {
        fireAndForget(self->_d.attachments->_pasteImageFromContextMenu(), QStringLiteral("[ChatDetail/paste-image]"));
      }
    });
  }
  return standard;
}

void ComposerTools::onContextMenuRequested(QPoint pos) {
  // The earlier menu closes first, even when the new request ends without a menu.
  if (_menu) _menu->close();
  QMenu* menu = buildContextMenu(pos);
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  _menu = menu;
  // For a scroll area such as the input the requested position is relative to the viewport, so it
  // is mapped from there; showSystemContextMenu passes the caret's position in the same
  // coordinates.
  menu->popup(_d.input->viewport()->mapToGlobal(pos));
}

void ComposerTools::showSystemContextMenu() {
  if (!_d.input->hasFocus() && _d.input->isVisible() && _d.input->isEnabled()) _d.input->setFocus(Qt::OtherFocusReason);
  if (!_d.input->isVisible()) {
    qInfo().noquote() << "[ChatDetail/system-menu] the input's editing state was not found";
    return;
  }
  // Must be set before the call below, which builds the menu at once and uses up the flag.
  _systemMenuRequested = true;
  onContextMenuRequested(_d.input->cursorRect().center());
  // popup returns without waiting for a choice, so the menu can be checked right here. Clearing
  // the flag on failure keeps the next right click from getting the unchanged standard menu.
  if (!_menu || !_menu->isVisible()) {
    _systemMenuRequested = false;
    qInfo().noquote() << "[ChatDetail/system-menu] the input did not show its menu";
  }
}

}  // namespace app::composer
