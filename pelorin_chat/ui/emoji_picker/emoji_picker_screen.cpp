/*
 * Builds the emoji picker: a search field, the chosen emoji as pills, and one area that shows a
 * busy indicator, the grid or a "nothing found" label. Members hold the query, tone, recent list
 * and selection, and rebuild() derives the visible sections from them. Loading, typing, a tone
 * change and a mode change end in rebuild(), while a change of the selection refreshes the pills.
 * Picks are pushed to the recent list before the screen closes its route with the result. The
 * coroutines hold a QPointer and test it before touching the screen again, since it may be
 * destroyed while they are suspended.
 */
#include "ui/emoji_picker/emoji_picker_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/emoji_picker/selected_pills_bar.h"

namespace app {
namespace {

// One tone of the skin-tone sheet: a circle of 48 x scale, the preferred tone ringed.
class SkinToneCell : public QAbstractButton {
 public:
  SkinToneCell(QString emoji, bool selected, qreal scale) : _emoji(std::move(emoji)), _selected(selected), _scale(scale) {
    setFixedSize(int(std::lround(48 * scale)), int(std::lround(48 * scale)));
    setCursor(Qt::PointingHandCursor);
    setToolTip(_emoji);
  }
  const QString& emoji() const { return _emoji; }
  bool isSelectedTone() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(_selected ? QPen(QColor::fromRgba(kit::kBrandBlue), 1.5) : Qt::NoPen);
    p.setBrush(isDown() ? kit::withAlpha(kit::ThemeData::of(this).colors.onSurface, 0.08) : QColor(Qt::transparent));
    p.drawEllipse(r);
    p.setPen(kit::ThemeData::of(this).colors.onSurface);
    p.setFont(kit::emojiFont(28 * _scale));
    p.drawText(rect(), Qt::AlignCenter, _emoji);
  }

 private:
  QString _emoji;
  bool _selected;
  qreal _scale;
};

// Each tone cell closes the sheet with its index as the result, which openSkinToneSheet() turns
// back into a SkinTone; the title bar's button closes it without one.
QWidget* buildSkinToneSheet(const QString& base, SkinTone current, qreal scale, const QString& title) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("emojiSkinToneSheet"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 16, 16);
  column->addWidget(new kit::SheetTitleBar({.title = title, .onClose = [body] { kit::closeRoute(body); }}));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  for (int i = 0; i < kSkinToneCount; ++i) {
    auto* cell = new SkinToneCell(applySkinTone(base, SkinTone(i)), SkinTone(i) == current, scale);
    cell->setObjectName(QStringLiteral("skinTone%1").arg(i));
    QObject::connect(cell, &QAbstractButton::clicked, cell, [cell, i] { kit::closeRoute(cell, i); });
    row->addWidget(cell);
  }
  column->addLayout(row);
  return body;
}

}  // namespace

