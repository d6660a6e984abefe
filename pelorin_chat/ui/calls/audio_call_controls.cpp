/*
 * Turns a snapshot of inputs into a column of settings rows, and a list of outputs into a sheet of
 * rows. The list is not patched in place: setInputs() stores the new snapshot and build() replaces
 * the whole body, so the rows carry the callbacks of the latest snapshot. The sheet works apart
 * from the list: showCallAudioOutputSheet() opens a route around callAudioOutputSheetBody(), a
 * tapped row closes that route with its index, and the waiting coroutine maps the index back to an
 * output.
 */
#include "ui/calls/audio_call_controls.h"

#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::calls {

QString audioOutputLabel(const AudioOutput& o, const AppLocalizations& l10n) {
  if (!o.name.isEmpty()) return o.name;
  switch (o.kind) {
    case AudioOutputKind::earpiece: return l10n.callAudioOutputEarpiece();
    case AudioOutputKind::speaker: return l10n.callAudioOutputSpeaker();
    case AudioOutputKind::bluetooth: return l10n.callAudioOutputBluetooth();
    case AudioOutputKind::wired: return l10n.callAudioOutputWired();
  }
  // Reached only for a value outside the four enumerators; it falls back to the speaker, as
  // audioOutputIcon() does.
  return l10n.callAudioOutputSpeaker();
}

kit::Icon audioOutputIcon(AudioOutputKind kind) {
  switch (kind) {
    case AudioOutputKind::earpiece: return kit::Icon::phoneInTalk;
    case AudioOutputKind::speaker: return kit::Icon::volumeUp;
    case AudioOutputKind::bluetooth: return kit::Icon::bluetoothAudio;
    case AudioOutputKind::wired: return kit::Icon::headphones;
  }
  return kit::Icon::volumeUp;
}

// ---- the controls list ----

AudioCallControlsList::AudioCallControlsList(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  kit::ThemeData::install(this, kit::ThemeData::dark());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
}

void AudioCallControlsList::setInputs(Inputs inputs) {
  _in = std::move(inputs);
  build();
}

// A pending change withholds the picker, so this row can't start a second change on top of it: two
// outputs with one pending give false, and so does a single output.
bool AudioCallControlsList::outputPickable() const { return _in.outputs.size() > 1 && !_in.pending; }

void AudioCallControlsList::build() {
  // Deleting the body takes its rows and connections with it; on the first call it is null and
  // nothing happens. Pointers from minimiseRow(), outputRow() and microphoneSwitch() are therefore
  // good only until the next setInputs().
  delete _body;
  const AppLocalizations l10n = textsFor(this);
  _body = new QWidget(this);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  kit::SettingsListRow::Options minimise;
  minimise.title = l10n.callMinimize();
  minimise.icon = kit::Icon::closeFullscreen;
  minimise.onTap = _in.minimise;
  _minimise = new kit::SettingsListRow(minimise);
  column->addWidget(kit::listSection({_minimise}));
  column->addSpacing(16);

  auto* micSwitch = new kit::SettingsSwitch(_in.microphoneOn);
  _micSwitch = micSwitch;
  // The switch got its state in the constructor, before this connection, so building doesn't call
  // toggleMicrophone. An empty handler is left unconnected, because calling an empty std::function
  // throws.
  if (_in.toggleMicrophone) QObject::connect(micSwitch, &QAbstractButton::toggled, _body, _in.toggleMicrophone);
  kit::SettingsListRow::Options mic;
  mic.title = l10n.microphone();
  mic.icon = kit::Icon::mic;
  mic.trailing = micSwitch;

  // A pending output is shown as if already chosen: on a move from speaker to headset the row
  // names the headset at once. With neither set, it falls back to the speaker's icon and label.
  const std::optional<AudioOutput> shown = _in.pending ? _in.pending : _in.current;
  kit::SettingsListRow::Options output;
  output.title = l10n.callAudioOutput();
  output.icon = shown ? audioOutputIcon(shown->kind) : kit::Icon::volumeUp;
  output.trailingText = shown ? audioOutputLabel(*shown, l10n) : l10n.callAudioOutputSpeaker();
  output.showChevron = _in.outputs.size() > 1;
  if (outputPickable()) output.onTap = _in.pickOutput;

  kit::SettingsListRow::Options invite;
  invite.title = l10n.callInviteAction();
  invite.icon = kit::Icon::personAdd;
  invite.showChevron = true;
  invite.onTap = _in.invite;

  kit::SettingsListRow::Options share;
  share.title = l10n.share();
  share.icon = kit::Icon::share;
  share.showChevron = true;
  share.onTap = _in.shareLink;

  _output = new kit::SettingsListRow(output);
  column->addWidget(kit::listSection({new kit::SettingsListRow(mic), new kit::SettingsDivider(true), _output,
                                      new kit::SettingsDivider(true), new kit::SettingsListRow(invite),
                                      new kit::SettingsDivider(true), new kit::SettingsListRow(share)}));
  layout()->addWidget(_body);
}

// ---- the output sheet ----

QWidget* callAudioOutputSheetBody(const QList<AudioOutput>& outputs, const std::optional<AudioOutput>& current,
                                  QWidget* context) {
  const AppLocalizations l10n = textsFor(context);
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < outputs.size(); ++i) {
    kit::SettingsListRow::Options o;
    o.icon = audioOutputIcon(outputs[i].kind);
    o.title = audioOutputLabel(outputs[i], l10n);
    o.trailingIcon = current && current->id == outputs[i].id ? kit::Icon::check : kit::Icon::none;
    // The row closes the sheet's route with its index.
    auto at = std::make_shared<QPointer<QWidget>>();
    // The handler is needed before its row exists, so it holds a shared slot that is filled once
    // the row is made. The slot is a QPointer: it doesn't own the row, and it reads null once the
    // row is gone.
    o.onTap = [at, i] {
      if (*at) kit::closeRoute(*at, i);
    };
    auto* row = new kit::SettingsListRow(o);
    *at = row;
    row->setCursor(Qt::PointingHandCursor);
    column->addWidget(row);
  }
  return new kit::AppBottomSheetBody(rows, QMargins(0, 8, 0, 8));
}

QCoro::Task<std::optional<AudioOutput>> showCallAudioOutputSheet(QWidget* context, QList<AudioOutput> outputs,
                                                                 std::optional<AudioOutput> current) {
  kit::AppSheetOptions options;
  options.isScrollControlled = false;
  kit::WidgetBuilder builder = [outputs, current](QWidget* parent) -> QWidget* {
    return callAudioOutputSheetBody(outputs, current, parent);
  };
  auto showing = kit::showAppBottomSheet<int>(context, builder, options);
  const std::optional<int> chosen = co_await showing;
  // No value means the sheet closed without a choice. The range check keeps other results from
  // indexing outside the list: with three outputs only 0, 1 and 2 pass.
  if (!chosen || *chosen < 0 || *chosen >= outputs.size()) co_return std::nullopt;
  co_return outputs[*chosen];
}

}  // namespace app::calls
