/*
 * Lays out labelled form fields and runs their validation, focus order, submit and close
 * confirmation. FormFieldFrame decides from its width whether an error goes beside the label or
 * under the input, and animates the row below. AppForm builds its fields from their configs and
 * gives them hooks: a change or a loss of focus revalidates a field, Enter moves on, and the last
 * field submits. While the form is dirty or submitting it registers as a pop blocker on its Route.
 * AppFormController drives the same private steps from outside, and it and the form clear their
 * pointers to each other on destruction.
 */
#include "app_ui_kit/forms.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/text_scaler.h"

namespace kit {

namespace {

// Space below the label text. The label's size hint, its painting and the frame's labelHeight()
// all include it and have to agree.
constexpr qreal kLabelBottom = 5.333333333333333;

TextStyle labelStyle(const QWidget* c) { return textThemeOf(c).bodyLarge.withColor(ThemeData::of(c).colors.onSurface); }
TextStyle errorStyle(const QWidget* c) { return textThemeOf(c).bodyMedium.withColor(ThemeData::of(c).colors.error); }

QColor onSurfaceVariant(const QWidget* c) {
  const ColorScheme& s = ThemeData::of(c).colors;
  return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
}

}  // namespace

// ---- the label line ----

AppFormFieldLabel::AppFormFieldLabel(QString label, bool requiredMark, QString inlineError, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _required(requiredMark), _error(std::move(inlineError)) {}

QSize AppFormFieldLabel::sizeHint() const {
  return QSize(200, int(std::ceil(textHeight(_label, labelStyle(this), 1e6) + kLabelBottom)));
}

void AppFormFieldLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF line = QRectF(rect()).adjusted(rtl ? 0 : 6, 0, rtl ? -6 : 0, -kLabelBottom);
  const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  const TextStyle ls = labelStyle(this);
  // A label longer than the line is capped to it, which leaves no room for an error beside it.
  const qreal labelW = std::min(textWidth(_label, ls), line.width());
  const QRectF labelBox = rtl ? QRectF(line.right() - labelW, line.top(), labelW, line.height())
                              : QRectF(line.left(), line.top(), labelW, line.height());
  paintText(p, labelBox, _label, ls, start);
  if (_required) {
    const QString mark = QStringLiteral(" *");
    const qreal markW = textWidth(mark, ls);
    const QRectF markBox = rtl ? QRectF(labelBox.left() - markW, line.top(), markW, line.height())
                               : QRectF(labelBox.right(), line.top(), markW, line.height());
    paintText(p, markBox, mark, ls.withColor(ThemeData::of(this).colors.error), start);
  }
  if (!_error.isEmpty()) {
    // The error fills the rest of the line after a 12 px gap, 6 px from the far edge.
    const QRectF rest = rtl ? QRectF(line.left() + 6, line.top(), std::max(0.0, labelBox.left() - 12 - line.left() - 6), line.height())
                            : QRectF(labelBox.right() + 12, line.top(), std::max(0.0, line.right() - 6 - labelBox.right() - 12), line.height());
    // In a 300 px line with an 80 px label, left to right, the label ends at x = 86 and the error
    // gets 98 to 294, aligned to the far end.
    paintText(p, rest, _error, errorStyle(this), end);
  }
}

// ---- the frame ----

FormFieldFrame::FormFieldFrame(Options options, QWidget* child, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _child(child) {
  if (_child) _child->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  relayout();
}

QString FormFieldFrame::decapitalize(const QString& text) {
  if (text.isEmpty()) return text;
  QString out = text;
  out[0] = out[0].toLower();
  return out;
}

bool FormFieldFrame::inlineErrorFits(const QWidget* context, const QString& error, const QString& label, qreal width) {
  if (!std::isfinite(width) || !(width > 0)) return false;
  // An 80 px label and a 150 px error need 80 + 12 + 150 + 6 = 248 px. placement() passes the
  // width less 6 for the label's leading inset, so the frame has to be at least 254 px wide.
  return textWidth(label, labelStyle(context)) + 12 + textWidth(error, errorStyle(context)) + 6 <= width;
}

// The single place that decides what is shown where. Measuring, painting and the accessors call it
// afresh for a width, so they cannot disagree. An error equal to requiredMessage becomes just the
// asterisk; another error goes beside the label if it fits, or else under the field, where it
// replaces the helper text.
FormFieldFrame::Placement FormFieldFrame::placement(int width) const {
  Placement p;
  p.required = _o.requiredMessage && _o.errorText && *_o.errorText == *_o.requiredMessage;
  const QString candidate = p.required || !_o.errorText ? QString() : decapitalize(*_o.errorText);
  const bool fits = !candidate.isEmpty() && !_o.label.isEmpty() && inlineErrorFits(this, candidate, _o.label, width - 6);
  if (fits) p.inlineError = candidate;
  if (!candidate.isEmpty() && !fits) {
    p.under = candidate;
    p.underError = true;
  } else {
    p.under = decapitalize(_o.helperText);
  }
  return p;
}

void FormFieldFrame::setErrorText(std::optional<QString> error) {
  // An unchanged error must not rebuild the label line.
  if (_o.errorText == error) return;
  _o.errorText = std::move(error);
  relayout();
  updateGeometry();
  update();
}

bool FormFieldFrame::requiredMarkShown() const { return !_o.label.isEmpty() && placement(width()).required; }
QString FormFieldFrame::inlineErrorShown() const { return placement(width()).inlineError; }
QString FormFieldFrame::underText() const { return placement(width()).under; }
bool FormFieldFrame::underIsError() const { return placement(width()).underError; }

int FormFieldFrame::labelHeight() const {
  if (_o.label.isEmpty()) return 0;
  return int(std::ceil(textHeight(_o.label, labelStyle(this), 1e6) + kLabelBottom));
}

int FormFieldFrame::underHeight(const Placement& p, int width) const {
  if (p.under.isEmpty()) return 0;
  // The 6 px gap and the 18 px taken off the width must match the text box in paintEvent(), or the
  // text would wrap differently from what was measured.
  const TextStyle s = textThemeOf(this).bodySmall;
  return int(std::ceil(6 + textHeight(p.under, s, std::max(1, width - 18), _o.helperMaxLines)));
}

int FormFieldFrame::heightForWidth(int w) const {
  const int childH = _child ? (_child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height()) : 0;
  // While the row animates, the current width reports the height reached so far, so surrounding
  // layouts move along with it. Other widths get the final height.
  const bool animating = _underAnimation && w == width();
  return labelHeight() + childH + (animating ? int(std::ceil(_shownUnder)) : underHeight(placement(w), w));
}

void FormFieldFrame::followUnderRow(int width) {
  const int target = underHeight(placement(width), width);
  // Each animation step asks for a new layout, which can lead back here through relayout();
  // without this check the animation would be restarted over and over.
  if (target == _targetUnder) return;
  // A negative target means that the row has not been measured yet.
  const bool first = _targetUnder < 0;
  _targetUnder = target;
  if (_underAnimation) _underAnimation->stop();
  // The first measurement and changes made while the frame is not visible take effect at once,
  // without animation.
  if (first || !isVisible()) {
    _shownUnder = target;
    return;
  }
  // Ease-out as a cubic curve through (0, 0), (0.58, 1), (1, 1).
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  QPointer<FormFieldFrame> self(this);
  // Starts from the height shown now, so a change in the middle of an animation carries on without
  // a jump.
  _underAnimation = animate(
      this, 200, _shownUnder, target, easeOut,
      [self](qreal v) {
        if (!self) return;
        self->_shownUnder = v;
        self->updateGeometry();
        self->update();
      },
      [self] {
        if (!self) return;
        // With the pointer cleared, heightForWidth() goes back to the measured height.
        self->_underAnimation = nullptr;
        self->updateGeometry();
      });
}

QSize FormFieldFrame::sizeHint() const {
  const int w = _child ? std::max(200, _child->sizeHint().width()) : 200;
  return QSize(w, heightForWidth(w));
}
// Asks for the full height at the present width, so a layout does not squeeze the row under the
// field, while the width itself may shrink freely.
QSize FormFieldFrame::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(width(), 1))); }

