/*
 * Shows one text scale and writes changes back through the ports, keeping no copy of the value
 * itself. The step buttons go through step() and the slider straight to apply(), which calls the
 * port for the application's or the chats' size. The labels and the slider are not touched on that
 * path: the state's change notification calls refresh(), which reads everything again. Which of
 * the two sizes is meant is decided anew at each read and write, so flipping the chat switch
 * redirects the whole sheet.
 */
#include "ui/settings/text_scale_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"

namespace app {

namespace {

// Must equal the range divided by the step, (1.4 - 0.9) / 0.05. When the limits or the step
// change, this has to change with them, or the slider's end no longer matches the maximum.
constexpr int kScaleSliderStops = 10;  // 0.9 to 1.4 by 0.05

double clampedScale(double value) { return std::clamp(value, kMinTextScale, kMaxTextScale); }

// Rounds because the division is not exact: for 1.4 it comes out just under 10, and plain
// truncation would give stop 9. Values out of range land on an end, so 1.5 gives 10 and 0.5 gives
// 0.
int sliderStopFor(double value) {
  return int(std::lround((clampedScale(value) - kMinTextScale) / kTextScaleStep));
}

// The letter "A", smaller or larger, in a round 48 px tap area.
class ScaleStepButton : public QAbstractButton {
 public:
  explicit ScaleStepButton(int pointSize) : _pointSize(pointSize) {
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      QColor hover(kit::kBrandBlue);
      hover.setAlphaF(0.08);
      p.setBrush(hover);
      p.drawEllipse(rect());
    }
    QFont font = p.font();
    font.setPointSizeF(_pointSize);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(QColor(kit::kBrandBlue));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
  }
  // The hover circle is painted from underMouse(), so entering and leaving must each ask for a
  // repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  int _pointSize;
};

QSlider* scaleSlider() {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(0, kScaleSliderStops);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  slider->setObjectName(QStringLiteral("TextScaleSlider"));
  // The handle is 20 px high on a 4 px groove, so it needs a margin of -8 px above and below to
  // stand out evenly: (20 - 4) / 2.
  slider->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; background: rgba(50,106,251,0.25); border-radius: 2px; }"
      "QSlider::sub-page:horizontal { background: #326AFB; border-radius: 2px; }"
      "QSlider::handle:horizontal { background: #326AFB; width: 20px; height: 20px; margin: -8px 0;"
      " border-radius: 10px; }"));
  return slider;
}

}  // namespace

// QString::number ignores the locale, so the decimal separator is a point in every language.
QString textScaleValueText(double scale) { return QStringLiteral("x") + QString::number(scale, 'f', 2); }

// The closures hold the controller weakly, so a sheet may outlive it: reads then give a default
// AppData and writes do nothing.
TextScalePorts TextScalePorts::of(AppController& app) {
  QPointer<AppController> controller(&app);
  TextScalePorts ports;
  ports.data = [controller] { return controller ? controller->data() : AppData{}; };
  ports.onChanged = [controller](QObject* receiver, std::function<void()> changed) {
    // The receiver is the connection's context object, so the subscription ends when the sheet is
    // destroyed.
    if (controller) QObject::connect(controller.data(), &AppController::stateChanged, receiver, std::move(changed));
  };
  ports.setTextScale = [controller](double value) {
    // The setter is a task nobody here waits for. The sheet learns of the new value from
    // stateChanged.
    if (controller) fireAndForget(controller->setTextScale(value), QStringLiteral("TextScale/app"));
  };
  ports.setChatTextScale = [controller](double value) {
    if (controller) fireAndForget(controller->setChatTextScale(value), QStringLiteral("TextScale/chat"));
  };
  ports.setUseCustomChatTextScale = [controller](bool on) {
    if (controller) fireAndForget(controller->setUseCustomChatTextScale(on), QStringLiteral("TextScale/custom"));
  };
  return ports;
}

