// The call views, offscreen.
// - The call buttons' gate: 200 call buttons, each built through its own
//   CallAvailabilityBuilder in one page (a contacts list's worth) shown in a
//   400 × 720 scroll area, rebuilt when the call-live notifier flips, until the
//   window has handled the change (each builder's old button gone and the new
//   one in place, then the pending events processed, the repaint of what the
//   window shows included). 500 flips after 20 for warm-up; target under 2 ms
//   per flip. The rebuild alone (the builders' work before any event) is
//   printed beside it.
// - Nine remote video views (640 × 360 frames) in a 3 × 3 grid of a 1280 × 720
//   window: one frame time is every renderer taking a new frame and the
//   window repainting them (a 30 fps tick); 600 ticks after 30 for warm-up;
//   target 99 % under 8.3 ms.
// - Dragging the call card over a 1280 × 720 window: one frame time is a
//   pointer move handled and the window repainted; 600 moves after 30;
//   target 99 % under 8.3 ms.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

#include <QMouseEvent>
#include <QPainter>

#include "bench_stats.h"
#include "offscreen_application.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_video_view.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_floating_host.h"

namespace {

// A renderer, stream and track of the shape the engine gives, fed by the bench.
class BenchTrack : public app::webrtc::MediaStreamTrack {
 public:
  QString id() const override { return QStringLiteral("v"); }
  QString kind() const override { return QStringLiteral("video"); }
  QString label() const override { return QStringLiteral("bench"); }
  bool enabled() const override { return true; }
  void setEnabled(bool) override {}
  void stop() override {}
  bool ended() const override { return false; }
  app::webrtc::MediaTrackSettings settings() const override { return {}; }
};

class BenchStream : public app::webrtc::MediaStream {
 public:
  QString id() const override { return QStringLiteral("s"); }
  QList<app::webrtc::TrackPtr> getTracks() const override { return {_track}; }
  void addTrack(app::webrtc::TrackPtr) override {}
  void removeTrack(const app::webrtc::TrackPtr&) override {}
  void dispose() override {}

 private:
  app::webrtc::TrackPtr _track = std::make_shared<BenchTrack>();
};

class BenchRenderer : public app::webrtc::VideoRenderer {
 public:
  explicit BenchRenderer(const QList<QImage>* frames) : _frames(frames) {}
  QCoro::Task<> initialize() override { co_return; }
  std::optional<qint64> textureId() const override { return 1; }
  app::webrtc::StreamPtr srcObject() const override { return _stream; }
  void setSrcObject(app::webrtc::StreamPtr stream) override { _stream = std::move(stream); }
  app::webrtc::FrameValue currentFrame() const override { return {640, 360, 0}; }
  QImage frame() const override { return _frames->at(_index % _frames->size()); }
  void dispose() override {}
  void next() {
    ++_index;
    emit frameChanged();
  }

 private:
  const QList<QImage>* _frames;
  app::webrtc::StreamPtr _stream;
  int _index = 0;
};

void report(const char* what, const std::vector<double>& ms, const char* target) {
  std::printf("%-44s median=%.4f ms p99=%.4f ms max=%.4f ms (target %s)\n", what, median(ms), percentile(ms, 0.99),
              percentile(ms, 1.0), target);
}

// Nine remote views repainting a new frame each.
int videoViewsBench() {
  QList<QImage> frames;
  for (int i = 0; i < 8; ++i) {
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 40, 160, 200));
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(80 + i * 60, 180), 40, 40);
    frames << image;
  }
  QWidget window;
  window.resize(1280, 720);
  std::vector<std::shared_ptr<BenchRenderer>> renderers;
  std::vector<app::calls::VideoView*> views;
  for (int i = 0; i < 9; ++i) {
    auto renderer = std::make_shared<BenchRenderer>(&frames);
    auto feed = std::make_shared<app::RemoteFeed>();
    feed->id = i + 1;
    feed->name = QStringLiteral("Participant %1").arg(i + 1);
    feed->source = std::make_shared<app::RendererVideoSource>(renderer);
    feed->stream = std::make_shared<BenchStream>();
    auto* view = app::calls::VideoView::remote(feed, true, {.displayName = feed->name});
    view->setParent(&window);
    const int w = (1280 - 4 * 8) / 3, h = (720 - 4 * 8) / 3;
    view->setGeometry(8 + (i % 3) * (w + 8), 8 + (i / 3) * (h + 8), w, h);
    renderers.push_back(renderer);
    views.push_back(view);
  }
  window.show();
  QApplication::processEvents();
  for (auto* view : views) view->sync();
  std::vector<double> ticks;
  for (int i = 0; i < 630; ++i) {
    QElapsedTimer t;
    t.start();
    for (auto& r : renderers) r->next();
    QApplication::processEvents();
    if (i >= 30) ticks.push_back(t.nsecsElapsed() / 1e6);
  }
  report("nine 640x360 remote views, one 30 fps tick", ticks, "99 % < 8.3 ms");
  int notReady = 0;
  for (auto* view : views) notReady += !view->ready();
  std::printf("views without their picture: %d\n", notReady);
  return notReady == 0 ? 0 : 1;
}