// If the dataset is already loaded, the rebuild() below shows the categories at once, still
// without recent entries; otherwise the busy indicator stands in until bootstrap() finishes. A
// multi-select mode not known yet counts as off.
EmojiPickerScreen::EmojiPickerScreen(bool offerMultiSelect, bool returnsList, EmojiPickerDeps deps, QWidget* parent)
    : QWidget(parent),
      _offerMultiSelect(offerMultiSelect),
      _returnsList(returnsList),
      _deps(std::move(deps)),
      _loaded(_deps.dataset->loaded()),
      _allowMultiple(offerMultiSelect && _deps.modes->emojiAllowMultiple().value_or(false)) {
  setObjectName(QStringLiteral("emojiPickerScreen"));
  setAutoFillBackground(true);
  const AppLocalizations t = textsFor(this);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);

  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 8, 6);
  _closeButton = new QToolButton;
  _closeButton->setText(QStringLiteral("✕"));
  _closeButton->setToolTip(t.cancel());
  _closeButton->setAutoRaise(true);
  connect(_closeButton, &QToolButton::clicked, this, [this] { close(QVariant()); });
  _search = new QLineEdit;
  _search->setPlaceholderText(t.emojiPickerSearchHint());
  _search->setClearButtonEnabled(true);
  _modeButton = new QToolButton;
  _modeButton->setText(QStringLiteral("⋮"));
  _modeButton->setToolTip(t.pickerModeSheetTitle());
  _modeButton->setAutoRaise(true);
  _modeButton->setVisible(_offerMultiSelect);
  connect(_modeButton, &QToolButton::clicked, this, [this] { fireAndForget(showModeSheet(), QStringLiteral("[EmojiPicker] mode")); });
  barRow->addWidget(_closeButton);
  barRow->addWidget(_search, 1);
  barRow->addWidget(_modeButton);
  _column->addWidget(bar);

  _pillsHolder = new QWidget;
  auto* pillsColumn = new QVBoxLayout(_pillsHolder);
  pillsColumn->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(_pillsHolder);

  auto* progress = new QProgressBar;
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumWidth(160);
  _progress = new QWidget;
  auto* progressRow = new QHBoxLayout(_progress);
  progressRow->addWidget(progress, 0, Qt::AlignCenter);
  _column->addWidget(_progress, 1);

  _grid = new EmojiGridView;
  _grid->setTextScale(_deps.textScale);
  _grid->onTap = [this](const EmojiGridCell& cell) { pick(cell.shown); };
  _grid->onLongPress = [this](const EmojiGridCell& cell) {
    // Passes the record's own emoji rather than the shown text, which may already carry the
    // preferred tone, because the sheet applies the tones itself.
    if (cell.record) fireAndForget(openSkinToneSheet(cell.record->emoji), QStringLiteral("[EmojiPicker] tone"));
  };
  _grid->onHeaderTap = [this](int section) {
    // value() gives no category for an index out of range, and search results have none either, so
    // a tap on their header does nothing.
    const std::optional<EmojiCategory> category = shownSections().value(section);
    if (category) fireAndForget(openCategorySheet(*category), QStringLiteral("[EmojiPicker] categories"));
  };
  _grid->onPress = [this] {
    if (_search->hasFocus()) _search->clearFocus();
  };
  _grid->startLongPressTimer = [this](std::function<void()> fire) -> std::function<void()> {
    // The cancel function keeps the clock and the timer's id instead of the screen, so it can run
    // without touching the screen; the clock has to outlive it.
    Clock* c = &clock();
    const TimerId id = c->startTimer(std::chrono::milliseconds(kLongPressMs), std::move(fire));
    return [c, id] { c->cancelTimer(id); };
  };
  _column->addWidget(_grid, 1);

  _nothing = new QLabel(t.nothingFound());
  _nothing->setAlignment(Qt::AlignCenter);
  _column->addWidget(_nothing, 1);

  connect(_search, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
  connect(_deps.skinTone, &SkinToneService::changed, this, [this] {
    _tone = _deps.skinTone->tone();
    rebuild();
  });
  // The keyboard focus goes to the search field after the first frame.
  QMetaObject::invokeMethod(this, [self = QPointer<EmojiPickerScreen>(this)] {
    if (self && self->isVisible()) self->_search->setFocus();
  }, Qt::QueuedConnection);
  rebuild();
  // The data loads after the first frame.
  QMetaObject::invokeMethod(this, [self = QPointer<EmojiPickerScreen>(this)] {
    if (self) fireAndForget(self->bootstrap(), QStringLiteral("[EmojiPicker] bootstrap"));
  }, Qt::QueuedConnection);
}

EmojiPickerScreen::~EmojiPickerScreen() {
  if (_debounce) clock().cancelTimer(_debounce);
}

// An id must go back to the clock that gave it, so timers are started and cancelled through this
// one choice: the injected clock or else the kit's.
Clock& EmojiPickerScreen::clock() const { return _deps.clock ? *_deps.clock : kit::kitClock(); }

void EmojiPickerScreen::haptic() const {
  if (_deps.haptic) _deps.haptic();
}

