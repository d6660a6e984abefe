/*
 * Chooses, lists and logs the audio outputs of a call through the WebRTC device interface, and
 * handles the start and release of call audio. Enumerated devices are filtered to outputs,
 * classified by id and label, and turned into CallAudioDevice values. The router remembers the
 * output last selected and reports it as current while it is still enumerated; otherwise it
 * derives one from the system default. Errors from the device interface are logged and turned into
 * a speaker fallback or an empty result. Change notifications last until the router is disposed or
 * destroyed.
 */
#include "services/calls/call_audio.h"

#include <QStringList>
#include <algorithm>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_sounds.h"

namespace app {

namespace {

const QString kPlatform = QStringLiteral("windows");

QString flagText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

void routeLog(const QString& text) { appLog(LogLabel::audioRoute, text); }

// The release on this platform: the call-kit request fails (there is none); nothing else is held.
void platformRelease(bool endCallKit, const std::optional<QString>& roomId) {
  appLog(LogLabel::webrtc, QStringLiteral("releaseCallAudio"),
         QStringLiteral("enter roomId=") + roomId.value_or(QStringLiteral("null")) + QStringLiteral(" endCallKit=") +
             flagText(endCallKit) + QStringLiteral(" platform=") + kPlatform);
  if (endCallKit) {
    printConsoleLine(QStringLiteral("[CallAudioHelper] _endCallKit: no call-kit service on this platform"));
  }
  appLog(LogLabel::webrtc, QStringLiteral("releaseCallAudio"), QStringLiteral("skip non-mobile platform"));
}

// The shown name is passed separately, so a caller can trim it; the kind is always derived from
// the label as enumerated.
CallAudioDevice deviceOf(const webrtc::MediaDeviceInfo& info, const QString& name) {
  return CallAudioDevice{info.deviceId, name, classifyOutput(info.deviceId, info.label)};
}

// Real outputs in enumeration order, once per id, named by their trimmed labels.
QList<CallAudioDevice> keptOutputs(const QList<webrtc::MediaDeviceInfo>& outputs) {
  QList<CallAudioDevice> kept;
  QStringList ids;
  for (const webrtc::MediaDeviceInfo& d : outputs) {
    const QString label = d.label.trimmed();
    // Pseudo entries stand for another device, and listing them would show the same output twice.
    // The first entry of a repeated id is the one kept.
    if (d.deviceId.isEmpty() || label.isEmpty() || isPseudoOutputId(d.deviceId) || ids.contains(d.deviceId)) continue;
    ids << d.deviceId;
    kept << deviceOf(d, label);
  }
  return kept;
}

}  // namespace

// Nothing is awaited; the co_return makes this a coroutine, so callers can await it like the
// release functions.
QCoro::Task<> prepareCallAudio(bool audioOnly, bool incomingViaCallKit) {
  const QString flags = QStringLiteral("audioOnly=") + flagText(audioOnly) + QStringLiteral(" incomingViaCallKit=") +
                        flagText(incomingViaCallKit) + QStringLiteral(" platform=") + kPlatform;
  appLog(LogLabel::webrtc, QStringLiteral("prepareCallAudio"), QStringLiteral("enter ") + flags);
  routeLog(QStringLiteral("prepareCallAudio start ") + flags);
  // The platform's audio session object needs no configuration here.
  appLog(LogLabel::webrtc, QStringLiteral("prepareCallAudio"), QStringLiteral("android configured"));
  co_return;
}

// The room id is taken by value because it is used after the suspension, when a caller's reference
// might be gone.
QCoro::Task<> releaseCallAudio(std::optional<QString> roomId) {
  // The end tone must finish before the audio is released. The shared pointer stays in the
  // coroutine's frame and keeps the signal alive during the wait; with no tone pending the release
  // follows at once.
  if (std::shared_ptr<DoneSignal> tone = pendingEndTonePlayback()) {
    DoneSignal::Awaiter ended{tone};
    co_await ended;
  }
  platformRelease(true, roomId);
}

// Neither waits for an end tone nor asks for the call-kit step, unlike releaseCallAudio.
QCoro::Task<> releaseOutgoingCallAudio() {
  platformRelease(false, std::nullopt);
  co_return;
}

// ---- devices ----

QString callAudioKindName(CallAudioKind kind) {
  switch (kind) {
    case CallAudioKind::earpiece:
      return QStringLiteral("earpiece");
    case CallAudioKind::speaker:
      return QStringLiteral("speaker");
    case CallAudioKind::bluetooth:
      return QStringLiteral("bluetooth");
    case CallAudioKind::wired:
      return QStringLiteral("wired");
  }
  // Reached only for a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a new kind that is not handled.
  return QStringLiteral("speaker");
}

QString CallAudioDevice::text() const {
  return QStringLiteral("CallAudioDevice(id:") + id + QStringLiteral(",name:") + name + QStringLiteral(",kind:CallAudioKind.") +
         callAudioKindName(kind) + QLatin1Char(')');
}

// The device's own name wins; the translated name of the kind serves devices without one, such as
// the fallback.
QString CallAudioDevice::label(const AppLocalizations& l10n) const {
  if (!name.isEmpty()) return name;
  switch (kind) {
    case CallAudioKind::earpiece:
      return l10n.callAudioOutputEarpiece();
    case CallAudioKind::speaker:
      return l10n.callAudioOutputSpeaker();
    case CallAudioKind::bluetooth:
      return l10n.callAudioOutputBluetooth();
    case CallAudioKind::wired:
      return l10n.callAudioOutputWired();
  }
  return name;
}

// Uses the untranslated kind name, so log lines read the same in every language.
QString CallAudioDevice::logLabel() const { return name.isEmpty() ? callAudioKindName(kind) : name; }

// The name is left empty so that label() shows the translated word for speaker.
CallAudioDevice CallAudioDevice::fallback() { return CallAudioDevice{QStringLiteral("speaker"), QString(), CallAudioKind::speaker}; }

// The order of the tests decides mixed cases. The id goes before the label, so an id starting with
// "builtin" is a speaker even if labelled "Headphones". Bluetooth goes before wired, so "Bluetooth
// Headset" is bluetooth although it also contains "headset". Anything unrecognised is a speaker,
// and earpiece is never returned.
CallAudioKind classifyOutput(const QString& id, const QString& label) {
  const QString lowerId = id.toLower();
  if (lowerId.startsWith(QLatin1String("builtin"))) return CallAudioKind::speaker;
  if (id.contains(QLatin1Char(':'))) return CallAudioKind::bluetooth;
  const QString l = label.toLower();
  if (l.contains(QLatin1String("bluetooth")) || l.contains(QLatin1String("airpods"))) return CallAudioKind::bluetooth;
  if (l.contains(QLatin1String("headphone")) || l.contains(QLatin1String("headset"))) return CallAudioKind::wired;
  // The Cyrillic word needs a UTF-16 literal, because Latin-1 cannot hold it.
  if (l.contains(QStringLiteral("наушник")) || l.contains(QLatin1String("usb"))) return CallAudioKind::wired;
  return CallAudioKind::speaker;
}

// Matches by prefix and without regard to case, so an id such as "Default-1" counts too.
bool isPseudoOutputId(const QString& id) {
  const QString l = id.toLower();
  return l.startsWith(QLatin1String("default")) || l.startsWith(QLatin1String("communications"));
}

// ---- router ----

CallAudioRouter::CallAudioRouter(webrtc::MediaDevices& devices) : _devices(devices) {}

CallAudioRouter::~CallAudioRouter() { dispose(); }

// Enumeration also returns inputs such as microphones, so the list is narrowed by kind. Pseudo
// outputs stay in, because _pickCurrent needs them; an exception passes on to the caller.
QCoro::Task<QList<webrtc::MediaDeviceInfo>> CallAudioRouter::_outputs() {
  QCoro::Task<QList<webrtc::MediaDeviceInfo>> listing = _devices.enumerateDevices();
  const QList<webrtc::MediaDeviceInfo> all = co_await std::move(listing);
  QList<webrtc::MediaDeviceInfo> outputs;
  for (const webrtc::MediaDeviceInfo& d : all) {
    if (d.kind == QLatin1String("audiooutput")) outputs << d;
  }
  co_return outputs;
}

// No route is chosen at the start of a call; the empty result says so, and the remembered
// selection is untouched.
QCoro::Task<std::optional<CallAudioDevice>> CallAudioRouter::applyInitialRoute() { co_return std::nullopt; }

// A change of devices does not reroute either. A vanished selection is noticed later, when
// currentOutput is asked.
QCoro::Task<std::optional<CallAudioDevice>> CallAudioRouter::onDevicesChanged(std::optional<CallAudioDevice>) {
  co_return std::nullopt;
}

// The current output among the enumerated ones (steps 3 to 6); none when no device qualifies.
std::optional<CallAudioDevice> CallAudioRouter::_pickCurrent(const QList<webrtc::MediaDeviceInfo>& outputs) {
  if (_selected) {
    const QString id = _selected->id;
    if (std::any_of(outputs.begin(), outputs.end(), [&id](const webrtc::MediaDeviceInfo& d) { return d.deviceId == id; })) {
      return _selected;
    }
    // Forgotten for good once it is missing: if the device comes back, it has to be selected
    // again.
    _selected.reset();
  }
  // The pseudo entry tells which output the system uses, but only through its label.
  const auto systemDefault = std::find_if(outputs.begin(), outputs.end(), [](const webrtc::MediaDeviceInfo& d) {
    return !d.deviceId.isEmpty() && isPseudoOutputId(d.deviceId);
  });
  const QString defaultLabel = systemDefault != outputs.end() ? systemDefault->label.trimmed() : QString();
  auto chosen = outputs.end();
  // Looks for the real device behind the pseudo entry. If "default" is labelled "Desk Speakers"
  // and so is the device "abc", then "abc" is chosen, an id that listOutputs can also contain.
  if (!defaultLabel.isEmpty()) {
    chosen = std::find_if(outputs.begin(), outputs.end(), [&defaultLabel](const webrtc::MediaDeviceInfo& d) {
      return !d.deviceId.isEmpty() && !isPseudoOutputId(d.deviceId) &&
             d.label.trimmed().compare(defaultLabel, Qt::CaseInsensitive) == 0;
    });
  }
  // Without a real match the pseudo entry itself is used, and without a pseudo entry the first
  // output that has an id.
  if (chosen == outputs.end()) chosen = systemDefault;
  if (chosen == outputs.end()) {
    chosen = std::find_if(outputs.begin(), outputs.end(), [](const webrtc::MediaDeviceInfo& d) { return !d.deviceId.isEmpty(); });
  }
  if (chosen == outputs.end()) return std::nullopt;
  const CallAudioDevice device = deviceOf(*chosen, chosen->label);
  routeLog(QStringLiteral("desktop current output: ") + device.name + QLatin1Char('#') + device.id + QStringLiteral(" (") +
           callAudioKindName(device.kind) + QLatin1Char(')'));
  return device;
}

// Always yields a device: a failed enumeration and an empty choice both end in the speaker
// fallback.
QCoro::Task<CallAudioDevice> CallAudioRouter::currentOutput() {
  std::optional<CallAudioDevice> current;
  try {
    QCoro::Task<QList<webrtc::MediaDeviceInfo>> listing = _outputs();
    const QList<webrtc::MediaDeviceInfo> outputs = co_await std::move(listing);
    // The raw list is logged before the choice, so a log shows what the choice was based on.
    QStringList raw;
    for (const webrtc::MediaDeviceInfo& d : outputs) {
      raw << QStringLiteral("{id:") + d.deviceId + QStringLiteral(",label:") + d.label + QLatin1Char('}');
    }
    routeLog(QStringLiteral("desktop audiooutput raw (%1): ").arg(outputs.size()) + raw.join(QStringLiteral(" | ")));
    current = _pickCurrent(outputs);
  } catch (...) {
    routeLog(QStringLiteral("currentOutput ERROR: ") + describeException(std::current_exception()) + QLatin1Char('\n') +
             currentStackTrace());
  }
  co_return current.value_or(CallAudioDevice::fallback());
}

// The list is never empty. An error gives the fallback alone, and if filtering leaves nothing, for
// example when there are only pseudo outputs, the current output is listed in their place.
QCoro::Task<QList<CallAudioDevice>> CallAudioRouter::listOutputs() {
  QList<CallAudioDevice> kept;
  bool failed = false;
  try {
    QCoro::Task<QList<webrtc::MediaDeviceInfo>> listing = _outputs();
    const QList<webrtc::MediaDeviceInfo> outputs = co_await std::move(listing);
    kept = keptOutputs(outputs);
  } catch (...) {
    failed = true;
    routeLog(QStringLiteral("listOutputs ERROR: ") + describeException(std::current_exception()) + QLatin1Char('\n') +
             currentStackTrace());
  }
  // Handled after the try block, and by filling the list, so the branch below does not enumerate a
  // second time after a failure.
  if (failed) kept = {CallAudioDevice::fallback()};
  if (kept.isEmpty()) {
    // This await could not stand in a handler, where the language forbids co_await.
    QCoro::Task<CallAudioDevice> current = currentOutput();
    const CallAudioDevice device = co_await std::move(current);
    kept << device;
  }
  co_return kept;
}

QCoro::Task<std::optional<CallAudioDevice>> CallAudioRouter::select(CallAudioDevice device) {
  routeLog(QStringLiteral("select ") + device.text());
  try {
    QCoro::Task<bool> routing = _devices.selectAudioOutput(device.id);
    const bool routed = co_await std::move(routing);
    // A refusal is turned into an exception, so it shares the logging and the empty result with
    // errors thrown by the device interface.
    if (!routed) throw std::runtime_error("no audio output of id " + device.id.toStdString());
    // Remembered only after the routing succeeded; a failed attempt leaves the earlier selection
    // in force.
    _selected = device;
    routeLog(QStringLiteral("windows selectAudioOutput OK: ") + device.name + QLatin1Char('#') + device.id);
    co_return device;
  } catch (...) {
    routeLog(QStringLiteral("select ERROR: ") + describeException(std::current_exception()) + QLatin1Char('\n') +
             currentStackTrace());
  }
  co_return std::nullopt;
}

void CallAudioRouter::listenForChanges(std::function<void()> onChange) {
  // This object is the context of the connections and determines how long they last. It is created
  // on demand, so listening works again after dispose. A second call adds a further callback and
  // does not replace the first.
  if (!_changes) _changes = std::make_unique<QObject>();
  QObject::connect(&_devices, &webrtc::MediaDevices::devicechange, _changes.get(), std::move(onChange));
}

// Destroying the context object makes Qt drop its connections, so no callback runs afterwards. A
// repeated call, such as the one from the destructor, finds nothing to do.
void CallAudioRouter::dispose() { _changes.reset(); }

// Start and stop do nothing here, so callers need no platform check around them.
void CallForegroundService::start(const QString&, const QString&, const QString&, bool) {}

void CallForegroundService::stop() {}

}  // namespace app
