/*
 * Turns the service's sounds into picker options, with a silent entry first, and passes them with
 * the service's current key to the base list. A choice made there comes back as a key, which the
 * callback hands to the service's asynchronous set.
 */
#include "ui/video_chat/call_end_sound_list.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "services/calls/call_end_sound_service.h"

namespace app {

QString callEndSoundLabel(const AppLocalizations& l10n, const QString& key) {
  if (key == QLatin1String("end_01")) return l10n.callEndSoundCurtain();
  if (key == QLatin1String("end_02")) return l10n.callEndSoundDroplet();
  if (key == QLatin1String("end_03")) return l10n.callEndSoundSunset();
  if (key == QLatin1String("end_04")) return l10n.callEndSoundTrill();
  if (key == QLatin1String("end_05")) return l10n.callEndSoundComet();
  // An unknown key ends here, so a sound the service lists without a line above would carry the
  // silent entry's label.
  return l10n.callEndSoundNone();
}

QList<SoundPickerOption> callEndSoundOptions(const AppLocalizations& l10n) {
  QList<SoundPickerOption> options{
      {QStringLiteral("none"), callEndSoundLabel(l10n, QStringLiteral("none")), std::nullopt, kit::Icon::volumeOff}};
  for (const CallEndSound& sound : CallEndSoundService::sounds()) {
    options << SoundPickerOption{sound.key, callEndSoundLabel(l10n, sound.key), sound.asset, kit::Icon::musicNote};
  }
  return options;
}

CallEndSoundList::CallEndSoundList(const AppLocalizations& l10n, CallEndSoundService& service, QWidget* parent)
    : SoundPickerList(callEndSoundOptions(l10n), service.currentKey(),
                      [guard = QPointer<CallEndSoundService>(&service)](QString key) {
                        // The service may be gone by the time a choice arrives; the guard is then
                        // null and the choice is dropped.
                        if (guard) fireAndForget(guard->set(std::move(key)), QStringLiteral("CallEndSound/set"));
                      },
                      parent) {}

}  // namespace app