// Rebuilds the label line from the current placement and puts the child directly below it. It runs
// on resizes, error changes, text scale or direction changes and the child's layout requests.
void FormFieldFrame::relayout() {
  followUnderRow(width());
  const Placement p = placement(width());
  const bool wantLabel = !_o.label.isEmpty();
  if (_labelLine) {
    // Deletion is deferred because this may run while events are still being delivered; hiding
    // keeps the old line from showing beside the new one until then.
    _labelLine->deleteLater();
    _labelLine->hide();
    _labelLine = nullptr;
  }
  if (wantLabel) {
    _labelLine = new AppFormFieldLabel(_o.label, p.required, p.inlineError, this);
    _labelLine->show();
  }
  const int lh = labelHeight();
  if (_labelLine) _labelLine->setGeometry(0, 0, width(), lh);
  if (_child) {
    const int ch = _child->hasHeightForWidth() ? _child->heightForWidth(width()) : _child->sizeHint().height();
    _child->setGeometry(0, lh, width(), ch);
  }
}

void FormFieldFrame::resizeEvent(QResizeEvent*) { relayout(); }

bool FormFieldFrame::event(QEvent* e) {
  // A new text scale may move the error between the label line and the line under the field.
  if (e->type() == QEvent::LayoutDirectionChange || e->type() == textScaleChangeEvent()) relayout();
  // The input asked for another height (a multi-line input gained a line).
  if (e->type() == QEvent::LayoutRequest) {
    relayout();
    // Passes the request on, so the frame's own parent learns of the new height too.
    updateGeometry();
  }
  return QWidget::event(e);
}

