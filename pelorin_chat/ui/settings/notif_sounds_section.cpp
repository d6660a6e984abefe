/*
 * Shows the sound in force at the end of a call and opens the tone picker on a tap. Row and picker
 * list share only the service: its changed signal redraws the row, so the picker needs no link
 * back to it.
 */
#include "ui/settings/notif_sounds_section.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_end_sound_service.h"
#include "ui/settings/settings_section.h"
#include "ui/video_chat/call_end_sound_list.h"

namespace app::settings {

CallEndSoundRow::CallEndSoundRow(CallEndSoundService& service, QWidget* parent) : QWidget(parent), _service(service) {
  // With this as the context object, Qt drops the connection when the row is destroyed.
  connect(&service, &CallEndSoundService::changed, this, [this] { rebuild(); });
  rebuild();
}

void CallEndSoundRow::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  kit::SettingsListRow::Options o;
  o.title = l10n.callEndSoundTitle();
  o.icon = kit::Icon::callEnd;
  o.trailingText = callEndSoundLabel(l10n, _service.currentKey());
  o.showChevron = true;
  QPointer<CallEndSoundRow> self(this);
  o.onTap = [self] {
    if (self) self->openPicker();
  };
  QVBoxLayout* column = replaceSectionRows(this);
  _row = new kit::SettingsListRow(o);
  _row->setObjectName(QStringLiteral("NotifSoundsRow_callEnd"));
  column->addWidget(_row);
}

void CallEndSoundRow::openPicker() {
  // The screen builder holds the service through a guarded pointer, because the lambda may run
  // later; with the service gone it yields an empty widget.
  QPointer<CallEndSoundService> service(&_service);
  kit::openAppScreen(this, [service](QWidget* parent) -> QWidget* {
    if (!service) return new QWidget(parent);
    const AppLocalizations l10n = textsFor(parent);
    return new SoundPickerScreen(l10n.callEndSoundTitle(), new CallEndSoundList(l10n, *service), parent);
  });
}

QList<QWidget*> notifSoundsSectionItems() { return {new CallEndSoundRow(CallEndSoundService::instance())}; }

}  // namespace app::settings
