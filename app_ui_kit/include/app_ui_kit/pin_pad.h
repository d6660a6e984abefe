#pragma once
// The PIN pad: a row of dots, one per digit, above a number pad; digits,
// Backspace and Escape also come from the keyboard. The last digit hands the
// PIN to the owner's check: a yes empties the pad, a no (or a check that
// fails) shakes the dots in the error colour and empties the pad 500 ms
// later. A check running longer than 200 ms shows a spinner and dims the pad.
//
// PinPadModel holds the rules and timing (kit clock); PinPadPanel paints it.

#include <QObject>
#include <QString>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"

class QVariantAnimation;

namespace kit {

class PinPadModel : public QObject {
  Q_OBJECT
 public:
  using Check = std::function<QCoro::Task<bool>(QString pin)>;
  PinPadModel(int length, Check onCompleted, QObject* parent = nullptr);

  const QString& entered() const { return _entered; }
  int length() const { return _length; }
  bool busy() const { return _busy; }
  bool error() const { return _error; }
  bool showSpinner() const { return _showSpinner; }

  // False when the digit was ignored (busy, or the PIN is complete).
  bool append(QChar digit);
  void backspace();
  void clear();
  // A new length from the owner empties the typed digits.
  void setLength(int length);
  void setCheck(Check onCompleted) { _check = std::move(onCompleted); }

 signals:
  void changed();
  // A rejection: the owner of the painting runs the shake.
  void rejected();

 private:
  QCoro::Task<> verify();
  Check _check;
  int _length;
  QString _entered;
  bool _busy = false;
  bool _error = false;
  bool _showSpinner = false;
};

struct PinPadOptions {
  QString prompt;
  int length = 4;
  PinPadModel::Check onCompleted;
  // When set, − and + flank the dots (lengths 4 to 8).
  std::function<void(int newLength)> onLengthChanged;
  Icon leadingIcon = Icon::none;
  std::function<void()> onLeadingTap;
  bool showClearKey = false;
};

class PinPadPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PinPadPanel(PinPadOptions options, QWidget* parent = nullptr);

  PinPadModel& model() { return *_model; }
  // The owner's new prompt, length or callbacks.
  void setOptions(PinPadOptions options);
  const PinPadOptions& options() const { return _options; }

  // The geometry of a key: '0'..'9', 'L' (bottom-left), 'B' (Backspace),
  // '-' and '+' (length buttons); empty when the key is absent.
  QRectF keyRect(QChar key) const;
  // Horizontal shake offset of the dots now (0 when still).
  qreal shakeOffset() const { return _shake; }
  qreal padOpacity() const { return _padOpacity; }
  // The drawn fill of dot i now (0 empty, 1 filled; it overshoots while it moves).
  qreal dotFill(int i) const { return i >= 0 && i < _dotFill.size() ? _dotFill[i] : 0; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onModelChanged();
  void onRejected();
  qreal promptHeight() const;
  QRectF dotsBand() const;
  QRectF padRect() const;
  QChar keyAt(const QPointF& pos) const;
  bool lengthButtonShown(QChar key) const;

  PinPadOptions _options;
  PinPadModel* _model;
  QString _lastEntered;
  QList<qreal> _dotFill;  // 0..1 per dot, animated
  QList<qreal> _dotTarget;  // where each dot's fill is going
  QList<QPointer<QVariantAnimation>> _dotAnim;  // the running fill of each dot, at most one
  qreal _shake = 0;
  qreal _padOpacity = 1;
  bool _spinnerShown = false;
  qreal _spinnerPhase = 0;
  QVariantAnimation* _spinnerLoop = nullptr;
  QPointer<QVariantAnimation> _padFade;  // the running fade of the keys, at most one
};

// The horizontal shake of a rejected PIN at t (0..1): 32 × (0.5 − |0.5 − bounceOut(t)|).
qreal pinShakeOffset(qreal t);

}  // namespace kit
