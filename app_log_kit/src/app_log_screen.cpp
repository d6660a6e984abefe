/*
 * Shows the stored log entries in a list under a title bar and filter pills, with a share button
 * on top. The filter, the order and the shown entries live in AppLogView: a change goes there
 * first, then recompute() filters the store's entries again and refresh() hands the result to the
 * widgets. Menus, pickers and sheets are coroutines that can outlast the screen, so they hold a
 * QPointer and check it before using the screen again. Picker choices and the order are saved to
 * the preferences, while typing a search starts no save.
 */
#include "app_log_kit/app_log_screen.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/app_log_widgets.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

// Pads every part but the year, for example 2024-03-05 09:07:02.045.
QString entrySheetTime(const LogEntry& e) {
  const QDateTime t = e.time();
  return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
      .arg(t.date().year())
      .arg(t.date().month(), 2, 10, QLatin1Char('0'))
      .arg(t.date().day(), 2, 10, QLatin1Char('0'))
      .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
      .arg(t.time().second(), 2, 10, QLatin1Char('0'))
      .arg(t.time().msec(), 3, 10, QLatin1Char('0'));
}

QList<kit::ChoiceItem> choiceItems(const QList<LogPickerOption>& options) {
  QList<kit::ChoiceItem> items;
  for (const LogPickerOption& o : options) items << kit::ChoiceItem{o.title, o.value};
  return items;
}

// The entry sheet: the level's title, close and copy; the full text; the
// label and the full local time.
QWidget* entrySheet(QWidget* context, const LogEntry& entry, const QString& title, std::function<void(QWidget*)> copy) {
  // The bar's callbacks need the sheet, but the sheet is built around the bar. They share this
  // pointer, which is filled once the body exists; the QPointer inside turns null when the sheet
  // is destroyed, so a late call does nothing.
  auto sheet = std::make_shared<QPointer<QWidget>>();
  auto* bar = new kit::SheetTitleBar({title, QString(), [sheet] { if (*sheet) kit::closeRoute(*sheet); },
                                      kit::Icon::copy, [sheet, copy] { if (*sheet) copy(*sheet); }});
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 8, 0, 0);
  auto* label = new kit::StyledLabel(entry.label, kit::StyledLabel::Role::bodySmall, Qt::AlignLeft, 1);
  label->setObjectName(QStringLiteral("AppLogEntryLabel"));
  auto* time = new kit::StyledLabel(entrySheetTime(entry), kit::StyledLabel::Role::bodySmall, Qt::AlignRight, 1);
  time->setObjectName(QStringLiteral("AppLogEntryTime"));
  row->addWidget(label, 1);
  row->addWidget(time);
  QWidget* body = kit::wizardSheetStep(bar, {kit::sheetDetailText(entry.text()), footer});
  body->setObjectName(QStringLiteral("AppLogEntrySheet"));
  *sheet = body;
  // Without a context there is no window to measure, and the sheet gets no height limit.
  const QWidget* window = context ? context->window() : nullptr;
  if (window) body->setMaximumHeight(kit::AppBottomSheetScrollBody::maxHeightFor(window->height()));
  return body;
}

}  // namespace

// The view takes its presets from _delegate because the parameter has already been moved from.
// _delegate must therefore stay declared before _view.
AppLogScreen::AppLogScreen(AppLogger& logger, AppLogScreenDelegate delegate, AppLogTexts texts, QStringList labels,
                           QWidget* parent)
    : QWidget(parent),
      _logger(logger),
      _delegate(std::move(delegate)),
      _texts(std::move(texts)),
      _view(std::move(labels), _delegate.presets) {
  setObjectName(QStringLiteral("AppLogScreen"));
  AppLogBar::Callbacks callbacks;
  callbacks.onSearch = [this] { enterSearch(); };
  callbacks.onLeaveSearch = [this] { leaveSearch(); };
  callbacks.onMenu = [this] { fireAndForget(openMenu(), QStringLiteral("AppLogScreen/menu")); };
  callbacks.onText = [this](const QString& text) { setSearchText(text); };
  _bar = new AppLogBar(_texts.title, _texts.searchHint, _texts.clear, callbacks);
  _bar->setParent(this);
  _filters = new AppLogFilterBar;
  _filters->setParent(this);
  _list = new AppLogList(_texts.empty);
  _list->setParent(this);
  _list->onRowTap = [this](int index) { fireAndForget(showEntry(index), QStringLiteral("AppLogScreen/entry")); };
  auto* fab = new kit::PrimaryFab(kit::Icon::share, _texts.share);
  fab->setObjectName(QStringLiteral("app_log_share_fab"));
  fab->setParent(this);
  connect(fab, &QAbstractButton::clicked, this,
          [this] { fireAndForget(openShareMenu(), QStringLiteral("AppLogScreen/share")); });
  _fab = fab;
  connect(&_logger.store(), &LogStore::changed, this, &AppLogScreen::onStoreChanged);
  connect(&_logger, &AppLogger::enabledChanged, this, [this] { refresh(); });
  // Fills the list before the saved filter is looked up, since restoreFilter() returns early,
  // without a recompute, when there are no preferences or nothing is saved.
  recompute();
  restoreFilter();
}

