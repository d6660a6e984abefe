/*
 * Builds the text, search, amount, contact and select inputs that forms are made of. AppTextInput
 * wraps a Qt editor in a painted box, and AppFormField picks an input by type, puts it in a
 * FormFieldFrame for label and error, and forwards edits first to the caller and then to the hooks
 * that a form installs through bind(). The contact hero has no frame and sits in an AttentionShake
 * instead. AppSelectField shows the title of its current value and opens a choice sheet when
 * clicked. Errors travel the other way, from setErrorText down to the box and the frame.
 */
#include "app_ui_kit/form_fields.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

#include "app_ui_kit/effects.h"
#include "app_ui_kit/form_contact_fields.h"
#include "app_ui_kit/keyboard.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {

// The text fields' look beyond the palette: a 2 px caret and "•" for hidden text.
class TextFieldStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* textFieldStyle() {
  // One for the process, kept to its end (the fields keep pointing at it).
  static TextFieldStyle* style = new TextFieldStyle;
  return style;
}

}  // namespace

// ---- the decorated text input ----

void paintFieldBox(QPainter& p, const QWidget* context, const QRectF& box, qreal radius, bool hasError, bool focused) {
  const ThemeData t = ThemeData::of(context);
  const QColor resting = t.colors.outlineVariant.isValid() ? t.colors.outlineVariant : t.colors.onSurface;
  // An error colour wins over the focus colour, so a faulty field keeps its error border while the
  // user types in it.
  const QColor border = hasError ? t.colors.error : focused ? AppColors::primaryOf(context) : resting;
  const qreal stroke = hasError ? 1 : 0.5;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border, stroke));
  p.setBrush(ListColors::item(context));
  p.drawRoundedRect(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), radius, radius);
  p.restore();
}

AppTextInput::AppTextInput(const QString& hint, QWidget* suffix, QWidget* parent) : AppTextInput(hint, suffix, Decoration{}, parent) {}

AppTextInput::AppTextInput(const QString& hint, QWidget* suffix, Decoration decoration, QWidget* parent)
    : QWidget(parent), _suffix(suffix), _d(decoration) {
  QWidget* in = nullptr;
  // Exactly one editor is made here, and the other pointer's being null is how input(), text(),
  // shownLines() and sizeHint() tell the two kinds apart. Any limit other than 1 selects the
  // multi-line editor.
  if (_d.maxLines == 1) {
    _edit = new QLineEdit(this);
    _edit->setFrame(false);
    _edit->setPlaceholderText(hint);
    in = _edit;
  } else {
    _multi = new QPlainTextEdit(this);
    _multi->setFrameShape(QFrame::NoFrame);
    _multi->setPlaceholderText(hint);
    _multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next field instead of being typed into the text.
    _multi->setTabChangesFocus(true);
    // With the document margin gone, the box's own padding is the only space around the text.
    _multi->document()->setDocumentMargin(0);
    _multi->viewport()->setAutoFillBackground(false);
    // The box grows and shrinks with the text's lines; past the limit it scrolls.
    connect(_multi->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this](const QSizeF& size) {
      // The size is in lines here. With a limit of 4, a fifth line turns the scroll bar on; a
      // limit of 0 or less means no limit.
      const bool over = _d.maxLines > 0 && std::lround(size.height()) > _d.maxLines;
      _multi->setVerticalScrollBarPolicy(over ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      updateGeometry();
    });
    in = _multi;
  }
  in->setStyle(textFieldStyle());
  followTextScale(this, [this, in] {
    in->setFont(textThemeOf(this).bodyLarge.font());
    updateGeometry();
  });
  // The editor has the focus but this widget paints the border, so focus changes must be observed
  // from outside.
  in->installEventFilter(this);
  if (_d.prefix) _d.prefix->setParent(this);
  if (_suffix) _suffix->setParent(this);
  setFocusProxy(in);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget* AppTextInput::input() const { return _edit ? static_cast<QWidget*>(_edit) : _multi; }
QString AppTextInput::text() const { return _edit ? _edit->text() : _multi->toPlainText(); }

int AppTextInput::shownLines() const {
  if (!_multi) return 1;
  // A plain-text document's layout counts its size in lines.
  const int lines = std::max(1, int(std::lround(_multi->document()->documentLayout()->documentSize().height())));
  // With a minimum of 2 and a maximum of 4, one line shows as 2, three as 3 and seven as 4.
  // Raising the upper bound to at least the minimum matters because std::clamp is undefined when
  // its bounds are reversed.
  const int low = std::max(1, _d.minLines);
  return _d.maxLines > 0 ? std::clamp(lines, low, std::max(low, _d.maxLines)) : std::max(lines, low);
}

QSize AppTextInput::sizeHint() const {
  const QFontMetrics fm(input()->font());
  const int lines = shownLines();
  // A few pixels over the lines' height, so that shown lines never scroll.
  const int text = _multi ? lines * fm.lineSpacing() + 4 : fm.height();
  return QSize(240, text + _d.padding.top() + _d.padding.bottom());
}

void AppTextInput::setHasError(bool hasError) {
  _error = hasError;
  update();
}

bool AppTextInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // A new width can wrap the text into another number of lines, which changes the size hint.
  if (watched == input() && event->type() == QEvent::Resize) updateGeometry();
  return QWidget::eventFilter(watched, event);
}

