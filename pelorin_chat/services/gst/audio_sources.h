#pragma once
// The audio input every recording pipeline starts with: the platform's
// microphone source (pulsesrc here, wasapisrc on Windows), or a test source
// that tests switch to for the whole process: a sine of a known level, a
// source that fails as the pipeline starts, or a sine that goes silent after
// a while. Every source is a bin with one "src" pad of raw audio. Also the
// platform's audio output element that call audio plays on.

#include <QString>
#include <chrono>
#include <optional>

typedef struct _GstElement GstElement;

namespace app::gst {

struct AudioTestSource {
  enum class Kind { sine, failsToStart, silentAfter };
  Kind kind = Kind::sine;
  // The sine's peak level in dBFS.
  double levelDb = -6.0;
  double frequency = 440.0;
  // For silentAfter: the stream time after which every sample is zero.
  std::chrono::milliseconds silentAfter{1000};
};

// Switches every later microphone source to the test source (none: back to the platform's).
void setAudioTestSource(std::optional<AudioTestSource> source);
std::optional<AudioTestSource> audioTestSource();

// A new source bin (a floating reference), or null with the reason in `error`.
GstElement* makeMicrophoneSource(QString* error);

// The platform's microphone element (defined per platform).
GstElement* makePlatformMicrophoneElement(QString* error);

// The platform's audio output element on a device (empty: the system's
// default), and setting the device of a stopped one (defined per platform).
GstElement* makePlatformSpeakerElement(const QString& deviceId, QString* error);
void setPlatformSpeakerDevice(GstElement* speaker, const QString& deviceId);

}  // namespace app::gst
