#include "ui/message_actions/multi_select_hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "app_ui_kit/keyboard.h"

namespace app {

namespace {

std::vector<MultiSelectHotkeys*>& owners() {
  static std::vector<MultiSelectHotkeys*> list;
  return list;
}

class HotkeyFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // Each key press reaches the filter once per widget on its way; take it at the focus widget only.
    if (watched != QApplication::focusWidget() && QApplication::focusWidget()) return false;
    return MultiSelectHotkeys::handleKey(*static_cast<QKeyEvent*>(event));
  }
};

std::unique_ptr<HotkeyFilter>& filter() {
  static std::unique_ptr<HotkeyFilter> f;
  return f;
}

}  // namespace

MultiSelectHotkeys::~MultiSelectHotkeys() { detach(); }

void MultiSelectHotkeys::attach() {
  auto& list = owners();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  if (!filter() && qApp) {
    filter() = std::make_unique<HotkeyFilter>();
    qApp->installEventFilter(filter().get());
  }
}

void MultiSelectHotkeys::detach() {
  auto& list = owners();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty() && filter()) {
    if (qApp) qApp->removeEventFilter(filter().get());
    filter().reset();
  }
}

void MultiSelectHotkeys::touch() {
  if (attached()) attach();
}

bool MultiSelectHotkeys::attached() const {
  const auto& list = owners();
  return std::find(list.begin(), list.end(), this) != list.end();
}

int MultiSelectHotkeys::attachedCount() { return int(owners().size()); }
bool MultiSelectHotkeys::filterInstalled() { return filter() != nullptr; }

bool MultiSelectHotkeys::handleKey(const QKeyEvent& event) {
  if (kit::focusedInEditableText()) return false;
  const bool del = event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace;
  const bool copy = kit::clipboardKeyAction(event) == kit::ClipboardKeyAction::copy;
  const bool print = event.key() == Qt::Key_P && (event.modifiers() & Qt::ControlModifier);
  if (!del && !copy && !print) return false;
  const auto list = owners();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Actions& a = (*it)->_actions;
    if (!a.isActive || !a.isActive()) continue;
    if (a.routeIsTopmost && !a.routeIsTopmost()) continue;
    const std::function<void()>& action = del ? a.onDelete : copy ? a.onCopy : a.onPrint;
    if (!action) return false;
    action();
    return true;
  }
  return false;
}

}  // namespace app
