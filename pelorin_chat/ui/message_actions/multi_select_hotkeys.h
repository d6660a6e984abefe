#pragma once
// The selection keys of multi-select screens: Delete/Backspace, the copy
// shortcut and Ctrl+P reach the newest attached registration that is active
// and whose route is on top, never while a text input has the focus. The
// application key filter is installed with the first registration and
// removed with the last.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

namespace app {

class MultiSelectHotkeys {
 public:
  struct Actions {
    std::function<bool()> isActive;
    std::function<bool()> routeIsTopmost;
    std::function<void()> onDelete;
    std::function<void()> onCopy;
    std::function<void()> onPrint;
  };
  explicit MultiSelectHotkeys(Actions actions) : _actions(std::move(actions)) {}
  ~MultiSelectHotkeys();

  // Makes this registration the top one (installs the key filter once).
  void attach();
  // Removes it (and the key filter when none is left).
  void detach();
  // Moves it to the top.
  void touch();
  bool attached() const;

  // The key for the registrations; true when one used it.
  static bool handleKey(const QKeyEvent& event);
  static int attachedCount();
  static bool filterInstalled();

 private:
  Actions _actions;
};

}  // namespace app
