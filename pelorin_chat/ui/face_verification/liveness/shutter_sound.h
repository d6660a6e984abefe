#pragma once
// The three short sounds of face verification: the shutter at the photo, and
// the step-passed and step-failed sounds. Each asset is extracted once per
// content into the application's temporary folder (its name carries the
// length and an FNV-1a fingerprint, so a changed asset gets a new file),
// loaded into a player at screen start and played from the beginning. A sound
// that fails to load stays silent; play and dispose failures are printed and
// ignored; after dispose() nothing loads or plays.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace app {

class MediaPlayer;

// The compiled-in sound assets.
struct ShutterSoundAssets {
  QString shutter = QStringLiteral(":/assets/sounds/shutter.wav");
  QString stepPassed = QStringLiteral(":/assets/sounds/new-message/15_siskin_clear.wav");
  QString stepFailed = QStringLiteral(":/assets/sounds/step_fail.wav");
};

class ShutterSound : public QObject {
  Q_OBJECT
 public:
  using Assets = ShutterSoundAssets;

  // `folder` null: kit::appTempDir(); `print` null: the debug console.
  explicit ShutterSound(Assets assets = {}, std::function<QString()> folder = {},
                        std::function<void(const QString&)> print = {}, QObject* parent = nullptr);
  ~ShutterSound() override;

  // Loads the players still missing: shutter, step passed, step failed.
  QCoro::Task<> preload();
  void play();
  void playStepFeedback();
  void playStepFailFeedback();
  // Releases the players; only the first call acts.
  QCoro::Task<> dispose();
  bool disposed() const { return _disposed; }

  // 32-bit FNV-1a (offset basis 0x811C9DC5, prime 0x01000193).
  static quint32 fnv1a(const QByteArray& bytes);
  // "<base name>_<length>_<fingerprint in lower-case hex>.wav".
  static QString extractedName(const QString& assetPath, const QByteArray& bytes);
  // Reads the asset and writes it into the folder unless a file of its name is
  // there already; the file's path (throws when the asset cannot be read or
  // the file cannot be written).
  static QString extractAsset(const QString& assetPath, const QString& folder);

 private:
  QCoro::Task<std::shared_ptr<MediaPlayer>> preloadOne(QString assetPath);
  void playNow(const std::shared_ptr<MediaPlayer>& player);
  static QCoro::Task<> playFromStart(std::shared_ptr<MediaPlayer> player, std::function<void(const QString&)> print);

  Assets _assets;
  std::function<QString()> _folder;
  std::function<void(const QString&)> _print;
  std::shared_ptr<MediaPlayer> _shutter;
  std::shared_ptr<MediaPlayer> _stepPassed;
  std::shared_ptr<MediaPlayer> _stepFailed;
  bool _disposed = false;
};

}  // namespace app