void FormFieldFrame::paintEvent(QPaintEvent*) {
  const Placement p = placement(width());
  if (p.under.isEmpty()) return;
  QPainter p2(this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int top = _child ? _child->geometry().bottom() + 1 : labelHeight();
  // The row shows as much of the text as its animated height allows.
  p2.setClipRect(QRectF(0, top, width(), _shownUnder));
  // The text is laid out at the row's final height even while the row is still growing, so the
  // clip uncovers it gradually and the lines do not rearrange. The inset is 6 px on the leading
  // side and 12 px on the other, 18 in all.
  const QRectF box(rtl ? 12 : 6, top + 6, width() - 18, std::max<qreal>(height() - top - 6, _targetUnder - 6));
  const ColorScheme& s = ThemeData::of(this).colors;
  paintText(p2, box, p.under, textThemeOf(this).bodySmall.withColor(p.underError ? s.error : onSurfaceVariant(this)),
            (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, _o.helperMaxLines);
}

// ---- the controller ----

AppFormController::~AppFormController() {
  // The form may outlive its controller; clearing the pointer keeps the form's destructor from
  // touching a dead one.
  if (_form) _form->_o.controller = nullptr;
}

// Shows the fields' errors and, if there are any, focuses an invalid field. Without an attached
// form it reports true.
bool AppFormController::validateAll() {
  if (!_form) return true;
  _form->markAttempt();
  return _form->validateAllAndShow();
}

// Counts an attempt and shows the errors like validateAll(), but leaves the focus alone and
// returns the lowest invalid index. An empty result means either that no field is invalid or that
// no form is attached.
std::optional<int> AppFormController::validateAndGetFirstInvalid() {
  if (!_form) return std::nullopt;
  _form->markAttempt();
  std::optional<int> first;
  for (int i = 0; i < _form->fieldCount(); ++i) {
    auto e = _form->errorOf(i);
    _form->store(i, e);
    if (e && !first) first = i;
  }
  return first;
}

// Only moves the focus: errors are neither stored nor shown, and no attempt is counted.
void AppFormController::focusFirstIncompleteField() {
  if (!_form) return;
  for (int i = 0; i < _form->fieldCount(); ++i) {
    if (_form->errorOf(i)) {
      _form->focusField(i);
      return;
    }
  }
}

// Searches forward without wrapping. Passing -1 starts at the first field, and nothing happens
// when no empty field follows.
void AppFormController::focusNextIncompleteAfter(int index) {
  if (!_form) return;
  for (int i = std::max(index + 1, 0); i < _form->fieldCount(); ++i) {
    if (_form->fieldIsEmpty(i)) {
      _form->focusFieldShowingError(i);
      return;
    }
  }
}

void AppFormController::revealField(int index) {
  if (!_form || index < 0 || index >= _form->fieldCount()) return;
  AppForm* f = _form;
  auto ensureVisible = [f, index] {
    QWidget* w = f->fieldWidget(index);
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        // The field's leading edge a tenth of the way down the viewport.
        const QPoint at = w->mapTo(area->widget(), QPoint(0, 0));
        // With a 600 px viewport the margin is 60 px. The area scrolls only as far as needed, so a
        // field already well in view stays where it is.
        area->ensureVisible(at.x(), at.y(), 0, int(area->viewport()->height() * 0.1));
        // Only the nearest enclosing scroll area is moved.
        break;
      }
    }
  };
  // A field that opens the keyboard is focused first, so the scroll comes after whatever the focus
  // sets off. Other fields are scrolled to first and also get a highlight.
  if (f->_o.fields[size_t(index)].opensKeyboard) {
    f->focusField(index);
    ensureVisible();
  } else {
    ensureVisible();
    f->focusField(index);
    f->highlight(index);
  }
}