// Places the prefix at the leading edge, a suffix that is not hidden at the trailing edge and the
// editor between them, with 8 px gaps. AppSearchInput also calls this with a null event, so the
// parameter must stay unused.
void AppTextInput::resizeEvent(QResizeEvent*) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The horizontal paddings are swapped for right-to-left because place() mirrors inside the inner
  // rect and does not move its edges.
  const QRect inner = rect().marginsRemoved(rtl ? QMargins(_d.padding.right(), _d.padding.top(), _d.padding.left(), _d.padding.bottom())
                                                : _d.padding);
  // Laid out left to right, then mirrored right to left.
  auto place = [&](QWidget* w, const QRect& r) {
    // With inner spanning 10 to 109, a 20 px item at 10 to 29 lands at 10 + 109 - 29 = 90 and
    // fills 90 to 109.
    w->setGeometry(rtl ? QRect(inner.left() + inner.right() - r.right(), r.top(), r.width(), r.height()) : r);
  };
  int x = inner.x();
  // QRect::right() is the last pixel inside the rect, so one more gives the exclusive edge that
  // the widths are subtracted from.
  int right = inner.right() + 1;
  if (_d.prefix) {
    const QSize ps = _d.prefix->sizeHint();
    place(_d.prefix, QRect(x, (height() - ps.height()) / 2, ps.width(), ps.height()));
    x += ps.width() + 8;
  }
  // isHidden() asks about the suffix itself; isVisible() would also be false while the window is
  // not yet shown, and the suffix would get no room.
  if (_suffix && !_suffix->isHidden()) {
    const QSize ss = _suffix->sizeHint();
    right -= ss.width();
    place(_suffix, QRect(right, (height() - ss.height()) / 2, ss.width(), ss.height()));
    right -= 8;
  }
  place(input(), QRect(x, inner.y(), std::max(0, right - x), inner.height()));
}

void AppTextInput::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFieldBox(p, this, QRectF(rect()), _d.radius, _error, input()->hasFocus());
  const ThemeData t = ThemeData::of(this);
  // The palette is refreshed on painting, so it picks up the theme in force at that moment.
  // Setting a palette triggers another repaint, and the comparison below keeps that from going on
  // without end. The transparent base lets the painted box show through the editor.
  QPalette pal = input()->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, t.colors.onSurface);
  pal.setColor(QPalette::PlaceholderText, t.colors.onSurfaceVariant);
  if (pal != input()->palette()) input()->setPalette(pal);
}

// ---- the search input ----

namespace {

AppTextInput::Decoration searchDecoration(const AppSearchInput::Options& o) {
  AppTextInput::Decoration d;
  d.padding = o.contentPadding;
  d.radius = o.borderRadius;
  auto* icon = new CompactIconButton(Icon::search, 20);
  icon->setFocusPolicy(Qt::NoFocus);
  // Clicks pass through the icon to the box beneath it.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  d.prefix = icon;
  return d;
}

}  // namespace

