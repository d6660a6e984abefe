#pragma once
// What stands between a call and the machine's audio: the call audio session
// (prepare before a call sounds, release after it; the release waits for a
// playing end tone), the output router over the engine's "audiooutput"
// devices, and the ongoing-call service hook. This desktop platform has no
// call-kit, audio-session or foreground service: those steps only log. The
// router never fails its caller: errors are logged and a safe device comes back.

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "services/webrtc/webrtc_engine.h"

namespace app {

class AppLocalizations;

QCoro::Task<> prepareCallAudio(bool audioOnly, bool incomingViaCallKit = false);
// Waits for a playing end tone, then releases (the call-kit step on).
QCoro::Task<> releaseCallAudio(std::optional<QString> roomId = std::nullopt);
// Releases at once, without the call-kit step and without waiting for an end tone.
QCoro::Task<> releaseOutgoingCallAudio();

enum class CallAudioKind { earpiece, speaker, bluetooth, wired };
QString callAudioKindName(CallAudioKind kind);  // "earpiece", ...

struct CallAudioDevice {
  QString id;
  QString name;
  CallAudioKind kind = CallAudioKind::speaker;

  // Equal by id only.
  bool operator==(const CallAudioDevice& other) const { return id == other.id; }
  // "CallAudioDevice(id:…,name:…,kind:CallAudioKind.speaker)"
  QString text() const;
  // The name, or the localized kind when it is empty.
  QString label(const AppLocalizations& l10n) const;
  // The name, or the kind's name when it is empty (log lines).
  QString logLabel() const;

  // Id "speaker", no name, kind speaker.
  static CallAudioDevice fallback();
};

// The kind of an engine output by its id and label.
CallAudioKind classifyOutput(const QString& id, const QString& label);
// "default…" or "communications…", any case.
bool isPseudoOutputId(const QString& id);

// The outputs of one audio-only call, over the engine's media devices.
class CallAudioRouter {
 public:
  explicit CallAudioRouter(webrtc::MediaDevices& devices);
  ~CallAudioRouter();

  // No route to apply here: none.
  QCoro::Task<std::optional<CallAudioDevice>> applyInitialRoute();
  QCoro::Task<CallAudioDevice> currentOutput();
  // Never empty.
  QCoro::Task<QList<CallAudioDevice>> listOutputs();
  // The device, or none when the engine could not route to it.
  QCoro::Task<std::optional<CallAudioDevice>> select(CallAudioDevice device);
  // Nothing changes by itself here: none.
  QCoro::Task<std::optional<CallAudioDevice>> onDevicesChanged(std::optional<CallAudioDevice> current);
  // Calls back on each change of the machine's devices until dispose.
  void listenForChanges(std::function<void()> onChange);
  void dispose();

  const std::optional<CallAudioDevice>& selected() const { return _selected; }

 private:
  QCoro::Task<QList<webrtc::MediaDeviceInfo>> _outputs();
  std::optional<CallAudioDevice> _pickCurrent(const QList<webrtc::MediaDeviceInfo>& outputs);

  webrtc::MediaDevices& _devices;
  std::unique_ptr<QObject> _changes;
  std::optional<CallAudioDevice> _selected;
};

// The hook for a system service that shows the ongoing call; none on this platform.
struct CallForegroundService {
  static void start(const QString& channelName, const QString& title, const QString& body, bool video);
  static void stop();
};

}  // namespace app