QString EmojiPickerScreen::locale() const { return textsFor(this).localeName(); }

// Loads one thing after another and stores nothing until the last wait is over, so the results
// show in a single rebuild. The loaded flag is set here and not when the dataset arrives, which
// keeps the recent section from popping in late after a first load.
QCoro::Task<> EmojiPickerScreen::bootstrap() {
  QPointer<EmojiPickerScreen> self(this);
  if (!_loaded) {
    QCoro::Task<> loading = _deps.dataset->ensureLoaded();
    co_await std::move(loading);
    if (!self) co_return;
  }
  QCoro::Task<QStringList> recentTask = _deps.recent->load();
  const QStringList recent = co_await std::move(recentTask);
  if (!self) co_return;
  QCoro::Task<SkinTone> toneTask = _deps.skinTone->load();
  const SkinTone tone = co_await std::move(toneTask);
  if (!self) co_return;
  std::optional<bool> mode;
  if (_offerMultiSelect) {
    QCoro::Task<std::optional<bool>> modeTask = _deps.modes->loadEmojiAllowMultiple();
    mode = co_await std::move(modeTask);
    if (!self) co_return;
  }
  _loaded = true;
  _recent = recent;
  _tone = tone;
  if (mode) _allowMultiple = *mode;
  rebuild();
}

void EmojiPickerScreen::onSearchChanged() {
  // Each edit restarts the wait, so fast typing leads to one search, for the text in the field
  // when the wait ends.
  if (_debounce) clock().cancelTimer(_debounce);
  _debounce = clock().startTimer(std::chrono::milliseconds(kDebounceMs), [self = QPointer<EmojiPickerScreen>(this)] {
    if (!self) return;
    self->_debounce = 0;
    self->_query = self->_search->text();
    self->rebuild();
  });
}

QString EmojiPickerScreen::categoryLabel(EmojiCategory category, const QObject* context) {
  const AppLocalizations t = textsFor(context);
  switch (category) {
    case EmojiCategory::recent: return t.emojiCategoryRecent();
    case EmojiCategory::smileys: return t.emojiCategorySmileys();
    case EmojiCategory::animals: return t.emojiCategoryAnimals();
    case EmojiCategory::foods: return t.emojiCategoryFoods();
    case EmojiCategory::activities: return t.emojiCategoryActivities();
    case EmojiCategory::travel: return t.emojiCategoryTravel();
    case EmojiCategory::objects: return t.emojiCategoryObjects();
    case EmojiCategory::symbols: return t.emojiCategorySymbols();
    case EmojiCategory::flags: return t.emojiCategoryFlags();
  }
  return QString();
}

// Fixes the order used by both the grid's sections and the category sheet: recent entries first,
// if there are some, then the categories in enum order without the empty ones.
QList<EmojiCategory> EmojiPickerScreen::availableCategories() const {
  QList<EmojiCategory> out;
  if (!_recent.isEmpty()) out.append(EmojiCategory::recent);
  for (int c = 1; c < kEmojiCategoryCount; ++c) {
    if (!_deps.dataset->byCategory(EmojiCategory(c)).isEmpty()) out.append(EmojiCategory(c));
  }
  return out;
}

// Reads the categories back from the grid, so a position in this list is the section index the
// grid uses for header taps and scrolling. Search results appear as an entry without a category.
QList<std::optional<EmojiCategory>> EmojiPickerScreen::shownSections() const {
  QList<std::optional<EmojiCategory>> out;
  for (const EmojiGridSection& s : _grid->sections()) out.append(s.category);
  return out;
}

EmojiGridCell EmojiPickerScreen::cellFor(const EmojiData& record) const {
  EmojiGridCell cell;
  // The grid keeps this pointer until its next setSections(), so the argument must be a record
  // owned by the dataset, not a temporary.
  cell.record = &record;
  cell.shown = record.hasSkinTone ? applySkinTone(record.emoji, _tone) : record.emoji;
  cell.tooltip = record.name;
  cell.longPress = record.hasSkinTone;
  return cell;
}

