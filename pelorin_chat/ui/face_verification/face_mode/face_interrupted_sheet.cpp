/*
 * Builds and shows the sheet that tells the user why a face check stopped. showInterruptedSheet
 * hands a builder to the app's bottom sheet and waits for it to close; the builder turns the
 * interruption into an icon, a title, a reason and one row per step, with texts and row kinds
 * coming from the face mode's text helpers. The icons go through one painter that scales with its
 * box, so the large alert and the small row marks share their geometry. Nothing is returned to the
 * caller: the end of the wait is the whole answer.
 */
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

class RoundMark : public QWidget {
 public:
  RoundMark(FaceRoundMark kind, std::optional<QColor> color, int size) : _kind(kind), _color(color) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The fallback colour is looked up at paint time, not in the constructor, where the widget is
    // not yet part of the sheet.
    paintFaceRoundMark(p, QRectF(rect()), _color.value_or(kit::ListColors::secondary(this)), _kind);
  }

 private:
  FaceRoundMark _kind;
  std::optional<QColor> _color;  // none: the secondary text colour
};

// The emoji fallback is applied to the font before size and weight are set on it, and word wrap
// lets long translated texts grow downwards instead of widening the sheet.
QLabel* text(const QString& value, int px, QFont::Weight weight) {
  auto* label = new QLabel(value);
  QFont font = kit::withEmojiFallback(label->font());
  font.setPixelSize(px);
  font.setWeight(weight);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

}  // namespace

void paintFaceRoundMark(QPainter& p, const QRectF& box, const QColor& color, FaceRoundMark mark) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The pen grows with the box but stays at least 1.5 px: a 64 px box gives about 5.3, a 22 px box
  // about 1.8, and boxes under 18 px get the minimum.
  const double w = std::max(1.5, box.width() / 12.0);
  p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // An ellipse's outline is centred on its path, so half the pen lies outside it. An inset of a
  // full pen width keeps the stroke within the box. The marks below are fractions of the radius
  // that results.
  const QRectF circle = box.adjusted(w, w, -w, -w);
  p.drawEllipse(circle);
  const QPointF c = circle.center();
  const double r = circle.width() / 2;
  if (mark == FaceRoundMark::check) {
    QPainterPath path(c + QPointF(-0.45 * r, 0.02 * r));
    path.lineTo(c + QPointF(-0.12 * r, 0.35 * r));
    path.lineTo(c + QPointF(0.48 * r, -0.3 * r));
    p.drawPath(path);
  } else if (mark == FaceRoundMark::cross) {
    p.drawLine(c + QPointF(-0.35 * r, -0.35 * r), c + QPointF(0.35 * r, 0.35 * r));
    p.drawLine(c + QPointF(0.35 * r, -0.35 * r), c + QPointF(-0.35 * r, 0.35 * r));
  } else {
    p.drawLine(c + QPointF(0, -0.5 * r), c + QPointF(0, 0.12 * r));
    p.drawPoint(c + QPointF(0, 0.45 * r));
  }
  p.restore();
}

QWidget* buildInterruptedSheetBody(const FaceInterruption& interruption, const AppLocalizations& t) {
  QList<QWidget*> children;
  auto* icon = new RoundMark(FaceRoundMark::alert, QColor::fromRgba(0xFFDE3B3B), 64);
  auto* iconRow = new QWidget;
  auto* iconLayout = new QHBoxLayout(iconRow);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  iconLayout->addWidget(icon, 0, Qt::AlignHCenter);
  children << iconRow << kit::gap(8);
  QLabel* title = text(t.faceLivenessInterrupted(), 16, QFont::DemiBold);
  title->setObjectName(u"FaceInterruptedTitle"_qs);
  title->setAlignment(Qt::AlignCenter);
  children << title << kit::gap(4);
  QLabel* reason = text(interruptionReasonText(interruption, t), 16, QFont::Normal);
  reason->setObjectName(u"FaceInterruptedReason"_qs);
  reason->setAlignment(Qt::AlignCenter);
  children << reason;
  const std::vector<FaceStepRow> rows = interruptionRows(interruption, t);
  if (!rows.empty()) children << kit::gap(16);
  // The gap above is added just when there are rows, so an interruption without steps goes
  // straight from the reason to the button.
  for (const FaceStepRow& row : rows) {
    auto* line = new QWidget;
    line->setObjectName(u"FaceInterruptedStep"_qs);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    std::optional<QColor> color;
    if (row.kind == FaceStepRowKind::passed) color = QColor::fromRgba(0xFF7EEF3C);
    if (row.kind == FaceStepRowKind::failed) color = QColor::fromRgba(0xFFDE3B3B);
    // Pending rows carry the check as well; they differ from passed ones by colour, since no
    // colour is set for them and the mark falls back to the secondary one.
    layout->addWidget(new RoundMark(row.kind == FaceStepRowKind::failed ? FaceRoundMark::cross : FaceRoundMark::check,
                                    color, 22));
    QLabel* label = text(row.label, 16, QFont::Normal);
    label->setProperty("stepKind", int(row.kind));
    if (row.kind == FaceStepRowKind::pending) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, kit::ListColors::secondary(line));
      label->setPalette(palette);
    }
    layout->addWidget(label, 1);
    children << line;
  }
  children << kit::gap(24);
  auto* button = new kit::PrimaryButton(t.faceContinue());
  button->setObjectName(u"FaceInterruptedContinue"_qs);
  // The handler is stored in the button it refers to, so it holds a guarded pointer and does
  // nothing once the button is gone.
  QPointer<kit::PrimaryButton> guard(button);
  button->setOnPressed([guard] {
    if (guard) kit::closeRoute(guard);
  });
  children << button;
  return new kit::AppBottomSheetBody(kit::column(children), QMargins(16, 8, 16, 0));
}

QCoro::Task<> showInterruptedSheet(QWidget* context, FaceInterruption interruption) {
  const AppLocalizations t = textsFor(context);
  // The builder owns copies of the interruption and the texts, so it does not depend on the
  // caller's objects when the sheet calls it.
  kit::WidgetBuilder body = [interruption, t](QWidget*) { return buildInterruptedSheetBody(interruption, t); };
  QCoro::Task<std::optional<bool>> sheet = kit::showAppBottomSheet<bool>(context, body);
  co_await std::move(sheet);
}

}  // namespace app
