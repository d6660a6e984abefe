/*
 * Builds the contents of the ready-made bottom sheets (a single choice, an info message, a
 * confirmation and a set of toggles) and splits bold markup into spans. Each open function hands
 * openAppBottomSheet a builder lambda that captures its arguments by value, and the widgets made
 * there report back through closeRoute, whose second argument is the sheet's answer. The show
 * functions await the route that the matching open function returns. Choice rows are addressed by
 * index into the caller's item list, so a filtered list still leads back to the right value.
 */
#include "app_ui_kit/standard_sheets.h"

#include "app_ui_kit/action_button_pair.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"

namespace kit {

// Returns indexes into items, not the items themselves, in their original order. The query is
// trimmed and both sides are lowercased, so " RE " against "Red", "Green", "Blue" gives 0 and 1. A
// blank query gives every index.
QList<int> filterChoiceItems(const QList<ChoiceItem>& items, const QString& query) {
  const QString q = query.trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < items.size(); ++i) {
    if (q.isEmpty() || items[i].title.toLower().contains(q)) out.append(i);
  }
  return out;
}

namespace {

// A custom-painted list of choice rows: one widget however long the list, so
// opening a sheet with hundreds of rows builds and paints only what shows.
class ChoiceListView : public QWidget {
 public:
  static constexpr int kRowHeight = 48;
  ChoiceListView(QList<ChoiceItem> items, std::optional<QVariant> selected, std::function<void(int)> onChoose)
      : _items(std::move(items)), _selected(std::move(selected)), _onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("ChoiceList"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setShown(filterChoiceItems(_items, QString()));
  }
  // Takes indexes into _items, which must all be in range because painting and clicking use them
  // unchecked. The hover is dropped since its row number belonged to the previous list. The fixed
  // height is what lets the surrounding scroll area know the full length: 10 rows make 480 pixels.
  void setShown(QList<int> shown) {
    _shown = std::move(shown);
    _hover = -1;
    setFixedHeight(int(_shown.size()) * kRowHeight);
    updateGeometry();
    update();
  }
  int shownCount() const { return int(_shown.size()); }
  QSize sizeHint() const override { return QSize(360, int(_shown.size()) * kRowHeight); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const ThemeData t = ThemeData::of(this);
    // Only rows touching the exposed rectangle are drawn. With a top of 100 and a bottom of 250,
    // the divisions by 48 give rows 2 to 5. For an empty list last is -1, so the loop doesn't run.
    const int first = std::max(0, e->rect().top() / kRowHeight);
    const int last = std::min(int(_shown.size()) - 1, e->rect().bottom() / kRowHeight);
    for (int row = first; row <= last; ++row) {
      const QRect r(0, row * kRowHeight, width(), kRowHeight);
      if (row == _hover) p.fillRect(r, withAlpha(t.colors.onSurface, 0.06));
      const ChoiceItem& item = _items[_shown[row]];
      // Compares values, not positions, so every item whose value equals the selected one gets the
      // check mark. An empty optional marks nothing.
      const bool checked = _selected && *_selected == item.value;
      const Qt::LayoutDirection dir = layoutDirection();
      // A checked row gives up 48 pixels at the trailing edge instead of 16, so a long title
      // doesn't run under the check icon. The rectangle is computed left to right and then
      // mirrored for right-to-left layouts.
      paintText(p, mirroredIn(QRectF(r).adjusted(16, 0, checked ? -48 : -16, 0), width(), dir), item.title, textThemeOf(this).bodyLarge,
                mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
      if (checked) {
        paintIcon(p, Icon::check, mirroredIn(QRectF(r.right() - 40, r.top() + 12, 24, 24), width(), dir), AppColors::primaryOf(this));
      }
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const int row = int(e->position().y()) / kRowHeight;
    // Repaints just the row left and the row entered, and nothing while the pointer stays within
    // one row.
    if (row != _hover) {
      update(QRect(0, _hover * kRowHeight, width(), kRowHeight));
      _hover = row;
      update(QRect(0, row * kRowHeight, width(), kRowHeight));
    }
  }
  void leaveEvent(QEvent*) override {
    _hover = -1;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int row = int(e->position().y()) / kRowHeight;
    // The rectangle test is needed besides the row test: integer division rounds toward zero, so a
    // release at y = -10 would still count as row 0. It also drops a press that was dragged off
    // the side. The callback receives the index into _items, not the visible row.
    if (row >= 0 && row < _shown.size() && rect().contains(e->position().toPoint())) _onChoose(_shown[row]);
  }

 private:
  QList<ChoiceItem> _items;
  // Empty when there is no current choice.
  std::optional<QVariant> _selected;
  std::function<void(int)> _onChoose;
  // Maps a visible row to its index in _items; after a search, row 0 may stand for item 7.
  QList<int> _shown;
  // The visible row under the pointer, or -1 for none.
  int _hover = -1;
};

QLineEdit* searchField(const QWidget* context, const QString& hint, bool clearButton) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(hint);
  field->setClearButtonEnabled(clearButton);
  const ThemeData t = ThemeData::of(context);
  // This form of arg takes strings only, hence QString::number for the radius, and fills all five
  // places in one pass. The clearButton flag also picks the corner radius: 8 with the button, 20
  // without.
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: %2px; padding: 8px 12px; "
                                      "background: %3; color: %4; font-size: 15px; }"
                                      "QLineEdit:focus { border-color: %5; }")
                           .arg(t.colors.outlineVariant.name(), QString::number(clearButton ? 8 : 20),
                                ListColors::item(context).name(), t.colors.onSurface.name(),
                                AppColors::primaryOf(context).name()));
  focusWhenShown(field);
  return field;
}

}  // namespace

