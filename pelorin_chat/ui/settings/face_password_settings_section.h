#pragma once
// The face-password rows of the security settings: "Set a password" while the
// account has none, "Change password" once it has one, nothing while the
// account's password state is unknown. They follow the state as it changes.

#include <QWidget>

#include "models/name_and_value_meta_lookup.h"

namespace app::settings {

class FacePasswordSettingsSection : public QWidget {
  Q_OBJECT
 public:
  explicit FacePasswordSettingsSection(QWidget* parent = nullptr);
  AccountPasswordState shownState() const { return _shown; }

 private:
  void rebuild();
  AccountPasswordState currentState() const;
  AccountPasswordState _shown = AccountPasswordState::unavailable;
};

}  // namespace app::settings
