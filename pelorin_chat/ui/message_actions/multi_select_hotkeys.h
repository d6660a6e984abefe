#pragma once
// The selection keys shared by every screen that selects many items: Delete
// or Backspace, the copy shortcut and Ctrl+P. One application-wide key filter
// offers each key-down to the owners, newest attached or touched first; the
// first owner that is selecting and whose screen is in front answers, and the
// key is consumed only when its callback says it handled it. Keys typed into
// a text field never reach the owners.

#include <functional>

class QKeyEvent;

namespace kit {
struct KeyPress;
}

namespace app {

class MultiSelectHotkeys {
 public:
  struct Callbacks {
    std::function<bool()> isSelecting;  // the owner's list is in selection mode
    std::function<bool()> isTopmost;    // the owner's screen is the one in front
    std::function<bool()> onDelete;     // Delete or Backspace; true when handled
    std::function<bool()> onCopy;       // the copy shortcut; true when handled
    std::function<bool()> onPrint;      // Ctrl+P; true when handled
  };
  explicit MultiSelectHotkeys(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}
  ~MultiSelectHotkeys();
  MultiSelectHotkeys(const MultiSelectHotkeys&) = delete;
  MultiSelectHotkeys& operator=(const MultiSelectHotkeys&) = delete;

  // Puts this owner on top of the stack (installs the key filter once).
  void attach();
  // Takes this owner off the stack (and the key filter with the last one).
  void detach();
  // Moves this owner to the top when it is attached.
  void touch();
  bool attached() const;

  // Offers one key to the owners; true when it was consumed.
  static bool handle(const kit::KeyPress& key);
  static bool handleKey(const QKeyEvent& event);
  static int attachedCount();
  static bool filterInstalled();

 private:
  Callbacks _callbacks;
};

}  // namespace app