AppSearchInput::AppSearchInput(Options options, QWidget* parent)
    : AppTextInput(options.hint, new CompactIconButton(Icon::close, 20), searchDecoration(options), parent) {
  // The base class took the button as its suffix, so it is fetched back here; the cast to
  // QAbstractButton below relies on the constructor having passed a button.
  _clear = suffix();
  _clear->setCursor(Qt::ArrowCursor);
  // Without a focus policy, clicking the button leaves the keyboard focus in the input.
  _clear->setFocusPolicy(Qt::NoFocus);
  _clear->hide();
  auto onClear = options.onClear;
  connect(static_cast<QAbstractButton*>(_clear), &QAbstractButton::clicked, this, [this, onClear] {
    // Clearing emits textChanged, so the button is already hidden and the input laid out anew when
    // onClear runs.
    edit()->clear();
    if (onClear) onClear();
  });
  // The clear button is there exactly while there is text.
  connect(edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    _clear->setVisible(!text.isEmpty());
    // Showing or hiding the button does not resize this widget, so no resize event comes and the
    // layout is run by hand to give the input the freed room or take it back.
    resizeEvent(nullptr);
  });
}

// ---- AppFormField ----

AppFormField::AppFormField(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  QWidget* child = nullptr;
  if (_o.type == Type::amount) {
    AppAmountField::Options a;
    a.style = _o.amountStyle;
    a.maxIntegerDigits = _o.maxIntegerDigits;
    a.hint = _o.hint;
    a.suffix = _o.suffix;
    a.hasError = bool(_o.errorText);
    a.onChanged = [this](const QString& raw) {
      // The caller hears of the change before the form does. The form's hook runs the validator,
      // which may read a value that the caller stores in its handler.
      if (_o.onChanged) _o.onChanged(raw);
      if (_hooks.onChanged) _hooks.onChanged();
    };
    a.onAmountComplete = [this] {
      if (_o.onAmountComplete) _o.onAmountComplete();
    };
    if (_o.onSubmitted) {
      a.onSubmitted = [this] {
        // The lambda reads _amount only when it runs, by which time the assignment below has been
        // made.
        _o.onSubmitted(_amount->amount());
        if (_hooks.onSubmitted) _hooks.onSubmitted();
      };
    } else {
      a.onSubmitted = [this] {
        if (_hooks.onSubmitted) _hooks.onSubmitted();
      };
    }
    _amount = new AppAmountField(a);
    // The amount stays in view above the keyboard while it has focus and as it changes.
    auto* keepVisible = new EnsureVisibleOnFocus(_amount->input());
    connect(_amount->input(), &QLineEdit::textChanged, keepVisible, [keepVisible] { keepVisible->ensureVisible(); });
    child = _amount;
  } else if (_o.type == Type::user || _o.type == Type::userHero) {
    ContactFieldOptions c{_o.contactName, _o.contactAvatar, _o.onTap, bool(_o.errorText)};
    if (_o.type == Type::user) {
      _contact = new AppUserFieldBox(c);
      child = _contact;
    } else {
      // The hero box takes the label as its caption, since it gets no frame with a label line.
      // child stays null on this path.
      _contact = new AppUserHeroBox(c, _o.label);
      _shake = new AttentionShake(_contact, this);
      _shake->setState(bool(_o.errorText), _attempt);
    }
  } else {
    AppTextInput::Decoration d;
    d.maxLines = _o.maxLines;
    d.minLines = _o.minLines;
    _input = new AppTextInput(FormFieldFrame::decapitalize(_o.hint), _o.suffix, d);
    _input->setHasError(bool(_o.errorText));
    if (_o.obscureText && _input->edit()) _input->edit()->setEchoMode(QLineEdit::Password);
    // The input method's hints say what the keyboard and suggestions are.
    QWidget* in = _input->input();
    Qt::InputMethodHints hints = in->inputMethodHints();
    // setFlag() also clears a flag when its condition is false; the editor's other hints are kept.
    hints.setFlag(Qt::ImhMultiLine, keyboardType() == AppKeyboardType::multiline);
    hints.setFlag(Qt::ImhNoPredictiveText, !suggestionsEnabled());
    if (_o.obscureText) hints |= Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase;
    in->setInputMethodHints(hints);
    if (QLineEdit* e = _input->edit()) {
      // textEdited reports only the user's edits, not setText(). The multi-line branch uses
      // textChanged, which also reports changes made by code.
      connect(e, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_o.onChanged) _o.onChanged(text);
        if (_hooks.onChanged) _hooks.onChanged();
      });
      connect(e, &QLineEdit::returnPressed, this, [this] {
        if (_o.onSubmitted) _o.onSubmitted(_input->edit()->text());
        if (_hooks.onSubmitted) _hooks.onSubmitted();
      });
    } else {
      QPlainTextEdit* m = _input->textEdit();
      connect(m, &QPlainTextEdit::textChanged, this, [this] {
        if (_o.onChanged) _o.onChanged(_input->text());
        if (_hooks.onChanged) _hooks.onChanged();
      });
      // Enter adds a line on the multi-line keyboard; on the text one it submits.
      m->installEventFilter(this);
    }
    child = _input;
  }
  if (_o.type == Type::userHero) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Returns with _frame unset, which is what makes content() choose the shake.
    return;
  }
  _frame = new FormFieldFrame({_o.label, _o.errorText, _o.requiredMessage, _o.helperText, 3}, child, this);
  // Focus given to the whole field goes to the editor inside it.
  if (_amount) setFocusProxy(_amount->input());
  if (_input) setFocusProxy(_input->input());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Null for the multi-line input and for both contact types, so callers have to check it.