// The returned body wraps root, and the callbacks close the route through root. Choosing a row
// closes with that item's value.
QWidget* buildSingleChoiceSheet(QWidget* context, const QList<ChoiceItem>& items, const SingleChoiceOptions& o) {
  auto* root = new QWidget;
  auto* l = new QVBoxLayout(root);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  if (!o.title.isEmpty()) {
    auto* title = new StyledLabel(o.title, StyledLabel::Role::titleMedium);
    l->addWidget(column({title}, 0, QMargins(16, 12, 16, 4)));
  }
  std::optional<SingleChoiceSearch> search = o.search;
  // A caller's own search settings win; this default fills in only when none were given.
  if (o.applicationCopy && !search) search = SingleChoiceSearch{QStringLiteral("Search"), QStringLiteral("Ничего не найдено"), 8};
  // The threshold itself is still too short for a search field: with 8, a list of 8 items has none
  // and a list of 9 has one.
  const bool searchActive = search && items.size() > search->threshold;
  auto* list = new ChoiceListView(items, o.selected, [root, items](int index) { closeRoute(root, items[index].value); });
  auto* scroll = new FitScrollArea(list);
  auto* empty = new StyledLabel(search ? search->emptyText : QString(), StyledLabel::Role::bodyMedium, Qt::AlignHCenter);
  empty->setStyle([](const QWidget* c) {
    const ThemeData t = ThemeData::of(c);
    return t.text.bodyMedium.withColor(t.colors.onSurfaceVariant);
  });
  QWidget* emptyBox = column({empty}, 0, QMargins(16, 24, 16, 24));
  // Everything is captured by value because the lambda lives on in the textChanged connection
  // after this function has returned. The same items must go to the filter here and to the list
  // above, or the indexes would point at other rows.
  auto refresh = [list, scroll, emptyBox, searchActive, o, items](const QString& query) {
    list->setShown(filterChoiceItems(items, query));
    // The kit copy shows the empty text only for a search that found nothing.
    const bool showEmpty = list->shownCount() == 0 && (searchActive || (o.applicationCopy && items.isEmpty()));
    scroll->setVisible(!showEmpty);
    emptyBox->setVisible(showEmpty);
  };
  if (searchActive) {
    QLineEdit* field = searchField(context, search->hintText, o.applicationCopy);
    l->addWidget(column({field}, 0, QMargins(16, 8, 16, 8)));
    // With root as the context object, the connection ends when the sheet's content is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, root, refresh);
  }
  l->addWidget(scroll, 1);
  l->addWidget(emptyBox);
  // Sets the first visibility, and must follow the addWidget calls: making a widget visible while
  // it has no parent would open it as a window of its own.
  refresh(QString());
  // Caps the sheet at 80% of the window's height, so a window 800 pixels high allows 640.
  if (QWidget* win = context ? context->window() : nullptr) root->setMaximumHeight(int(win->height() * 0.8));
  return new AppBottomSheetBody(root, QMargins(0, 0, 0, 0));
}

namespace {

QWidget* infoHeader(Icon icon, const QColor& color, const QString& title, const QString& message) {
  QList<QWidget*> header{new AppBottomSheetInfoIcon(icon, color), gap(16)};
  // The title brings its own gap along, so an untitled sheet has no double space between icon and
  // message.
  if (!title.isEmpty()) header << new StyledLabel(title, StyledLabel::Role::titleLarge, Qt::AlignHCenter) << gap(12);
  auto* m = new StyledLabel(message, StyledLabel::Role::bodyLarge, Qt::AlignHCenter);
  header << m;
  return column(header);
}

}  // namespace

