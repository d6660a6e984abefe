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
  // The two name resolvers of the screen's summary lines (the reply, forward
  // and pinned banners): local names, then a user-info answer read once
  // (not watched), then the id's tail for mentions.
  UserNameResolvers namesFor(const AppData& data, bool secretMode, const QWidget* themed) const;
  int answers() const { return _lookups->arrived(); }

 private:
  std::shared_ptr<UserPillLookups> _lookups;
};

}  // namespace app