QLineEdit* AppFormField::lineEdit() const { return _amount ? _amount->input() : _input ? _input->edit() : nullptr; }

QString AppFormField::text() const {
  if (_amount) return _amount->amount();
  if (_input) return _input->text();
  return _o.contactName;
}

AppKeyboardType AppFormField::keyboardType() const {
  if (_o.keyboardType) return *_o.keyboardType;
  return _o.maxLines == 1 ? AppKeyboardType::text : AppKeyboardType::multiline;
}

bool AppFormField::suggestionsEnabled() const { return _o.enableSuggestions.value_or(!_o.obscureText); }

// The constructor leaves either a frame or a shake in place, and the three size methods below
// depend on that.
QWidget* AppFormField::content() const { return _frame ? static_cast<QWidget*>(_frame) : _shake; }

void AppFormField::setErrorText(const std::optional<QString>& error) {
  // Stored first because setAttempt() reads it later, when a form reports another submit attempt.
  _o.errorText = error;
  if (_amount) _amount->setHasError(bool(error));
  if (_input) _input->setHasError(bool(error));
  // qobject_cast gives null for a null pointer as well as for the other box type, so at most one
  // of these two lines acts.
  if (auto* box = qobject_cast<AppUserFieldBox*>(_contact)) box->setHasError(bool(error));
  if (auto* hero = qobject_cast<AppUserHeroBox*>(_contact)) hero->setHasError(bool(error));
  if (_shake) _shake->setState(bool(error), _attempt);
  if (_frame) _frame->setErrorText(error);
  updateGeometry();
}

void AppFormField::setAttempt(int attempt) {
  _attempt = attempt;
  if (_shake) _shake->setState(bool(_o.errorText), _attempt);
}

// A hero field inside an AppForm shakes on the form's submit attempts.
void AppFormField::followForm() {
  // Does nothing unless this is a hero field that has not found its form yet, so repeated calls
  // cannot connect twice.
  if (!_shake || _followedForm) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* form = qobject_cast<AppForm*>(w)) {
      _followedForm = form;
      // After the attempt's validation has set or cleared the error.
      connect(form, &AppForm::attemptsChanged, this, [this](int attempts) {
        QTimer::singleShot(0, this, [this, attempts] { setAttempt(attempts); });
      });
      // Takes over the count without telling the shake, so attempts made before the field joined
      // do not reach it as new ones.
      _attempt = form->attempts();
      return;
    }
  }
}