Route* openSingleChoiceSheet(QWidget* context, const QList<ChoiceItem>& items, const SingleChoiceOptions& options) {
  return openAppBottomSheet(context, [items, options](QWidget* ctx) { return buildSingleChoiceSheet(ctx, items, options); });
}

Route* openInfoBottomSheet(QWidget* context, const QString& buttonLabel, Icon icon, const QString& message,
                           const InfoSheetOptions& o) {
  // The builder works on copies of all arguments, so it doesn't depend on the caller's references
  // still being alive when it runs.
  return openAppBottomSheet(context, [=](QWidget*) -> QWidget* {
    auto* button = new SecondaryButton(buttonLabel);
    auto* body = new AppBottomSheetScrollBody({infoHeader(icon, o.iconColor, o.title, message)}, nullptr,
                                              {gap(24), button, gap(8)});
    auto* scope = new AutoCloseScope(body, std::chrono::milliseconds(0), nullptr, false, false);
    button->setProgressSource(scope);
    button->setOnPressed([button] { closeRoute(button); });
    // Enter and Escape both close with nothing.
    auto close = [body] { closeRoute(body); };
    return new PrimaryActionShortcuts(scope, close, close);
  });
}

QCoro::Task<> showInfoBottomSheet(QWidget* context, QString buttonLabel, Icon icon, QString message,
                                  InfoSheetOptions options) {
  return awaitRouteDone(openInfoBottomSheet(context, buttonLabel, icon, message, options));
}

// The sheet closes with true for confirm and false for cancel. Escape gives false as well, unless
// escDismisses is set, in which case the route closes with an invalid QVariant and so with neither
// answer.
Route* openAppConfirmBottomSheet(QWidget* context, const QString& cancelLabel, const QString& confirmLabel, Icon icon,
                                 const QString& message, const ConfirmSheetOptions& o) {
  return openAppBottomSheet(context, [=](QWidget*) -> QWidget* {
    QList<QWidget*> middle{new AppBottomSheetInfoIcon(icon, o.iconColor), gap(16)};
    const bool titled = !o.title.isEmpty();
    if (titled) middle << new StyledLabel(o.title, StyledLabel::Role::titleLarge, Qt::AlignHCenter);
    if (!message.isEmpty()) {
      // The gap belongs between title and message, so it is added only when both are there.
      if (titled) middle << gap(12);
      middle << new StyledLabel(message, StyledLabel::Role::bodyLarge, Qt::AlignHCenter);
    }
    auto* confirm = new PrimaryButton(PrimaryButton::Options{confirmLabel, Icon::none, {}, Qt::white, QMargins()});
    // Without a cancel label the sheet has the one button.
    SecondaryButton* cancel = cancelLabel.isEmpty() ? nullptr : new SecondaryButton(cancelLabel);
    // The cast gives both branches of the conditional the common type QWidget*.
    QWidget* buttons = cancel ? static_cast<QWidget*>(new ActionButtonPair(confirm, cancel)) : confirm;
    auto* body = new AppBottomSheetScrollBody({}, column(middle), {gap(16), buttons, gap(8)});
    confirm->setOnPressed([body] { closeRoute(body, true); });
    if (cancel) cancel->setOnPressed([body] { closeRoute(body, false); });
    return new PrimaryActionShortcuts(
        body, [body] { closeRoute(body, true); },
        [body, o] { closeRoute(body, o.escDismisses ? QVariant() : QVariant(false)); });
  });
}

// The optional result leaves room for a sheet that closed without an answer, so callers should not
// treat an empty result as true or false unchecked.
QCoro::Task<std::optional<bool>> showAppConfirmBottomSheet(QWidget* context, QString cancelLabel, QString confirmLabel,
                                                           Icon icon, QString message, ConfirmSheetOptions options) {
  return awaitRouteAs<bool>(openAppConfirmBottomSheet(context, cancelLabel, confirmLabel, icon, message, options));
}

