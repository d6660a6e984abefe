/*
 * Holds a player's current value and tells listeners when it changes. setValue stores the new
 * value first and then notifies, so a listener reads the new state; plain callbacks run before the
 * changed signal. MediaPlayers::create picks the implementation.
 */
#include "media_player.h"

#include "qt_media_player.h"

namespace app {

MediaPlayer::MediaPlayer(QString path, QObject* parent) : QObject(parent), _path(std::move(path)) {}

MediaPlayer::~MediaPlayer() = default;

MediaPlayer::ListenerId MediaPlayer::addListener(std::function<void()> listener) {
  const ListenerId id = _nextListener++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void MediaPlayer::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void MediaPlayer::setValue(const MediaPlayerValue& value) {
  // Equal values end here, so repeating a state notifies nobody.
  if (value == _value) return;
  _value = value;
  notifyChanged();
}

void MediaPlayer::notifyChanged() {
  // A listener may remove itself (or others) while the list is walked.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) {
    // The copy may hold entries already removed: if listener 0 removes listener 1, the live list
    // no longer has 1 and it is skipped. One added during the walk first runs at the next
    // notification.
    const bool stillThere =
        std::any_of(_listeners.begin(), _listeners.end(), [id = id](const auto& entry) { return entry.first == id; });
    if (stillThere) listener();
  }
  emit changed();
}

bool operator==(const MediaPlayerValue& a, const MediaPlayerValue& b) {
  return a.initialized == b.initialized && a.errorDescription == b.errorDescription && a.playing == b.playing &&
         a.completed == b.completed && a.position == b.position && a.duration == b.duration &&
         a.volume == b.volume && a.speed == b.speed && a.looping == b.looping && a.naturalSize == b.naturalSize;
}

std::shared_ptr<MediaPlayer> MediaPlayers::create(const QString& path) {
  // A factory, when set, replaces the Qt player entirely.
  if (factory) return factory(path);
  return std::make_shared<QtMediaPlayer>(path);
}

}  // namespace app
