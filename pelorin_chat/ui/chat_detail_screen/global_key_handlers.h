#pragma once
// The window's global keyboard handlers: each key press is offered to them
// (newest first) before the focused widget sees it; a handler that returns
// true takes the key. The application filter is installed with the first
// handler and removed with the last.

#include <QKeyEvent>
#include <functional>

namespace app {

class GlobalKeyHandlers {
 public:
  using Handler = std::function<bool(QKeyEvent&)>;
  static int add(Handler handler);
  static void remove(int id);
  static int count();
  // Offers the key to the handlers; true when one took it.
  static bool dispatch(QKeyEvent& event);
};

}  // namespace app