// ---- the form ----

AppForm::AppForm(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)), _highlightTimer(kitClock()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!_o.title.isEmpty() || _o.showCloseButton) {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    if (_o.showCloseButton) {
      _close = new RoundIconButton(Icon::close, RoundIconButton::Fill::surfaceHighest, 44, bar);
      connect(_close, &QAbstractButton::clicked, this, [this] { requestClose(); });
      row->addWidget(_close);
    } else {
      // Stands in for the missing close button, so that with the equal space at the other end the
      // title stays centred.
      row->addSpacing(44);
    }
    auto* title = new StyledLabel(_o.title, StyledLabel::Role::titleLarge, Qt::AlignCenter, 1);
    _title = title;
    if (_o.onTitleDoubleTap) title->installEventFilter(this);
    row->addWidget(title, 1);
    row->addSpacing(44);
    bar->setMinimumHeight(44);
    column->addWidget(bar);
    column->addSpacing(20);
  }
  // The items: in the column itself, or in a column that scrolls inside the height limit.
  QVBoxLayout* items = column;
  if (_o.scrollable) {
    auto* content = new QWidget;
    items = new QVBoxLayout(content);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);
    auto* scroll = new FitScrollArea(content);
    _scroll = scroll;
    // The field highlight is painted by the form, under the scrolled fields.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    // Only the header, fields and footer scroll. The title bar and the submit button belong to the
    // outer column and stay in place.
    column->addWidget(scroll);
  }
  bool first = true;
  auto addItem = [&](QWidget* w) {
    // Spacing goes in before an item and not before the first, so it appears only between items.
    if (!first) items->addSpacing(_o.fieldSpacing);
    first = false;
    items->addWidget(w);
  };
  for (QWidget* w : _o.header) addItem(w);
  // _errors, _views and _o.fields share one index, and the methods below rely on their having the
  // same length.
  _errors.assign(_o.fields.size(), std::nullopt);
  for (size_t i = 0; i < _o.fields.size(); ++i) {
    const int idx = int(i);
    // The hooks capture the index by value. A builder must not fire them before it returns, since
    // store() reads _views[idx], which is appended only afterwards.
    AppFormFieldHooks hooks{[this, idx] { revalidate(idx); updatePopGuard(); }, [this, idx] { fieldSubmitted(idx); }};
    AppFormFieldView view = _o.fields[i].builder(hooks);
    if (!view.focus) view.focus = view.widget;
    if (view.focus) view.focus->installEventFilter(this);
    _views.push_back(view);
    if (view.widget) addItem(view.widget);
    // Shows only the error set in the config. No validator runs here, so a fresh form does not
    // open full of errors.
    if (view.showError) view.showError(_o.fields[i].errorText);
  }
  for (QWidget* w : _o.footer) addItem(w);
  if (!_o.submitLabel.isEmpty()) {
    column->addSpacing(_o.submitSpacing);
    _submit = new PrimaryButton(PrimaryButton::Options{_o.submitLabel, _o.submitIcon}, this);
    _submit->setOnPressed([this] { startSubmit(); });
    column->addWidget(_submit);
  }
  column->addStretch(1);
  // Taps on the fields are absorbed while the submit runs.
  _blocker = new QWidget(this);
  _blocker->setAttribute(Qt::WA_NoSystemBackground);
  _blocker->hide();
  if (_o.controller) _o.controller->_form = this;
  // The form may not be inside a route yet during construction, so the first look at the pop guard
  // waits for the event loop.
  QMetaObject::invokeMethod(this, [this] { updatePopGuard(); }, Qt::QueuedConnection);
}

