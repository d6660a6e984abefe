#pragma once
// The bottom input: a rounded pill 8 px in from the left, right and bottom
// edges in the list-card colour (radius 24; with a picker or strip joined on
// top, square top corners and no top border), a 0.5 px border in the accent
// colour while the input has focus, else the input-field border. Inside, the
// header banner and the idle row: emoji button, the input, then the attach
// button and the action slot, or the send circle when there is something to
// send. The hold hint floats 6 px above the pill and never takes input.

#include <QPointer>
#include <QWidget>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/composer/composer_banner_view.h"
#include "ui/chat_detail_screen/composer/composer_buttons.h"
#include "ui/chat_detail_screen/composer/composer_input.h"
#include "ui/chat_detail_screen/composer/composer_pill.h"

class QBoxLayout;
class QHBoxLayout;

namespace app::composer {

struct ComposerViewState {
  bool hasContent = false;  // text, or a target besides a reply or an edit
  bool editing = false;
  bool hasBanner = false;
  bool joined = false;  // a mention picker or emoji strip sits on top
  bool sending = false;
};

// The hold hint's pill: fades and slides in from a quarter of its height
// below over 220 ms; a new hint replaces the old one.
class HoldHintPill : public QWidget {
  Q_OBJECT
 public:
  HoldHintPill(Clock& clock, QWidget* parent);
  // None hides it.
  void setHint(const std::optional<QString>& text, kit::Icon icon);
  const std::optional<QString>& hint() const { return _text; }
  QString identity() const;
  // Places it 6 px above the pill's top edge (in the parent's coordinates).
  void placeAbove(const QRect& pill);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void tick();
  Clock& _clock;
  ScopedTimer _timer;
  std::optional<QString> _text;
  kit::Icon _icon = kit::Icon::infoOutline;
  qint64 _startMs = 0;
  double _progress = 1;
  QRect _pill;
};

class ComposerBottomInput : public QWidget {
  Q_OBJECT
 public:
  ComposerBottomInput(Clock& clock, QWidget* parent = nullptr);

  ComposerInput* input() const { return _input; }
  ComposerBannerArea* bannerArea() const { return _banner; }
  SendCircle* sendCircle() const { return _send; }
  ComposerIconButton* emojiButton() const { return _emoji; }
  ComposerIconButton* attachButton() const { return _attach; }
  QWidget* actionSlot() const { return _action; }
  void setActionButton(QWidget* button);
  void apply(const ComposerViewState& state);
  const ComposerViewState& state() const { return _state; }
  // The pill's rectangle in this widget.
  QRect pillRect() const;
  // The row box (emoji, input, buttons).
  QWidget* rowBox() const { return _row; }
  QSize sizeHint() const override;
  // Debug outlines: the pill red, the row green, the input blue (1 px).
  void setGeometryDebug(bool on);
  bool geometryDebug() const { return _geometryDebug; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void alignButtons();

  ComposerViewState _state;
  bool _multiline = false;
  bool _aligned = false;
  bool _geometryDebug = false;
  ComposerBannerArea* _banner;
  QWidget* _divider;
  QWidget* _row;
  QHBoxLayout* _rowLayout;
  ComposerIconButton* _emoji;
  ComposerInput* _input;
  ComposerIconButton* _attach;
  SendCircle* _send;
  QWidget* _action;
  ComposerPillImage _pill;
};

}  // namespace app::composer