AppFormFieldView AppFormField::bind(const AppFormFieldHooks& hooks) {
  _hooks = hooks;
  // A form uses this widget to give focus and to notice when it is lost, so it must be the one
  // that really receives it. Contact fields have no editor and name themselves.
  QWidget* focus = _amount ? static_cast<QWidget*>(_amount->input()) : _input ? _input->input() : static_cast<QWidget*>(this);
  return AppFormFieldView{this, focus, [this](const std::optional<QString>& e) { setErrorText(e); }};
}

int AppFormField::heightForWidth(int w) const { return content()->heightForWidth(w); }
QSize AppFormField::sizeHint() const { return content()->sizeHint(); }
void AppFormField::resizeEvent(QResizeEvent*) { content()->setGeometry(rect()); }

bool AppFormField::event(QEvent* e) {
  // A multi-line input that gained or lost a line asks its frame for room.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  // The form may not be among the ancestors yet when the field is constructed, so it is looked up
  // whenever the parent changes and again on show.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) followForm();
  return QWidget::event(e);
}

bool AppFormField::eventFilter(QObject* watched, QEvent* event) {
  if (_input && watched == _input->textEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Qt::Key_Enter is the keypad's key. Modifiers are not examined, so Shift+Enter submits as
    // well.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && keyboardType() == AppKeyboardType::text) {
      if (_o.onSubmitted) _o.onSubmitted(_input->text());
      if (_hooks.onSubmitted) _hooks.onSubmitted();
      // Consuming the key keeps the editor from inserting a line break after the submit.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- AppSelectField ----

AppSelectField::AppSelectField(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  _box = new AppSelectBox(shownText(), _o.placeholder, !_o.errorText.isEmpty());
  _frame = new FormFieldFrame({_o.label, _o.errorText.isEmpty() ? std::nullopt : std::optional<QString>(_o.errorText), {}, {}, 3},
                              _box, this);
  connect(_box, &QAbstractButton::clicked, this, [this] {
    // A QCoro task starts at once and runs on after its handle is dropped, so the click handler
    // need not wait for the sheet.
    auto task = pick();
    Q_UNUSED(task);
  });
  setFocusProxy(_box);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Gives the title of the first option whose value matches. An unset value and one that is not
// among the options both give an empty string.
QString AppSelectField::shownText() const {
  if (!_o.value) return {};
  for (const ChoiceItem& item : _o.options) {
    if (item.value == *_o.value) return item.title;
  }
  return {};
}

// Sets the shown value without calling onChanged, so an owner may call it from that handler
// without a loop.
void AppSelectField::setValue(const std::optional<QVariant>& value) {
  _o.value = value;
  _box->setValue(shownText());
}

void AppSelectField::setErrorText(const QString& error) {
  _o.errorText = error;
  _box->setHasError(!error.isEmpty());
  _frame->setErrorText(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
  updateGeometry();
}

// Opens the sheet and hands the choice to onChanged. The field does not adopt the choice itself:
// the box shows it once the owner calls setValue().
QCoro::Task<> AppSelectField::pick() {
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  // The field may be destroyed while the sheet is open, so after the wait it is reached only
  // through this guarded pointer.
  QPointer<AppSelectField> self(this);
  SingleChoiceOptions options{_o.value, _o.label, _o.search};
  auto choosing = showSingleChoiceSheet<QVariant>(this, _o.options, options);
  std::optional<QVariant> picked = co_await std::move(choosing);
  // Ends without a report when the field is gone, nothing was picked or the picked value is an
  // invalid QVariant.
  if (!self || !picked || !picked->isValid()) co_return;
  if (self->_o.onChanged) self->_o.onChanged(*picked);
}

int AppSelectField::heightForWidth(int w) const { return _frame->heightForWidth(w); }
QSize AppSelectField::sizeHint() const { return _frame->sizeHint(); }
void AppSelectField::resizeEvent(QResizeEvent*) { _frame->setGeometry(rect()); }

}  // namespace kit