AppForm::~AppForm() {
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  // Another form may have taken over the controller since, and its link must then be left alone.
  if (_o.controller && _o.controller->_form == this) _o.controller->_form = nullptr;
  for (auto& v : _views) {
    if (v.focus) v.focus->removeEventFilter(this);
  }
  // The route keeps this form as a blocker until it is removed, so a form that goes while guarding
  // must withdraw itself.
  if (Route* r = Route::of(this); r && _guarding) r->removePopBlocker(this);
}

// Runs the validator anew on each call instead of reading _errors. Validators are called often,
// from typing to the dirty check, so they should be quick and free of side effects.
std::optional<QString> AppForm::errorOf(int i) const { return _o.fields[size_t(i)].validator(); }

bool AppForm::fieldIsEmpty(int i) const {
  const auto& f = _o.fields[size_t(i)];
  // Without an isEmpty callback, a field counts as empty when its validator reports an error.
  return f.isEmpty ? f.isEmpty() : bool(f.validator());
}

int AppForm::focusedIndex() const {
  QWidget* focus = QApplication::focusWidget();
  for (size_t i = 0; i < _views.size(); ++i) {
    QWidget* node = _views[i].focus;
    // The ancestor test covers composite fields, where the focus sits on a widget inside the
    // registered one.
    if (node && focus && (node == focus || node->isAncestorOf(focus))) return int(i);
  }
  return -1;
}

void AppForm::markAttempt() {
  ++_attempts;
  // Emitted before the errors of this attempt are stored, so a listener that needs them has to
  // wait for the next turn of the event loop.
  emit attemptsChanged(_attempts);
}

void AppForm::store(int i, std::optional<QString> error) {
  _errors[size_t(i)] = std::move(error);
  const auto& cfg = _o.fields[size_t(i)];
  // A fixed errorText from the config hides the validator's result on screen, though _errors still
  // keeps that result for later comparison.
  if (_views[size_t(i)].showError) _views[size_t(i)].showError(cfg.errorText ? cfg.errorText : _errors[size_t(i)]);
}

void AppForm::focusField(int i) {
  if (QWidget* node = _views[size_t(i)].focus) node->setFocus(Qt::OtherFocusReason);
}

// Shows the error before focusing, but only an invalid field counts as an attempt. A valid one
// just gets the focus.
void AppForm::focusFieldShowingError(int i) {
  if (auto e = errorOf(i)) {
    markAttempt();
    store(i, e);
  }
  focusField(i);
}

void AppForm::revalidate(int i) {
  auto e = errorOf(i);
  // Passing on only real changes spares the field a new layout on each keystroke.
  if (e != _errors[size_t(i)]) store(i, e);
}

int AppForm::nextInvalidIndex(int after) const {
  const int n = fieldCount();
  for (int step = 1; step <= n; ++step) {
    // With four fields and after = 2 the order is 3, 0, 1, 2; with after = -1 it is 0 to 3. The
    // starting field comes last, so it is found when it is the only invalid one.
    const int i = (std::max(after, -1) + step) % n;
    if (errorOf(i)) return i;
  }
  return -1;
}

bool AppForm::validateAllAndShow() {
  if (_o.fields.empty()) return true;
  bool ok = true;
  for (int i = 0; i < fieldCount(); ++i) {
    auto e = errorOf(i);
    ok = ok && !e;
    // No early exit on the first error, so that all invalid fields show theirs in one go.
    store(i, e);
  }
  if (ok) return true;
  // Searches onward from the field being edited and wraps, so the user is led forward before being
  // sent back to the top.
  const int next = nextInvalidIndex(focusedIndex());
  if (next >= 0) focusField(next);
  return false;
}

// Handles Enter in a field: the last one submits, an invalid one keeps the focus and shows its
// error, and a valid one passes the focus on. The next field shows its error straight away if it
// is not valid yet.
void AppForm::fieldSubmitted(int i) {
  if (i == fieldCount() - 1) {
    startSubmit();
    return;
  }
  if (auto e = errorOf(i)) {
    markAttempt();
    store(i, e);
    return;
  }
  focusFieldShowingError(i + 1);
}

