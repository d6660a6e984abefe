#pragma once
// Starting, priming and ending a video player: the routines the full-screen
// viewer, the gallery's video page and the chat's video thumbnails share.

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"
#include "media_player.h"

namespace app {

class Clock;

// The outcome of starting a video. The receiver owns a ready result's
// controller: it uses it and retires it later, or retires it at once.
struct VideoInitResult {
  bool unsupported = true;
  std::shared_ptr<MediaPlayer> controller;
  std::exception_ptr error;

  static VideoInitResult ready(std::shared_ptr<MediaPlayer> controller);
  static VideoInitResult unsupportedBecause(std::exception_ptr error);

  // The error as text ("unsupported" when there is none).
  QString errorText() const;
};

// An error as the viewers show it: a TextError's text form, else its description.
QString videoErrorText(std::exception_ptr error);

// A player that finished initialising but cannot play.
class VideoStateError : public TextError {
 public:
  using TextError::TextError;
};

// How long initialisation may take before the video counts as unsupported.
inline constexpr std::chrono::milliseconds kVideoInitLimit{15'000};

// Creates (through MediaPlayers) and initialises a player for the local file.
// Never throws: a failure, an error description, a player that does not
// become initialised or a time-out disposes the player and gives an
// unsupported result.
QCoro::Task<VideoInitResult> initVideoController(QString path, Clock& clock);

// Plays the video muted until its position moves (at most about a second),
// then pauses it at the start with the volume it had.
QCoro::Task<> renderFirstFrame(std::shared_ptr<MediaPlayer> controller, Clock& clock);

// Silences, pauses and disposes the player in the background, ignoring
// errors; returns at once and does nothing for a null player.
void retireVideoController(std::shared_ptr<MediaPlayer> controller);

}  // namespace app
