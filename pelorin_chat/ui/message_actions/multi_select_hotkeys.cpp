/*
 * Turns a key press anywhere in the application into one action of one owner. HotkeyFilter passes
 * the press through handleKey to handle, which classifies the key, checks its modifiers and
 * whether an editable text has the focus, and then walks the owners. The owner list and the filter
 * are shared by all instances, and attach and detach keep the two in step. The list holds plain
 * pointers, so the destructor has to detach.
 */
#include "ui/message_actions/multi_select_hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "app_ui_kit/keyboard.h"

namespace app {

namespace {

// The back of the list is the top of the stack: attach appends there and handle walks from there.
std::vector<MultiSelectHotkeys*>& owners() {
  static std::vector<MultiSelectHotkeys*> list;
  return list;
}

class HotkeyFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // A key press passes the filter once for each widget on its way up: take
    // it where it is delivered first (the focus widget, else the window).
    QWidget* focus = QApplication::focusWidget();
    if (focus ? watched != focus : !static_cast<QWidget*>(watched)->isWindow()) return false;
    return MultiSelectHotkeys::handleKey(*static_cast<QKeyEvent*>(event));
  }
};

std::unique_ptr<HotkeyFilter>& filter() {
  static std::unique_ptr<HotkeyFilter> f;
  return f;
}

enum class KeyClass { none, del, copy, print };

const quint32 kUsageP = kit::KeyPress::usageOfLetter('p');

KeyClass classify(const kit::KeyPress& key) {
  if (key.logicalKey == Qt::Key_Delete || key.logicalKey == Qt::Key_Backspace) return KeyClass::del;
  if (kit::clipboardKeyAction(key) == kit::ClipboardKeyAction::copy) return KeyClass::copy;
  // P counts by its letter or by its physical place, so Ctrl with that key still prints on a
  // layout that gives it another letter.
  if (key.physicalUsage == kUsageP || key.logicalKey == Qt::Key_P) return KeyClass::print;
  return KeyClass::none;
}

bool modifiersAllow(KeyClass cls, Qt::KeyboardModifiers m) {
  if (cls == KeyClass::copy) return true;  // decided by the clipboard table alone
  // Ctrl+P gets past this line and prints; Ctrl+Shift+P and Shift+Delete stop here.
  if (m & (Qt::AltModifier | Qt::ShiftModifier)) return false;
  if (cls == KeyClass::del) return !(m & (Qt::ControlModifier | Qt::MetaModifier));
  return (m & Qt::ControlModifier) && !(m & Qt::MetaModifier);
}

bool ask(const std::function<bool()>& f) { return f && f(); }

}  // namespace

MultiSelectHotkeys::~MultiSelectHotkeys() { detach(); }

void MultiSelectHotkeys::attach() {
  auto& list = owners();
  // Erasing first keeps an owner in the list once, so attaching again only moves it to the top.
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

bool MultiSelectHotkeys::handle(const kit::KeyPress& key) {
  if (key.kind != kit::KeyPress::Kind::down) return false;
  const KeyClass cls = classify(key);
  if (cls == KeyClass::none || !modifiersAllow(cls, key.modifiers)) return false;
  if (kit::focusedInEditableText()) return false;
  // A copy of the stack: a callback may attach or detach owners.
  const std::vector<MultiSelectHotkeys*> list = owners();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Callbacks& c = (*it)->_callbacks;
    // An empty callback counts as false, so an owner without isSelecting or isTopmost is passed
    // over. The first owner that passes both ends the walk, even when its action returns false.
    if (!ask(c.isSelecting) || !ask(c.isTopmost)) continue;
    switch (cls) {
      case KeyClass::copy: return ask(c.onCopy);
      case KeyClass::del: return ask(c.onDelete);
      case KeyClass::print: return ask(c.onPrint);
      case KeyClass::none: return false;
    }
  }
  return false;
}

bool MultiSelectHotkeys::handleKey(const QKeyEvent& event) { return handle(kit::KeyPress::from(event)); }

}  // namespace app
