#include "app_ui_kit/form_fields.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>

#include "app_ui_kit/keyboard.h"
#include "app_ui_kit/sheet_parts.h"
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

AppTextInput::AppTextInput(const QString& hint, QWidget* suffix, QWidget* parent)
    : QWidget(parent), _edit(new QLineEdit(this)), _suffix(suffix) {
  _edit->setFrame(false);
  _edit->setStyle(textFieldStyle());
  _edit->setPlaceholderText(hint);
  _edit->setFont(ThemeData::of(this).text.bodyLarge.font());
  _edit->installEventFilter(this);
  if (_suffix) _suffix->setParent(this);
  setFocusProxy(_edit);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppTextInput::sizeHint() const { return QSize(240, QFontMetrics(_edit->font()).height() + 24); }

void AppTextInput::setHasError(bool hasError) {
  _error = hasError;
  update();
}

bool AppTextInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void AppTextInput::resizeEvent(QResizeEvent*) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int suffixW = _suffix ? _suffix->sizeHint().width() : 0;
  const QRect inner = rect().adjusted(12, 12, -12, -12);
  const int editW = inner.width() - (suffixW ? suffixW + 8 : 0);
  _edit->setGeometry(rtl ? inner.right() + 1 - editW : inner.x(), inner.y(), editW, inner.height());
  if (_suffix) {
    const int sh = _suffix->sizeHint().height();
    _suffix->setGeometry(rtl ? inner.x() : inner.right() + 1 - suffixW, (height() - sh) / 2, suffixW, sh);
  }
}

void AppTextInput::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  const QColor resting = t.colors.outlineVariant.isValid() ? t.colors.outlineVariant : t.colors.onSurface;
  const QColor border = _error ? t.colors.error : _edit->hasFocus() ? AppColors::primaryOf(this) : resting;
  const qreal stroke = _error ? 1 : 0.5;
  p.setPen(QPen(border, stroke));
  p.setBrush(ListColors::item(this));
  p.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 8, 8);
  QPalette pal = _edit->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, t.colors.onSurface);
  pal.setColor(QPalette::PlaceholderText, t.colors.onSurfaceVariant);
  if (pal != _edit->palette()) _edit->setPalette(pal);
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
      if (_o.onChanged) _o.onChanged(raw);
      if (_hooks.onChanged) _hooks.onChanged();
    };
    a.onAmountComplete = [this] {
      if (_o.onAmountComplete) _o.onAmountComplete();
    };
    if (_o.onSubmitted) {
      a.onSubmitted = [this] {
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
  } else {
    _input = new AppTextInput(FormFieldFrame::decapitalize(_o.hint), _o.suffix);
    _input->setHasError(bool(_o.errorText));
    QLineEdit* e = _input->edit();
    if (_o.obscureText) e->setEchoMode(QLineEdit::Password);
    connect(e, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (_o.onChanged) _o.onChanged(text);
      if (_hooks.onChanged) _hooks.onChanged();
    });
    connect(e, &QLineEdit::returnPressed, this, [this] {
      if (_o.onSubmitted) _o.onSubmitted(_input->edit()->text());
      if (_hooks.onSubmitted) _hooks.onSubmitted();
    });
    child = _input;
  }
  _frame = new FormFieldFrame({_o.label, _o.errorText, _o.requiredMessage, _o.helperText, 3}, child, this);
  setFocusProxy(lineEdit());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QLineEdit* AppFormField::lineEdit() const { return _amount ? _amount->input() : _input->edit(); }
QString AppFormField::text() const { return _amount ? _amount->amount() : _input->edit()->text(); }

void AppFormField::setErrorText(const std::optional<QString>& error) {
  _o.errorText = error;
  if (_amount) _amount->setHasError(bool(error));
  if (_input) _input->setHasError(bool(error));
  _frame->setErrorText(error);
  updateGeometry();
}

AppFormFieldView AppFormField::bind(const AppFormFieldHooks& hooks) {
  _hooks = hooks;
  return AppFormFieldView{this, lineEdit(), [this](const std::optional<QString>& e) { setErrorText(e); }};
}

int AppFormField::heightForWidth(int w) const { return _frame->heightForWidth(w); }
QSize AppFormField::sizeHint() const { return _frame->sizeHint(); }
void AppFormField::resizeEvent(QResizeEvent*) { _frame->setGeometry(rect()); }

// ---- AppSelectField ----

AppSelectField::AppSelectField(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  _box = new AppSelectBox(shownText(), _o.placeholder, !_o.errorText.isEmpty());
  _frame = new FormFieldFrame({_o.label, _o.errorText.isEmpty() ? std::nullopt : std::optional<QString>(_o.errorText), {}, {}, 3},
                              _box, this);
  connect(_box, &QAbstractButton::clicked, this, [this] {
    auto task = pick();
    Q_UNUSED(task);
  });
  setFocusProxy(_box);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString AppSelectField::shownText() const {
  if (!_o.value) return {};
  for (const ChoiceItem& item : _o.options) {
    if (item.value == *_o.value) return item.title;
  }
  return {};
}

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

QCoro::Task<> AppSelectField::pick() {
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QPointer<AppSelectField> self(this);
  SingleChoiceOptions options{_o.value, _o.label, _o.search};
  auto choosing = showSingleChoiceSheet<QVariant>(this, _o.options, options);
  std::optional<QVariant> picked = co_await std::move(choosing);
  if (!self || !picked || !picked->isValid()) co_return;
  if (self->_o.onChanged) self->_o.onChanged(*picked);
}

int AppSelectField::heightForWidth(int w) const { return _frame->heightForWidth(w); }
QSize AppSelectField::sizeHint() const { return _frame->sizeHint(); }
void AppSelectField::resizeEvent(QResizeEvent*) { _frame->setGeometry(rect()); }

}  // namespace kit
