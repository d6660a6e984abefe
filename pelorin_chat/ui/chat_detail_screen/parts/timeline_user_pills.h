#pragma once
// The user pills of the chat screen's bubbles: the look-ups over the
// controller's user info (an answer a bubble waits for builds the list
// again) and the state the pills of one build read.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/user_pills/user_pill_lookups.h"
#include "ui/user_pills/user_pills.h"

namespace app {

class AppController;

class TimelineUserPills {
 public:
  TimelineUserPills(QPointer<AppController> app, std::function<void()> rebuild);
  // The pills' state for a build of the chat's list; a tap opens the user's
  // sheet through `openUserSheet`. In a secret-mode chat only local names.
  std::shared_ptr<UserPillState> stateFor(const AppData& data, bool secretMode, const QWidget* themed,
                                                std::function<void(const QString& userId)> openUserSheet) const;
  int answers() const { return _lookups->arrived(); }

 private:
  std::shared_ptr<UserPillLookups> _lookups;
};

}  // namespace app