TextScaleSheet::TextScaleSheet(TextScalePorts ports, TextScaleSheetFlags flags, QWidget* parent)
    : QWidget(parent), _ports(std::move(ports)), _flags(flags) {
  setObjectName(QStringLiteral("TextScaleSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  _title = new kit::StyledLabel(QString(), kit::StyledLabel::Role::titleMedium);
  _title->setStyle([](const QWidget* w) { return kit::ThemeData::of(w).text.titleMedium.withWeight(600); });
  _value = new kit::StyledLabel(QString(), kit::StyledLabel::Role::bodyLarge, Qt::AlignRight);
  _value->setObjectName(QStringLiteral("TextScaleValue"));
  header->addWidget(_title, 1);
  header->addWidget(_value);
  column->addLayout(header);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(0);
  auto* smaller = new ScaleStepButton(14);
  smaller->setObjectName(QStringLiteral("TextScaleSmaller"));
  auto* larger = new ScaleStepButton(20);
  larger->setObjectName(QStringLiteral("TextScaleLarger"));
  _slider = scaleSlider();
  controls->addWidget(smaller);
  controls->addWidget(_slider, 1);
  controls->addWidget(larger);
  column->addLayout(controls);
  connect(smaller, &QAbstractButton::clicked, this, [this] { step(-1); });
  connect(larger, &QAbstractButton::clicked, this, [this] { step(+1); });
  // Stops are turned back into scales from the minimum, so stop 4 is 0.9 + 4 * 0.05, about 1.1.
  connect(_slider, &QSlider::valueChanged, this, [this](int stop) { apply(kMinTextScale + stop * kTextScaleStep); });

  if (_flags.showChatToggle) {
    column->addSpacing(4);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(16);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.25);"));
    column->addWidget(divider);
    auto* row = new QHBoxLayout;
    _switchLabel = new kit::StyledLabel(QString(), kit::StyledLabel::Role::bodyLarge);
    row->addWidget(_switchLabel, 1);
    _switch = new kit::SettingsSwitch(false);
    _switch->setObjectName(QStringLiteral("TextScaleChatSwitch"));
    row->addWidget(_switch);
    column->addLayout(row);
    // Listens to clicked rather than toggled: clicked is not emitted by setChecked(), so refresh()
    // can set the switch without writing the setting again.
    connect(_switch, &QAbstractButton::clicked, this, [this](bool on) {
      if (_ports.setUseCustomChatTextScale) _ports.setUseCustomChatTextScale(on);
    });
  }
  // The subscription reports later changes only, so the first fill needs the direct call after it.
  if (_ports.onChanged) _ports.onChanged(this, [this] { refresh(); });
  refresh();
}

// Built before its route places it: the texts of the window's language come with the first show.
void TextScaleSheet::showEvent(QShowEvent*) { refresh(); }

// With the switch shown, the stored setting decides and chatScope is ignored: a sheet opened from
// a chat edits the application's size until the switch is on.
bool TextScaleSheet::editsChatScale() const {
  if (_flags.showChatToggle) return _ports.data && _ports.data().useCustomChatTextScale;
  return _flags.chatScope;
}

double TextScaleSheet::editedValue() const {
  const AppData data = _ports.data ? _ports.data() : AppData{};
  return editsChatScale() ? data.chatTextScale : data.textScale;
}

QString TextScaleSheet::titleText() const { return _title->text(); }
QString TextScaleSheet::valueText() const { return _value->text(); }

// Starts from the stored value, not the slider's stop, so 1.12 goes up to about 1.17. A value of
// 1.5 stepped up is clamped to 1.4 and stored, while at 1.4 the result is unchanged and nothing is
// written.
void TextScaleSheet::step(int direction) {
  const double next = clampedScale(editedValue() + direction * kTextScaleStep);
  if (next == editedValue()) return;
  apply(next);
}

// Does not clamp, so callers must pass a value within the range, as the slider and step() do.
void TextScaleSheet::apply(double value) {
  if (value == editedValue()) return;
  if (editsChatScale()) {
    if (_ports.setChatTextScale) _ports.setChatTextScale(value);
  } else if (_ports.setTextScale) {
    _ports.setTextScale(value);
  }
}

void TextScaleSheet::refresh() {
  const AppLocalizations l10n = textsFor(this);
  const double value = editedValue();
  _title->setText(editsChatScale() ? l10n.chatTextSize() : l10n.textSize());
  _value->setText(textScaleValueText(value));
  {
    // Without the blocker, setValue() would emit valueChanged and apply() would store the rounded
    // stop. Merely showing 1.12 would then overwrite it with about 1.1.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(sliderStopFor(value));
  }
  if (_switchLabel) _switchLabel->setText(l10n.chatCustomTextSizeToggleShort());
  if (_switch) _switch->setChecked(_ports.data && _ports.data().useCustomChatTextScale);
}

kit::Route* showTextScaleSheet(QWidget* context, TextScalePorts ports, TextScaleSheetFlags flags) {
  // Captures the ports and flags by value, because the builder can run after this function's
  // arguments are gone.
  kit::WidgetBuilder build = [ports, flags](QWidget*) -> QWidget* {
    return new kit::AppBottomSheetBody(new TextScaleSheet(ports, flags), QMargins(16, 8, 16, 16));
  };
  return kit::openAppBottomSheet(context, build, kit::AppSheetOptions{});
}

kit::Route* showTextScaleSheet(QWidget* context, AppController& app, TextScaleSheetFlags flags) {
  return showTextScaleSheet(context, TextScalePorts::of(app), flags);
}

}  // namespace app