void EmojiPickerScreen::rebuild() {
  if (_closing) return;
  const QString trimmed = _query.trimmed();
  _progress->setVisible(!_loaded);
  QList<EmojiGridSection> sections;
  bool nothing = false;
  // A query of blanks alone counts as no search and shows the categories. A real search gives one
  // section of results, or none, with the label shown instead.
  if (_loaded && !trimmed.isEmpty()) {
    const QList<const EmojiData*> results = _deps.dataset->search(_query, locale());
    if (results.isEmpty()) {
      nothing = true;
    } else {
      EmojiGridSection s{textsFor(this).emojiPickerSearchResults(), std::nullopt, {}};
      for (const EmojiData* r : results) s.cells.append(cellFor(*r));
      sections.append(s);
    }
  } else if (_loaded) {
    for (EmojiCategory c : availableCategories()) {
      EmojiGridSection s{categoryLabel(c, this), c, {}};
      if (c == EmojiCategory::recent) {
        // Recent entries as stored: no tone, no long press.
        for (const QString& e : _recent) {
          // The stored text can be unknown to the dataset: it then serves as its own tooltip and
          // the cell has no record.
          const EmojiData* r = _deps.dataset->bySymbol(e);
          s.cells.append(EmojiGridCell{e, r ? r->name : e, r, false});
        }
      } else {
        for (const EmojiData* r : _deps.dataset->byCategory(c)) s.cells.append(cellFor(*r));
      }
      sections.append(s);
    }
  }
  // Together with the indicator above, exactly one of the three stretching areas is visible. The
  // grid gets its sections even when hidden, so shownSections() does not report the previous ones.
  _grid->setVisible(_loaded && !nothing);
  _nothing->setVisible(nothing);
  _grid->setSections(std::move(sections));
  _modeButton->setVisible(_offerMultiSelect);
  rebuildPills();
  emit rebuilt();
}

void EmojiPickerScreen::rebuildPills() {
  if (_pillsBar) {
    // deleteLater() is needed because this can run inside the click of a pill in that very bar;
    // deleting at once would destroy the sender during its own signal. Hiding takes the old bar
    // out of the layout until then.
    _pillsBar->deleteLater();
    _pillsBar->hide();
    _pillsBar = nullptr;
  }
  const bool show = _allowMultiple && !_selection.isEmpty();
  _pillsHolder->setVisible(show);
  if (!show) return;
  const qreal s = _deps.textScale;
  QList<QWidget*> pills;
  for (int i = 0; i < _selection.size(); ++i) {
    auto* pill = new kit::SelectedPill(new EmojiLeading(_selection[i], s), QString(), kit::Icon::none, true);
    pill->setObjectName(QStringLiteral("emojiPill%1").arg(i));
    // The pill captures its position, so the bar is rebuilt after each change: removing index 1 of
    // three moves the last from 2 to 1, and its old pill would still pass 2.
    connect(pill, &QAbstractButton::clicked, this, [this, i] { removeSelectedAt(i); });
    pills.append(pill);
  }
  auto* confirm = new ConfirmPill([this] { this->confirm(); }, true, QString(), s);
  confirm->setObjectName(QStringLiteral("emojiConfirm"));
  _pillsBar = new SelectedPillsBar(pills, confirm, {.pillWidth = 60 * s, .pillHeight = 32 * s});
  const qreal width = _lastWidth > 0 ? _lastWidth : qreal(this->width());
  _pillsHolder->setFixedHeight(int(std::ceil(selectedPillsBarHeight(width, int(_selection.size()), 60 * s, 32 * s, 48 * s))));
  _pillsHolder->layout()->addWidget(_pillsBar);
}

void EmojiPickerScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (_lastWidth != width()) {
    _lastWidth = width();
    if (_pillsBar) rebuildPills();
  }
}

