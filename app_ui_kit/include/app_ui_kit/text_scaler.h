#pragma once
// Text scalers and their scope. A scaler maps a font size to the size drawn;
// a widget subtree reads the scaler installed nearest up its parent chain
// (the application root installs one, the chat screen may install its own
// for its content), or no scaling when none is installed. Every kit control
// takes its text sizes through it (TextStyle::scaledFor), and a change of the
// scaler reaches the subtree at once: each of its widgets gets
// textScaleChangeEvent(), a new size hint and a repaint.

#include <QEvent>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace kit {

class TextScaler {
 public:
  virtual ~TextScaler() = default;
  virtual qreal scale(qreal fontSize) const = 0;
  virtual qreal textScaleFactor() const = 0;
  virtual bool equals(const TextScaler& other) const = 0;
  virtual size_t hash() const = 0;
  virtual QString toString() const = 0;
};
using TextScalerPtr = std::shared_ptr<const TextScaler>;

// Every size times one factor ("no scaling" for 1).
class LinearTextScaler : public TextScaler {
 public:
  explicit LinearTextScaler(qreal factor) : _factor(factor) {}
  qreal scale(qreal fontSize) const override { return fontSize * _factor; }
  qreal textScaleFactor() const override { return _factor; }
  bool equals(const TextScaler& other) const override;
  size_t hash() const override;
  QString toString() const override;

 private:
  qreal _factor;
};

TextScalerPtr noTextScaling();

// The scaler in force at a widget: its own, else the nearest ancestor's, else no scaling.
TextScalerPtr textScalerOf(const QWidget* widget);
// Gives a widget its own scaler for its subtree; null takes it away again.
void installTextScaler(QWidget* scope, TextScalerPtr scaler);
// The widget's own scaler (not an ancestor's), or null.
TextScalerPtr ownTextScaler(const QWidget* widget);
// A font size scaled by the scaler in force at the widget.
qreal scaledTextSize(const QWidget* widget, qreal fontSize);

// The event every widget of a subtree receives after its text scale changed.
QEvent::Type textScaleChangeEvent();
// Calls apply now and again whenever the text scale at the widget changes,
// also when the widget is shown or reparented into another scale (for fonts
// handed to Qt's own widgets, such as a line edit's).
void followTextScale(QWidget* widget, std::function<void()> apply);

}  // namespace kit