AppLogScreen::~AppLogScreen() {
  // The clock holds the timer, so it would stay pending after the screen is gone. Zero means that
  // none is running.
  if (_pendingRecompute) _logger.clock().cancelTimer(_pendingRecompute);
}

QString AppLogScreen::subtitle() const { return _view.subtitle(_texts, _logger.enabled()); }

void AppLogScreen::recompute() {
  ++_recomputes;
  _view.recompute(_logger.store().entries());
  refresh();
}

// Store changes arrive in bursts: the first starts the 250 ms timer and the
// ones until it fires are covered by its one recompute.
void AppLogScreen::onStoreChanged() {
  if (_pendingRecompute) return;
  QPointer self(this);
  _pendingRecompute = _logger.clock().startTimer(std::chrono::milliseconds(250), [self] {
    if (!self) return;
    // Reset before the recompute, so a change that arrives during it starts a new timer. Changes
    // at 0, 100 and 240 ms share the recompute at 250 ms; one at 260 ms starts the next wait.
    self->_pendingRecompute = 0;
    self->recompute();
  });
}

// Pushes the view's present state into the widgets without filtering again. That is enough when
// logging is switched on or off, which alters just the subtitle; new entries or a new filter need
// recompute().
void AppLogScreen::refresh() {
  _bar->setSubtitle(subtitle());
  _list->setEntries(_view.shown(), _view.filter().query);
  // The level pill takes the colour of the highest chosen level, or a faded text colour when
  // levels are not filtered.
  const std::optional<AppLogLevel> top = _view.highestLevel();
  const QColor levelColor =
      top ? logLevelColor(*top, this) : kit::withAlpha(kit::ListItemTextColors::itemText(this), 0.7);
  QPointer self(this);
  const QString order = _view.newestFirst() ? _texts.newestFirst : _texts.oldestFirst;
  _filters->setPills({
      {QStringLiteral("AppLogLevelPill"), kit::Icon::infoOutline, levelColor, _view.levelPillValue(_texts),
       _texts.levelsTitle, true, [self] { if (self) fireAndForget(self->pickLevel(), QStringLiteral("AppLogScreen/levels")); }},
      {QStringLiteral("AppLogLabelPill"), kit::Icon::table, QColor::fromRgb(0xAB23D8), _view.labelPillValue(_texts),
       _texts.labelsTitle, true, [self] { if (self) fireAndForget(self->pickLabel(), QStringLiteral("AppLogScreen/labels")); }},
      {QStringLiteral("AppLogOrderPill"), kit::Icon::sync, QColor::fromRgb(0x2FA84F), order, order, false,
       [self] { if (self) self->toggleOrder(); }},
  });
  // New pill texts can change how many rows the filter bar needs, so the layout is redone. The
  // handler does not read its event, which allows null here.
  resizeEvent(nullptr);
}

// Search passes persist as false, so typing does not write preferences at every change; the
// pickers pass true.
void AppLogScreen::setFilter(LogFilter filter, bool persist) {
  _view.setFilter(std::move(filter));
  recompute();
  if (persist) persistFilter();
}

void AppLogScreen::persistFilter() {
  PreferenceStore* prefs = _logger.preferenceStore();
  if (!prefs) return;
  fireAndForget(LogFilterPrefs::save(*prefs, _view.filter(), _view.newestFirst()), QStringLiteral("AppLogScreen/save"));
}

// Restoring saves nothing; the search text typed so far stays.
void AppLogScreen::restoreFilter() {
  PreferenceStore* prefs = _logger.preferenceStore();
  if (!prefs) return;
  const std::optional<SavedLogFilter> saved = LogFilterPrefs::load(*prefs, _delegate.presets);
  if (!saved) return;
  LogFilter restored = saved->filter;
  restored.query = _view.filter().query;
  _view.setNewestFirst(saved->newestFirst);
  _view.setFilter(restored);
  recompute();
}

// ---- search ----

void AppLogScreen::enterSearch() {
  if (_searching) return;
  _searching = true;
  if (kit::Route* route = kit::Route::of(this)) {
    // While a search is open the route refuses to close and reports it through popRefused, so the
    // first step back ends the search and the next one can close the screen.
    route->addPopBlocker(this);
    // leaveSearch() removes the blocker but not this connection, so a plain connect would add
    // another one with each search. The unique check works with a member function, not with a
    // lambda.
    connect(route, &kit::Route::popRefused, this, &AppLogScreen::leaveSearch, Qt::UniqueConnection);
  }
  _bar->setSearching(true);
}

