/*
 * Keeps the handlers in a map under rising ids and walks it backwards, so the newest handler is
 * asked first. One application-wide event filter feeds dispatch and exists only while the map has
 * entries.
 */
#include "ui/chat_detail_screen/global_key_handlers.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

namespace app {

namespace {

std::map<int, GlobalKeyHandlers::Handler>& handlers() {
  static std::map<int, GlobalKeyHandlers::Handler> list;
  return list;
}
int nextId = 0;

class KeyFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    QWidget* focus = QApplication::focusWidget();
    // Qt offers an ignored key press to the parents of the focused widget in turn, and the filter
    // sees each delivery. Letting only the focused widget's through asks the handlers once per
    // press; without focus, the window's delivery counts.
    if (focus && watched != static_cast<QObject*>(focus)) return false;
    if (!focus && !static_cast<QWidget*>(watched)->isWindow()) return false;
    return GlobalKeyHandlers::dispatch(*static_cast<QKeyEvent*>(event));
  }
};

std::unique_ptr<KeyFilter>& filter() {
  static std::unique_ptr<KeyFilter> f;
  return f;
}

}  // namespace

int GlobalKeyHandlers::add(Handler handler) {
  handlers().emplace(++nextId, std::move(handler));
  if (!filter() && qApp) {
    filter() = std::make_unique<KeyFilter>();
    qApp->installEventFilter(filter().get());
  }
  return nextId;
}

void GlobalKeyHandlers::remove(int id) {
  handlers().erase(id);
  if (handlers().empty() && filter()) {
    if (qApp) qApp->removeEventFilter(filter().get());
    filter().reset();
  }
}

int GlobalKeyHandlers::count() { return int(handlers().size()); }

bool GlobalKeyHandlers::dispatch(QKeyEvent& event) {
  // A copy is walked, so a handler may add or remove handlers while it runs.
  const auto list = handlers();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->second && it->second(event)) return true;
  }
  return false;
}

}  // namespace app