// The call card dragged across the window.
int cardDragBench() {
  QWidget window;
  window.resize(1280, 720);
  window.setAutoFillBackground(true);
  auto* host = new app::calls::CallFloatingHost(nullptr, {}, &window);
  host->setGeometry(window.rect());
  app::calls::CallCardLayoutInputs in;
  in.motion = app::calls::CallCardMotion::idle;
  in.status = new app::calls::CallCardStatusLabel(QStringLiteral("05:07"));
  in.name = QStringLiteral("Alice Moreau");
  in.subtitle = QStringLiteral("Design review");
  in.controls = app::calls::callCardControls(&window, nullptr);
  in.actions = {new app::calls::CallCardAction({.icon = kit::Icon::callEnd, .label = QStringLiteral("End call"), .destructive = true})};
  auto* card = new app::calls::CallCardLayout(std::move(in));
  host->setChild(card);
  window.show();
  QApplication::processEvents();
  QPoint at = host->childBox().center();
  QTest::mousePress(host, Qt::LeftButton, {}, at);
  std::vector<double> moves;
  for (int i = 0; i < 630; ++i) {
    // Back and forth across the window.
    const int dx = (i / 60) % 2 == 0 ? -12 : 12;
    at += QPoint(dx, (i % 20) < 10 ? 3 : -3);
    QElapsedTimer t;
    t.start();
    QMouseEvent move(QEvent::MouseMove, at, host->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(host, &move);
    QApplication::processEvents();
    if (i >= 30) moves.push_back(t.nsecsElapsed() / 1e6);
  }
  QTest::mouseRelease(host, Qt::LeftButton, {}, at);
  report("the call card dragged, one pointer move", moves, "99 % < 8.3 ms");
  return host->childBox().isEmpty() ? 1 : 0;
}

}  // namespace

int main() {
  bench::offscreenApplication();
  int failed = videoViewsBench();
  failed |= cardDragBench();
  app::Observable<bool> live(false);
  // The list in a window-sized scroll area: the screen repaints what it shows.
  QScrollArea window;
  window.resize(400, 720);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(4);
  std::vector<app::calls::CallAvailabilityBuilder*> gates;
  for (int i = 0; i < 200; ++i) {
    auto* gate = new app::calls::CallAvailabilityBuilder(live, [](QWidget* context, bool allowed) -> QWidget* {
      app::calls::VideoRoomControlButton::Options o;
      o.icon = kit::Icon::phone;
      o.enabled = allowed;
      o.onPressedSync = [] {};
      return new app::calls::VideoRoomControlButton(o, context);
    });
    column->addWidget(gate);
    gates.push_back(gate);
  }
  window.setWidget(page);
  window.setWidgetResizable(true);
  window.show();
  QApplication::processEvents();

  std::vector<double> flips, rebuilds;
  for (int i = 0; i < 520; ++i) {
    QElapsedTimer t;
    t.start();
    live.set(!live.value());
    const double rebuild = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (i >= 20) {
      rebuilds.push_back(rebuild);
      flips.push_back(ms);
    }
  }
  int wrong = 0;
  for (auto* gate : gates) wrong += gate->content()->isEnabled() != gate->callsAllowed();
  std::printf("%-44s median=%.4f ms p99=%.4f ms max=%.4f ms (target < 2 ms)\n", "200 call buttons rebuilt on a flip",
              median(flips), percentile(flips, 0.99), percentile(flips, 1.0));
  std::printf("%-44s median=%.4f ms p99=%.4f ms\n", "the rebuild alone", median(rebuilds), percentile(rebuilds, 0.99));
  std::printf("accessibility active: %s\n", QAccessible::isActive() ? "yes" : "no");
  std::printf("buttons whose state disagrees with the gate: %d\n", wrong);
  return wrong == 0 && failed == 0 ? 0 : 1;
}