namespace {

// The state of the multi-toggle sheet: the selected values and the switches.
struct MultiToggleState {
  // Kept in the order of toggling, not of the rows. It may hold values that have no row; these
  // survive single toggles and are returned with the rest.
  QVariantList selected;
  // Runs parallel to switches: all[i] is the value of switches[i], so both must be filled in the
  // same order.
  QList<QVariant> all;
  QList<SettingsSwitch*> switches;
  SettingsSwitch* allSwitch = nullptr;
  // Makes the switches follow the selected values, never the reverse. Signals are blocked so that
  // setChecked doesn't announce a change the user didn't make. allSwitch must be set before the
  // first call.
  void sync() {
    for (int i = 0; i < switches.size(); ++i) {
      const QSignalBlocker block(switches[i]);
      switches[i]->setChecked(selected.contains(all[i]));
    }
    const QSignalBlocker block(allSwitch);
    allSwitch->setChecked(allSelected());
  }
  // True for an empty list too, as std::all_of is.
  bool allSelected() const {
    return std::all_of(all.begin(), all.end(), [this](const QVariant& v) { return selected.contains(v); });
  }
  void toggle(const QVariant& v) {
    if (selected.contains(v)) {
      selected.removeAll(v);
    } else {
      selected.append(v);
    }
    sync();
  }
  // Selects whatever is missing, or clears everything once all are on. With values 1, 2, 3 and
  // only 2 selected, the first call gives 2, 1, 3 and the next gives an empty list. Clearing also
  // removes values that have no row.
  void toggleAll() {
    if (allSelected()) {
      selected.clear();
    } else {
      for (const QVariant& v : all) {
        if (!selected.contains(v)) selected.append(v);
      }
    }
    sync();
  }
};

SettingsListRow* toggleRow(const QString& title, SettingsSwitch* sw, std::function<void()> onToggle) {
  SettingsListRow::Options o;
  o.title = title;
  o.trailing = sw;
  o.onTap = onToggle;
  // A click on the switch itself takes the same path as a tap on the row. The button has already
  // flipped its own state by then, and the sync that follows sets it from the selected values.
  QObject::connect(sw, &QAbstractButton::clicked, sw, [onToggle] { onToggle(); });
  return new SettingsListRow(o);
}

}  // namespace

Route* openMultiToggleSheet(QWidget* context, const QString& title, const QString& allLabel,
                            const QList<ChoiceItem>& items, const QVariantList& selected) {
  return openAppBottomSheet(context, [=](QWidget* ctx) -> QWidget* {
    // Shared by the row callbacks and the title bar, and freed with the last of them. It holds the
    // switches as plain pointers, so there is no ownership cycle.
    auto state = std::make_shared<MultiToggleState>();
    state->selected = selected;
    for (const ChoiceItem& i : items) state->all.append(i.value);
    auto* root = new QWidget;
    state->allSwitch = new SettingsSwitch(false);
    QWidget* allCard = listSection({toggleRow(allLabel, state->allSwitch, [state] { state->toggleAll(); })}, QMargins());
    QList<QWidget*> rows;
    for (int i = 0; i < items.size(); ++i) {
      auto* sw = new SettingsSwitch(false);
      state->switches.append(sw);
      if (i > 0) rows << new SettingsDivider(false, false);
      const QVariant v = items[i].value;
      rows << toggleRow(items[i].title, sw, [state, v] { state->toggle(v); });
    }
    // Must come after the loop, when each switch exists; they were all created in the off state.
    state->sync();
    // Toggles change only the shared state. The check button returns the selection, while the
    // close button returns no value and so discards the changes.
    auto* bar = new SheetTitleBar({title, QString(), [root] { closeRoute(root); }, Icon::check,
                                   [root, state] { closeRoute(root, state->selected); }});
    auto* scroll = new FitScrollArea(column({allCard, gap(12), listSection(rows, QMargins())}), 24);
    auto* l = new QVBoxLayout(root);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(bar);
    l->addWidget(gap(12));
    l->addWidget(scroll, 1);
    if (ctx && ctx->window()) root->setMaximumHeight(int(ctx->window()->height() * 0.8));
    return new AppBottomSheetBody(root, QMargins(16, 8, 16, 0));
  });
}

QList<BoldMarkupSpan> boldMarkupSpans(const QString& message) {
  // The lazy match ends at the nearest closing pair, so two bold parts in one message stay
  // separate, and a bold part may run over line breaks. At least one character is needed between
  // the pairs, so "****" remains plain text.
  static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"), QRegularExpression::DotMatchesEverythingOption);
  QList<BoldMarkupSpan> spans;
  qsizetype at = 0;
  for (auto it = bold.globalMatch(message); it.hasNext();) {
    // For "a **b** c" the match covers positions 2 to 7: "a " goes out as plain, "b" as bold, and
    // the rest starts at 7 with " c".
    const auto m = it.next();
    if (m.capturedStart() > at) spans.append({message.mid(at, m.capturedStart() - at), false});
    spans.append({m.captured(1), true});
    at = m.capturedEnd();
  }
  // Adds the plain tail. An empty message still yields one empty plain span, so callers can rely
  // on at least one entry.
  if (at < message.size() || spans.isEmpty()) spans.append({message.mid(at), false});
  return spans;
}

}  // namespace kit
