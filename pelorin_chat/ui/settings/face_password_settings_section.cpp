#include "ui/settings/face_password_settings_section.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/settings/settings_section.h"
#include "ui/settings/settings_services.h"
#include "ui/sign_in/face_password_ui.h"

namespace app::settings {

namespace {

kit::AccountPasswordState kitState(AccountPasswordState state) {
  switch (state) {
    case AccountPasswordState::unavailable: return kit::AccountPasswordState::unavailable;
    case AccountPasswordState::notSet: return kit::AccountPasswordState::notSet;
    case AccountPasswordState::assigned: return kit::AccountPasswordState::assigned;
  }
  return kit::AccountPasswordState::unavailable;
}

}  // namespace

FacePasswordSettingsSection::FacePasswordSettingsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FacePasswordSettingsSection"));
  const SettingsServices& s = SettingsServices::installed();
  if (s.onStateChanged) {
    s.onStateChanged(this, [this] {
      if (currentState() != _shown) rebuild();
    });
  }
  rebuild();
}

AccountPasswordState FacePasswordSettingsSection::currentState() const {
  const SettingsServices& s = SettingsServices::installed();
  return s.state ? s.state().data().accountPasswordState : AccountPasswordState::unavailable;
}

void FacePasswordSettingsSection::rebuild() {
  _shown = currentState();
  const AppLocalizations texts = textsFor(this);
  QVBoxLayout* column = replaceSectionRows(this);
  QPointer<QWidget> self(this);
  auto onSet = [self] {
    if (self) fireAndForget([](QPointer<QWidget> at) -> QCoro::Task<> {
      auto setup = runFacePasswordSetup(at, SettingsServices::installed().facePassword);
      co_await std::move(setup);
    }(self), QStringLiteral("Settings/face password set"));
  };
  auto onChange = [self] {
    if (self) fireAndForget([](QPointer<QWidget> at) -> QCoro::Task<> {
      auto change = runFacePasswordChange(at, SettingsServices::installed().facePassword);
      co_await std::move(change);
    }(self), QStringLiteral("Settings/face password change"));
  };
  kit::FacePasswordTexts rowTexts{texts.facePasswordSectionTitle(), texts.facePasswordSetAction(),
                                  texts.facePasswordChangeAction()};
  column->addWidget(kit::facePasswordSettingsRows(kitState(_shown), onSet, onChange, rowTexts));
  setVisible(_shown != AccountPasswordState::unavailable);
  updateGeometry();
}

}  // namespace app::settings
