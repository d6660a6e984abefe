#pragma once
// The full-screen, opaque route of the room page whose content fades in as
// it opens (220 ms) and out as it closes (180 ms). While it opens it draws
// the window as it was below it, so the fade starts from what was shown.

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>

#include "app_ui_kit/navigator.h"

namespace app {

class CallFadeRoute : public kit::Route {
  Q_OBJECT
 public:
  CallFadeRoute(kit::WidgetBuilder builder, int inMs, int outMs);
  // The page's opacity over the window below: 0 before, 1 when open.
  qreal opacity() const { return _t; }

 protected:
  QWidget* buildView(kit::Navigator* navigator) override;
  void animateIn() override;
  void animateOut(std::function<void()> done) override;

 private:
  friend class CallFadeView;
  void run(qreal to, int ms, std::function<void()> done);

  kit::WidgetBuilder _builder;
  int _inMs;
  int _outMs;
  qreal _t = 1;
  QPixmap _below;
  QPixmap _page;
  QPointer<QWidget> _content;
  QPointer<QVariantAnimation> _running;
};

}  // namespace app
