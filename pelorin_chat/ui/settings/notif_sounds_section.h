#pragma once
// The notification-sounds section: one row, the sound played when a call
// ends, showing the current choice; it opens the picker of call-end tones.

#include <QList>
#include <QWidget>

namespace kit {
class SettingsListRow;
}

namespace app {
class CallEndSoundService;
}

namespace app::settings {

class CallEndSoundRow : public QWidget {
  Q_OBJECT
 public:
  explicit CallEndSoundRow(CallEndSoundService& service, QWidget* parent = nullptr);
  kit::SettingsListRow* row() const { return _row; }
  // The tap: the picker screen with the call-end list.
  void openPicker();

 private:
  void rebuild();
  CallEndSoundService& _service;
  kit::SettingsListRow* _row = nullptr;
};

QList<QWidget*> notifSoundsSectionItems();

}  // namespace app::settings