void EmojiPickerScreen::close(const QVariant& result) {
  if (_closing) return;
  if (_debounce) clock().cancelTimer(_debounce);
  _debounce = 0;
  // The closing flag is set once the route has accepted. If the close is refused, rebuild() keeps
  // working and the screen can be closed later.
  if (!kit::closeRoute(this, result)) return;
  _closing = true;
}

void EmojiPickerScreen::pick(const QString& text) {
  haptic();
  // In multi-select mode a pick is collected, and nothing is pushed to the recent list before the
  // confirmation; picking the same emoji twice gives two entries.
  if (_allowMultiple) {
    _selection.append(text);
    rebuildPills();
    emit rebuilt();
    return;
  }
  fireAndForget(pickSingle(text), QStringLiteral("[EmojiPicker] pick"));
}

// The text is taken by value because the caller's string may be gone when the coroutine resumes.
QCoro::Task<> EmojiPickerScreen::pickSingle(QString text) {
  QPointer<EmojiPickerScreen> self(this);
  QCoro::Task<> push = _deps.recent->push(text);
  co_await std::move(push);
  if (!self) co_return;
  _search->clearFocus();
  // A screen opened for a list returns a list of one here, so its caller reads the same type from
  // a single pick and from a confirmation.
  close(_returnsList ? QVariant(QStringList{text}) : QVariant(text));
}

void EmojiPickerScreen::removeSelectedAt(int index) {
  if (index < 0 || index >= _selection.size()) return;
  _selection.removeAt(index);
  rebuildPills();
  emit rebuilt();
}

void EmojiPickerScreen::confirm() {
  if (_selection.isEmpty()) return;
  haptic();
  fireAndForget(confirmSelection(_selection), QStringLiteral("[EmojiPicker] confirm"));
}

QCoro::Task<> EmojiPickerScreen::confirmSelection(QStringList chosen) {
  QPointer<EmojiPickerScreen> self(this);
  // The service pointer is copied so that the pushes go on without reading the screen, which may
  // be destroyed meanwhile. The guard is tested after the loop, so losing the screen does not cut
  // the pushes short; the service must outlive the loop.
  RecentEmojisService* recent = _deps.recent;
  for (const QString& e : chosen) {
    QCoro::Task<> push = recent->push(e);
    co_await std::move(push);
  }
  if (!self) co_return;
  _search->clearFocus();
  close(QVariant(chosen));
}

void EmojiPickerScreen::setAllowMultiple(bool on) {
  if (on == _allowMultiple) return;
  _allowMultiple = on;
  // The pills and their confirm button are hidden in single mode, so a selection left behind could
  // not be confirmed or edited.
  if (!on) _selection.clear();
  rebuild();
  fireAndForget(_deps.modes->setEmojiAllowMultiple(on), QStringLiteral("[EmojiPicker] mode"));
}

QCoro::Task<> EmojiPickerScreen::showModeSheet() {
  QPointer<EmojiPickerScreen> self(this);
  const AppLocalizations t = textsFor(this);
  const bool multiple = _allowMultiple;
  QList<kit::MenuEntry> entries{
      kit::AppBottomSheetMenuRadioItem(kit::Icon::none, t.emojiPickerSingleTooltip(), !multiple,
                                       [](QWidget* row) { kit::closeRoute(row, false); }),
      kit::AppBottomSheetMenuRadioItem(kit::Icon::none, t.emojiPickerMultiTooltip(), multiple,
                                       [](QWidget* row) { kit::closeRoute(row, true); }),
  };
  const QString title = t.pickerModeSheetTitle();
  kit::Route* route = kit::openAppBottomSheet(
      this, [entries, title](QWidget*) { return new kit::AppBottomSheetMenu(entries, title); }, kit::AppSheetOptions{});
  QCoro::Task<std::optional<bool>> waiting = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> chosen = co_await std::move(waiting);
  // No value means that no choice was made, which is not the same as false, the single-pick row's
  // answer.
  if (!self || !chosen) co_return;
  setAllowMultiple(*chosen);
}

