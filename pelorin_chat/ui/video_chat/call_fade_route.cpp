/*
 * Fades a full page by painting snapshots in place of live widgets. buildView grabs the window
 * below, run grabs and hides the content and moves _t from its current value to the target, and
 * the view paints both pictures with the page at opacity _t. At the end the snapshots are dropped
 * and, if the page stays, the live content is shown again.
 */
#include "ui/video_chat/call_fade_route.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app_ui_kit/motion.h"

namespace app {

// Holds the page; during a transition it hides it and paints snapshots.
class CallFadeView : public QWidget {
 public:
  explicit CallFadeView(CallFadeRoute* route) : _route(route) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_route || _route->_page.isNull()) return;
    QPainter p(this);
    if (!_route->_below.isNull()) p.drawPixmap(0, 0, _route->_below);
    p.setOpacity(_route->_t);
    p.drawPixmap(0, 0, _route->_page);
  }

 private:
  QPointer<CallFadeRoute> _route;
};

CallFadeRoute::CallFadeRoute(kit::WidgetBuilder builder, int inMs, int outMs)
    : _builder(std::move(builder)), _inMs(inMs), _outMs(outMs) {}

QWidget* CallFadeRoute::buildView(kit::Navigator* navigator) {
  // What the window shows now, for the fade in.
  if (!kit::Motion::reduced() && _inMs > 0 && navigator->overlay()->isVisible()) _below = navigator->overlay()->grab();
  auto* view = new CallFadeView(this);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  _content = _builder(view);
  _content->setAutoFillBackground(true);
  layout->addWidget(_content);
  return view;
}

void CallFadeRoute::run(qreal to, int ms, std::function<void()> done) {
  if (_running) _running->stop();
  QPointer<CallFadeRoute> self(this);
  const bool snapshot = !kit::Motion::reduced() && ms > 0 && _content && view() && view()->isVisible();
  if (snapshot) {
    // A snapshot still held is used again; otherwise the layout is activated first, so that the
    // content is grabbed at its laid-out size.
    if (_page.isNull()) {
      view()->layout()->activate();
      _page = _content->grab();
    }
    _content->hide();
  }
  // The time shrinks with the way left to go: closing from _t 0.5 with 180 ms takes 90 ms.
  _running = kit::animate(this, int(std::lround(ms * std::abs(to - _t))), _t, to, QEasingCurve::Linear,
                          [self](qreal t) {
                            if (!self) return;
                            self->_t = t;
                            if (self->view()) self->view()->update();
                          },
                          [self, to, done] {
                            if (!self) return;
                            self->_t = to;
                            self->_page = QPixmap();
                            self->_below = QPixmap();
                            if (self->_content && to > 0) self->_content->show();
                            if (done) done();
                          });
}

void CallFadeRoute::animateIn() {
  _t = 0;
  run(1, _inMs, {});
}

void CallFadeRoute::animateOut(std::function<void()> done) {
  // The picture taken at opening may be out of date by now, so it is not painted behind the
  // closing page.
  _below = QPixmap();
  run(0, _outMs, std::move(done));
}

}  // namespace app
