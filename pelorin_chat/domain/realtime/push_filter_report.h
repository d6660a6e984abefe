#pragma once
// PushFilterReport: while the show-all-pushes debug switch is on, counts the
// banners that the suppression rules held back and keeps the last one, in
// the preferences "push_filter_report_count" and "push_filter_report_last".

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/preference_store.h"

namespace app {

class PushFilterReport {
 public:
  struct Pending {
    int count = 0;
    std::optional<QString> last;
  };
  PushFilterReport(PreferenceStore& prefs, Clock& clock, std::function<bool()> showAll)
      : _prefs(prefs), _clock(clock), _showAll(std::move(showAll)) {}

  QCoro::Task<> record(QString chatId, std::optional<QString> messageId, QString reason, QString kind, QString source);
  Pending pending() const;
  QCoro::Task<> clear();

 private:
  PreferenceStore& _prefs;
  Clock& _clock;
  std::function<bool()> _showAll;
};

}  // namespace app