void AppLogScreen::leaveSearch() {
  if (!_searching) return;
  _searching = false;
  if (kit::Route* route = kit::Route::of(this)) route->removePopBlocker(this);
  _bar->setSearching(false);
  // std::nullopt keeps a field as it is, so labels, levels and presets survive and just the query
  // is emptied.
  setFilter(_view.filter().copyWith(std::nullopt, std::nullopt, std::nullopt, QString()), false);
}

void AppLogScreen::setSearchText(const QString& text) {
  if (text == _view.filter().query) return;
  setFilter(_view.filter().copyWith(std::nullopt, std::nullopt, std::nullopt, text), false);
}

void AppLogScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Escape) return QWidget::keyPressEvent(e);
  // On the top route Escape goes through the navigator even during a search: the blocker refuses
  // and popRefused ends the search. The branch below serves a screen without a navigator or one
  // that is not on top.
  if (kit::Navigator* nav = kit::Navigator::maybeOf(this); nav && kit::Route::of(this) == nav->current()) {
    nav->maybePop();
  } else if (_searching) {
    leaveSearch();
  }
}

// ---- pickers and pills ----

void AppLogScreen::toggleOrder() {
  _view.setNewestFirst(!_view.newestFirst());
  recompute();
  // The order is not part of LogFilter, so this path saves it itself instead of going through
  // setFilter().
  persistFilter();
}

QCoro::Task<> AppLogScreen::pickLevel() {
  QPointer self(this);
  QCoro::Task<std::optional<QVariantList>> asking = kit::showMultiToggleSheet(
      this, _texts.levelsTitle, _texts.levelAll, choiceItems(_view.levelOptions(_texts)), _view.levelSelection());
  const std::optional<QVariantList> chosen = co_await std::move(asking);
  // No value means the sheet was dismissed and the filter stays. An empty list is a real choice,
  // which withLevelChoice() turns into all levels.
  if (!self || !chosen) co_return;
  setFilter(_view.withLevelChoice(*chosen), true);
}

QCoro::Task<> AppLogScreen::pickLabel() {
  QPointer self(this);
  QCoro::Task<std::optional<QVariantList>> asking = kit::showMultiToggleSheet(
      this, _texts.labelsTitle, _texts.labelAll, choiceItems(_view.labelOptions()), _view.labelSelection());
  const std::optional<QVariantList> chosen = co_await std::move(asking);
  if (!self || !chosen) co_return;
  setFilter(_view.withLabelChoice(*chosen), true);
}

// ---- the entry sheet ----

QCoro::Task<> AppLogScreen::showEntry(int shownIndex) {
  // The list may have been recomputed since the row was drawn, so the index is checked against the
  // present entries.
  if (shownIndex < 0 || shownIndex >= _view.shown().size()) co_return;
  // A copy, because a recompute while the sheet is open replaces the shown list.
  const LogEntry entry = _view.shown()[shownIndex];
  QPointer self(this);
  const QString copied = _texts.copied;
  const auto copy = [self, line = entry.formatLine(), copied](QWidget* sheet) {
    // The sheet closes first, and the toast is then shown on the screen itself, provided it still
    // exists.
    kit::closeRoute(sheet);
    if (!self) return;
    fireAndForget(kit::copyToClipboardWithToast(self, line, copied), QStringLiteral("AppLogScreen/copyEntry"));
  };
  const QString title = _texts.levelTitle(entry.level);
  kit::WidgetBuilder builder = [entry, title, copy](QWidget* context) {
    return entrySheet(context, entry, title, copy);
  };
  QCoro::Task<std::optional<bool>> shown = kit::showAppBottomSheet<bool>(this, builder, kit::AppSheetOptions{});
  co_await std::move(shown);
}

// ---- layout ----

void AppLogScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

// With a width of 400, a height of 700 and filters 40 high, the list starts at 96 and is 604 high;
// in a very short window its height stops at 0.
void AppLogScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  const int filters = _filters->heightForWidth(width());
  _filters->setGeometry(0, 56, width(), filters);
  _list->setGeometry(0, 56 + filters, width(), std::max(0, height() - 56 - filters));
  const QSize fab = _fab->sizeHint();
  const QRect at(width() - 16 - fab.width(), height() - 16 - fab.height(), fab.width(), fab.height());
  // Mirrors the button for right-to-left layouts: in a width of 400, a button 56 wide sits at x
  // 328, or at 16 when mirrored.
  _fab->setGeometry(QStyle::visualRect(layoutDirection(), rect(), at));
  // The list covers the same area, so the button has to stay above it.
  _fab->raise();
}

}  // namespace app
