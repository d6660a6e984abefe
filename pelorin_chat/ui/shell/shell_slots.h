#pragma once
// Process-wide callback slots between the root view and screens that do not
// know each other. Each is set by its owner, cleared by it when it goes away,
// and called only when set.

#include <QPointer>
#include <functional>

class QWidget;

namespace kit {
class Navigator;
}

namespace app {

struct ShellSlots {
  // The open chat's Esc action; true when it handled the key.
  static inline std::function<bool()> activeChatEscHandler;
  // The home screen's own Esc action, run when nothing else closes.
  static inline std::function<void()> homeRootEscHandler;
  // The refresh of the shown home tab (Ctrl+R).
  static inline std::function<void()> homeTabRefresh;
  // Opens the settings (Ctrl+comma).
  static inline std::function<void()> openAppSettings;
  // Pops the desktop left pane or the chat pane; true when one popped.
  static inline std::function<bool()> leftPaneMaybePop;
  static inline std::function<bool()> chatPaneMaybePop;
  // Offers the stale failed messages for retrying (the unsent-messages prompt).
  static inline std::function<void()> staleFailedMessagesHandler;
  // A main menu is open (the home's main menu, the contacts menu, the chat
  // menu): set by each when it opens, cleared when its sheet completes.
  static inline bool mainMenuOpen = false;
};

// The root navigator of the application window, once the root view exists.
QPointer<kit::Navigator>& appNavigator();
// The root navigator's current page, the context of sheets and screens shown
// from outside any screen; none while there is none.
QWidget* appNavigatorContext();

}  // namespace app
