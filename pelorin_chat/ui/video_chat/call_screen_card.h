#pragma once
// The card form of the incoming and outgoing call screens: 344 wide on a dark
// rounded surface, a header row (phone icon, status text with optional
// animated dots), the call avatar (64), the name (or "No name"), an optional
// subtitle, an optional row of call controls and a row of equal actions
// (filled buttons, red when destructive, disabled without an action).

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace kit {
class PrimaryButton;
}

namespace app::calls {
class CallAvatar;
class CallStatusDots;
}

class QPainter;
class QVariantAnimation;

namespace app {

// The call screens' 2-second wave (0 to 1), repeated for ever, owned by the
// screen; it runs unless motion is reduced.
QVariantAnimation* startCallWave(QObject* owner, std::function<void(qreal)> onValue);

// The status row at the top of a call page, 24 high from `top`, centred: the
// phone icon (18), 6, the status text and the 24-wide box of the dots.
struct CallStatusRow {
  QRectF icon, text, dots;
};
CallStatusRow callStatusRow(qreal pageWidth, qreal top, const QString& status, const kit::TextStyle& style);
// Paints the row's icon and text in the style's colour.
void paintCallStatusRow(QPainter& p, const CallStatusRow& row, const QString& status, const kit::TextStyle& style);

struct CallScreenCardAction {
  kit::Icon icon = kit::Icon::none;
  QString label;
  std::function<QCoro::Task<>()> action;  // none: disabled
  bool destructive = false;
};

struct CallScreenCardContent {
  QString status;
  bool statusDots = false;
  QString name;
  QString avatarUrl;
  std::optional<QString> subtitle;
  QList<QWidget*> controls;  // taken over
  QList<CallScreenCardAction> actions;
};

class CallScreenCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 344;
  explicit CallScreenCard(QWidget* parent = nullptr);
  // Replaces what the card shows (the controls given before are deleted).
  void setContent(CallScreenCardContent content);
  const CallScreenCardContent& content() const { return _c; }
  QString shownName() const;
  QList<kit::PrimaryButton*> actionButtons() const { return _buttons; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  qreal subtitleHeight() const;
  CallScreenCardContent _c;
  calls::CallAvatar* _avatar = nullptr;
  calls::CallStatusDots* _dots = nullptr;
  QList<kit::PrimaryButton*> _buttons;
};

}  // namespace app