QCoro::Task<> EmojiPickerScreen::openSkinToneSheet(QString baseEmoji) {
  QPointer<EmojiPickerScreen> self(this);
  haptic();
  const QString title = textsFor(this).emojiSkinToneSheetTitle();
  const SkinTone current = _tone;
  const qreal scale = _deps.textScale;
  kit::Route* route = kit::openAppBottomSheet(
      this, [baseEmoji, current, scale, title](QWidget*) { return buildSkinToneSheet(baseEmoji, current, scale, title); },
      kit::AppSheetOptions{});
  QCoro::Task<std::optional<int>> waiting = kit::awaitRouteAs<int>(route);
  const std::optional<int> chosen = co_await std::move(waiting);
  if (!self || !chosen || *chosen < 0 || *chosen >= kSkinToneCount) co_return;
  const SkinTone tone = SkinTone(*chosen);
  QCoro::Task<> setting = _deps.skinTone->set(tone);
  co_await std::move(setting);
  if (!self) co_return;
  // Set here so that pick() and later cells use the new tone without relying on the service's
  // signal. The choice does two things: it becomes the preferred tone, and the toned emoji is
  // picked as if tapped.
  _tone = tone;
  pick(applySkinTone(baseEmoji, tone));
}

QCoro::Task<> EmojiPickerScreen::openCategorySheet(EmojiCategory tapped) {
  QPointer<EmojiPickerScreen> self(this);
  const QList<EmojiCategory> categories = availableCategories();
  if (categories.isEmpty()) co_return;
  QList<kit::MenuEntry> entries;
  for (EmojiCategory c : categories) {
    kit::MenuEntry entry = kit::AppBottomSheetMenuItem(kit::Icon::none, categoryLabel(c, this),
                                                       [c](QWidget* row) { kit::closeRoute(row, int(c)); });
    entry.selected = c == tapped;
    entries.append(entry);
  }
  kit::Route* route = kit::openAppBottomSheet(
      this, [entries](QWidget*) { return new kit::AppBottomSheetMenu(entries); }, kit::AppSheetOptions{});
  QCoro::Task<std::optional<int>> waiting = kit::awaitRouteAs<int>(route);
  const std::optional<int> chosen = co_await std::move(waiting);
  if (!self || !chosen) co_return;
  jumpToCategory(EmojiCategory(*chosen));
}

void EmojiPickerScreen::jumpToCategory(EmojiCategory category) {
  const QList<std::optional<EmojiCategory>> shown = shownSections();
  const qsizetype index = shown.indexOf(std::optional<EmojiCategory>(category));
  // The section may have gone while the sheet was open, for example when a pending search replaced
  // the categories; indexOf() then gives -1 and the grid stays where it is.
  if (index >= 0) _grid->scrollToSection(int(index), kJumpMs);
}

// Offers no multi-select and asks for a plain text, matching the QString awaited below; the flags
// and the awaited type have to change together.
QCoro::Task<std::optional<QString>> showEmojiPickerScreen(QWidget* context, EmojiPickerDeps deps) {
  kit::Route* route = kit::openAppScreen(context, [deps](QWidget*) { return new EmojiPickerScreen(false, false, deps); });
  QCoro::Task<std::optional<QString>> waiting = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> picked = co_await std::move(waiting);
  co_return picked;
}

// With both flags on, a single pick and a confirmation both close with a QStringList, the type
// awaited here.
QCoro::Task<std::optional<QStringList>> showEmojiPickerScreenMultiple(QWidget* context, EmojiPickerDeps deps) {
  kit::Route* route = kit::openAppScreen(context, [deps](QWidget*) { return new EmojiPickerScreen(true, true, deps); });
  QCoro::Task<std::optional<QStringList>> waiting = kit::awaitRouteAs<QStringList>(route);
  const std::optional<QStringList> picked = co_await std::move(waiting);
  co_return picked;
}

}  // namespace app
