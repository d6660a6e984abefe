/*
 * Extracts the sound assets to real files, loads each into a player and starts them on request.
 * Preloading runs one sound after another; each file is written on a worker thread, while the
 * player is created after the await. Every await may outlast the object or see it disposed, so the
 * coroutines hold a QPointer, copies of what they need and shared ownership of the player.
 * Failures are printed and leave an empty player pointer, which the play calls skip.
 */
#include "ui/face_verification/liveness/shutter_sound.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_ui_kit/files/app_folders.h"
#include "services/media/player/media_player.h"

namespace app {

ShutterSound::ShutterSound(Assets assets, std::function<QString()> folder, std::function<void(const QString&)> print,
                           QObject* parent)
    : QObject(parent), _assets(std::move(assets)), _folder(std::move(folder)), _print(std::move(print)) {
  if (!_folder) _folder = [] { return kit::appTempDir(); };
  if (!_print) _print = [](const QString& line) { qDebug().noquote() << line; };
}

ShutterSound::~ShutterSound() = default;

// The XOR comes before the multiplication, which is the 1a order, and the product wraps modulo
// 2^32. Empty input gives the start value 0x811C9DC5.
quint32 ShutterSound::fnv1a(const QByteArray& bytes) {
  quint32 hash = 0x811C9DC5u;
  for (const char byte : bytes) {
    // Plain char may be signed: without the cast a byte such as 0xE9 would be extended to
    // 0xFFFFFFE9 and change the upper bits of the hash too.
    hash ^= quint8(byte);
    hash *= 0x01000193u;
  }
  return hash;
}

// The folders and the last suffix of the asset path are dropped: ":/assets/sounds/shutter.wav"
// with no bytes would give "shutter_0_811c9dc5.wav".
QString ShutterSound::extractedName(const QString& assetPath, const QByteArray& bytes) {
  return QStringLiteral("%1_%2_%3.wav")
      .arg(QFileInfo(assetPath).completeBaseName())
      .arg(bytes.size())
      .arg(QString::number(fnv1a(bytes), 16));
}

QString ShutterSound::extractAsset(const QString& assetPath, const QString& folder) {
  QFile asset(assetPath);
  if (!asset.open(QIODevice::ReadOnly)) throw TextError(QStringLiteral("cannot read %1: %2").arg(assetPath, asset.errorString()));
  const QByteArray bytes = asset.readAll();
  const QString path = QDir(folder).filePath(extractedName(assetPath, bytes));
  // The name depends on the content, so a file already there is reused without another write.
  if (QFileInfo::exists(path)) return path;
  // QSaveFile writes to a temporary file and renames it on commit. An interrupted write therefore
  // leaves no partial file under the final name, which the check above would take as ready on the
  // next run.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw TextError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  return path;
}

namespace {

// One of the two is filled: the path on success, the error text on failure.
struct Extracted {
  QString path;
  QString error;
};

Extracted extractOffThread(const QString& assetPath, const QString& folder) {
  try {
    return Extracted{ShutterSound::extractAsset(assetPath, folder), {}};
  } catch (...) {
    return Extracted{{}, describeException(std::current_exception())};
  }
}

}  // namespace

QCoro::Task<> ShutterSound::preload() {
  QPointer self(this);
  if (_disposed) co_return;
  // A pointer that is already set is kept, so a repeated call retries only the sounds that failed
  // before.
  if (!_shutter) {
    std::shared_ptr<MediaPlayer> player = co_await preloadOne(_assets.shutter);
    if (!self) co_return;
    _shutter = std::move(player);
  }
  // Disposal may have happened during the previous await, so it is tested again before each
  // further load.
  if (!_stepPassed && !_disposed) {
    std::shared_ptr<MediaPlayer> player = co_await preloadOne(_assets.stepPassed);
    if (!self) co_return;
    _stepPassed = std::move(player);
  }
  if (!_stepFailed && !_disposed) {
    std::shared_ptr<MediaPlayer> player = co_await preloadOne(_assets.stepFailed);
    if (!self) co_return;
    _stepFailed = std::move(player);
  }
}

QCoro::Task<std::shared_ptr<MediaPlayer>> ShutterSound::preloadOne(QString assetPath) {
  QPointer self(this);
  // Copied because the catch block may run after this object is gone, when _print can no longer be
  // reached.
  const std::function<void(const QString&)> print = _print;
  std::shared_ptr<MediaPlayer> player;
  try {
    // Reading and writing the file is disk work: off the UI thread (the
    // failure comes back as text: a future carries only QExceptions).
    QFuture<Extracted> extracting = QtConcurrent::run(&extractOffThread, assetPath, _folder());
    const Extracted extracted = co_await extracting;
    if (!self) co_return std::shared_ptr<MediaPlayer>();
    if (!extracted.error.isEmpty()) throw TextError(extracted.error);
    const QString& path = extracted.path;
    player = MediaPlayers::create(path);
    QCoro::Task<> initializing = player->initialize();
    co_await initializing;
    // A player can report its failure in its value without throwing; it is turned into an
    // exception to share the one error path below.
    if (player->value().errorDescription) throw TextError(*player->value().errorDescription);
    const QString duration = player->value().initialized
                                 ? QString::number(player->value().duration.count())
                                 : QStringLiteral("null");
    print(QStringLiteral("[ShutterSound] preload ") + QFileInfo(path).fileName() + QStringLiteral(": ") + duration +
          QStringLiteral(" мс"));
  } catch (...) {
    print(QStringLiteral("[ShutterSound] preload error: ") + describeException(std::current_exception()));
    player.reset();
  }
  // Checked after the try block, because the object may have gone or been disposed while
  // initialize() was awaited.
  if (player && (!self || _disposed)) {
    // Disposed meanwhile: this player is released here.
    QCoro::Task<> disposing = player->dispose();
    co_await disposing;
    co_return std::shared_ptr<MediaPlayer>();
  }
  co_return player;
}

void ShutterSound::play() { playNow(_shutter); }
void ShutterSound::playStepFeedback() { playNow(_stepPassed); }
void ShutterSound::playStepFailFeedback() { playNow(_stepFailed); }

void ShutterSound::playNow(const std::shared_ptr<MediaPlayer>& player) {
  if (_disposed || !player) return;
  // The task is not awaited, so a caller returns without waiting for the sound.
  fireAndForget(playFromStart(player, _print), QStringLiteral("ShutterSound/play"));
}

// Static, with the player and the print function taken by value, so playback does not depend on
// the ShutterSound staying alive.
QCoro::Task<> ShutterSound::playFromStart(std::shared_ptr<MediaPlayer> player,
                                          std::function<void(const QString&)> print) {
  try {
    QCoro::Task<> seeking = player->seekTo(std::chrono::milliseconds(0));
    co_await seeking;
    QCoro::Task<> playing = player->play();
    co_await playing;
  } catch (...) {
    print(QStringLiteral("[ShutterSound] play error: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> ShutterSound::dispose() {
  if (_disposed) co_return;
  // Set before the first await, so a second call returns at once and a preload in progress
  // releases its own player.
  _disposed = true;
  QPointer self(this);
  const std::function<void(const QString&)> print = _print;
  // Forgotten at once, so nothing plays while the players are released.
  std::shared_ptr<MediaPlayer> players[3] = {std::move(_shutter), std::move(_stepPassed), std::move(_stepFailed)};
  for (std::shared_ptr<MediaPlayer>& player : players) {
    if (!player) continue;
    // The try block is inside the loop, so one failing player does not keep the others from being
    // released.
    try {
      QCoro::Task<> disposing = player->dispose();
      co_await disposing;
    } catch (...) {
      print(QStringLiteral("[ShutterSound] dispose error: ") + describeException(std::current_exception()));
    }
  }
}

}  // namespace app