void AppForm::highlight(int i) {
  _highlighted = i;
  update();
  _highlightTimer.start(std::chrono::milliseconds(1800), [this] {
    _highlighted.reset();
    update();
  });
}

void AppForm::setSubmitting(bool on) {
  _submitting = on;
  if (_submit) _submit->setEnabled(!on);
  if (_close) _close->setEnabled(!on);
  if (on) {
    // The barrier covers everything but the (disabled) submit.
    _blocker->setGeometry(rect());
    // Raised above the sibling widgets, otherwise they would still get the clicks.
    _blocker->raise();
    _blocker->show();
    // The blocker stops only the mouse. Taking the focus as well keeps typed keys from reaching a
    // field during the submit.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) _blocker->setFocus();
  } else {
    _blocker->hide();
  }
  updatePopGuard();
}

bool AppForm::isDirty() const {
  if (_o.isDirty) {
    // The callback may return no answer, and the fields then decide. One passing validator is
    // enough for dirty, so a field that is valid while empty makes the form dirty from the start.
    if (auto d = _o.isDirty()) return *d;
  }
  for (int i = 0; i < fieldCount(); ++i) {
    if (!errorOf(i)) return true;
  }
  return false;
}

void AppForm::updatePopGuard() {
  Route* route = Route::of(this);
  if (!route) return;
  const bool block = _submitting || (_o.confirmCloseWhenDirty && isDirty());
  // _guarding mirrors the registration with the route, so the blocker is added and removed in
  // strict alternation.
  if (block == _guarding) return;
  _guarding = block;
  if (block) {
    route->addPopBlocker(this);
    // The connection stays when the blocker is removed, and UniqueConnection keeps later rounds
    // from adding a second one. onPopRefused() therefore checks _guarding itself.
    connect(route, &Route::popRefused, this, &AppForm::onPopRefused, Qt::UniqueConnection);
  } else {
    route->removePopBlocker(this);
  }
}

void AppForm::startSubmit() {
  auto task = submit();
  Q_UNUSED(task);
}

QCoro::Task<> AppForm::submit() {
  if (_submitting) co_return;
  // Counted before the checks below, so an attempt that canSubmit turns down still counts.
  markAttempt();
  if (_o.canSubmit && !_o.canSubmit()) co_return;
  if (!_o.fields.empty()) {
    const int focused = focusedIndex();
    if (focused >= 0) {
      // The field being edited is checked first. If it is invalid the user stays there, and the
      // other fields' errors are not brought up yet.
      if (auto e = errorOf(focused)) {
        store(focused, e);
        focusField(focused);
        co_return;
      }
      store(focused, std::nullopt);
    }
    if (!validateAllAndShow()) co_return;
  }
  if (!_o.onSubmit) co_return;
  // onSubmit may close the sheet and destroy the form during the wait, so members are touched
  // afterwards only through self.
  QPointer<AppForm> self(this);
  SheetDragLock* lock = SheetDragLockScope::maybeOf(this);
  setSubmitting(true);
  if (lock) lock->hold();
  std::exception_ptr failure;
  try {
    QCoro::Task<> running = _o.onSubmit();
    co_await std::move(running);
  } catch (...) {
    // The exception is kept until the lock is released and the form is usable again, then rethrown
    // to whoever awaits the task.
    failure = std::current_exception();
  }
  // The lock lives in the sheet around the form: gone with it when the sheet closed meanwhile.
  if (lock && self) lock->release();
  if (self) self->setSubmitting(false);
  if (failure) std::rethrow_exception(failure);
}

void AppForm::requestClose() {
  // Ignored during a submit and while the confirmation is already open, so a second tap cannot
  // stack another sheet.
  if (_submitting || _confirming) return;
  Route* route = Route::of(this);
  if (!route || !route->navigator()) return;
  if (_o.confirmCloseWhenDirty && isDirty()) {
    auto task = confirmAndClose();
    Q_UNUSED(task);
    return;
  }
  route->navigator()->maybePop();
}

void AppForm::onPopRefused() {
  // Unsaved input asks before the form goes; a running submit refuses quietly.
  if (!_guarding || _submitting || _confirming || !(_o.confirmCloseWhenDirty && isDirty())) return;
  auto task = confirmAndClose();
  Q_UNUSED(task);
}

QCoro::Task<> AppForm::confirmAndClose() {
  QPointer<AppForm> self(this);
  _confirming = true;
  auto asking = showAppConfirmBottomSheet(this, _o.closeCancelLabel, _o.closeConfirmLabel, Icon::infoOutline, _o.closeConfirmMessage);
  std::optional<bool> answer = co_await std::move(asking);
  // Reset for any answer; otherwise a declined confirmation would block later close requests.
  if (self) self->_confirming = false;
  // A dismissed sheet gives an empty answer, which differs from true and so keeps the form open,
  // just as a refusal does.
  if (!self || answer != true) co_return;
  Route* route = Route::of(self);
  if (!route || !route->navigator()) co_return;
  if (self->_guarding) {
    // The form's own blocker has to go first, or the pop below would be refused by the form that
    // asked for it.
    route->removePopBlocker(self);
    self->_guarding = false;
  }
  route->navigator()->maybePop();
}

void AppForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!_o.scrollable) return;
  // The form can be moved to another window between shows, so the resize filter moves with it.
  if (window() != _watchedWindow) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window();
    _watchedWindow->installEventFilter(this);
  }
  applyHeightLimit();
}

void AppForm::applyHeightLimit() {
  // Leaves 64 px of the window free: in an 800 px high window the form is at most 736 px, and
  // longer content scrolls.
  if (_watchedWindow) setMaximumHeight(std::max(0, _watchedWindow->height() - 64));
}

void AppForm::titlePressed() {
  // The field that has focus now; the second press of a double tap keeps the
  // one the first press found (the first press may have taken the focus).
  const int focused = focusedIndex();
  const qint64 now = kitClock().now().toMSecsSinceEpoch();
  // If the first press finds field 2 and takes its focus away, a second press 120 ms later finds
  // none and field 2 is kept. After more than 300 ms without focus the stored index becomes -1.
  if (focused != -1 || !_lastTitlePressMs || now - *_lastTitlePressMs > 300) _titleTapFocus = focused;
  _lastTitlePressMs = now;
}

void AppForm::titleDoubleTapped() {
  // Taken and reset in one step, so a remembered field is used for only one double tap.
  const int index = std::exchange(_titleTapFocus, -1);
  if (_o.onTitleDoubleTap) _o.onTitleDoubleTap();
  if (index == -1) return;
  QPointer<AppForm> self(this);
  // Deferred so that the focus comes back after the current mouse event has been dealt with. The
  // form or the field list may have changed by then, hence the checks.
  QTimer::singleShot(0, this, [self, index] {
    if (self && index < int(self->_views.size())) self->focusField(index);
  });
}

bool AppForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow && event->type() == QEvent::Resize) applyHeightLimit();
  if (watched == _title && _title) {
    if (event->type() == QEvent::MouseButtonPress) titlePressed();
    if (event->type() == QEvent::MouseButtonDblClick) {
      // Qt sends a double-click event in place of the second press, so that press is recorded
      // here.
      titlePressed();
      titleDoubleTapped();
    }
  }
  // A field is left when the focus moves, not when its window is deactivated
  // (another window comes up, or the window is being closed and destroyed:
  // revalidating then would build the label line inside a dying tree).
  if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
    for (size_t i = 0; i < _views.size(); ++i) {
      if (_views[i].focus == watched) {
        revalidate(int(i));
        break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AppForm::paintEvent(QPaintEvent*) {
  if (!_highlighted || !_views[size_t(*_highlighted)].widget) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = AppColors::primaryOf(this);
  QWidget* field = _views[size_t(*_highlighted)].widget;
  // mapTo() takes scrolling into account, so the box follows its field. A 300 by 50 field at (100,
  // 200) gets a 308 by 58 box at (96, 196).
  const QRectF box = QRectF(QRect(field->mapTo(this, QPoint(0, 0)), field->size())).adjusted(-4, -4, 4, 4);
  p.setBrush(withAlpha(primary, 0.08));
  p.setPen(QPen(primary, 1.5));
  p.drawRoundedRect(box, 10, 10);
}

}  // namespace kit
