#pragma once
// The sound picker: a list of sound options with a check mark at the chosen
// one (SoundPickerList), shown on a screen of its own (SoundPickerScreen). A
// tap chooses the option and previews its sound; only the last tap's sound
// may play: the preview steps run one after another, and each gives up
// between its waits once a newer tap (or the list's closing) came.

#include <QList>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"

namespace app {

class MediaPlayer;

struct SoundPickerOption {
  QString key;
  QString label;
  std::optional<QString> asset;  // "assets/sounds/…"; none: the silent option
  kit::Icon icon = kit::Icon::volumeOff;
};

// Plays one sound asset at a time on the program's media player.
class PreviewSoundPlayer {
 public:
  ~PreviewSoundPlayer();
  QCoro::Task<> stop();
  // Opens the asset (the compiled-in ":/assets/…"); fails when it cannot play.
  QCoro::Task<> setAsset(QString asset);
  QCoro::Task<> play();
  QCoro::Task<> release();

 private:
  std::shared_ptr<MediaPlayer> _player;
};

// The preview chain, shared by the list and its running steps.
struct SoundPreviewChain {
  struct Step {
    quint64 generation;
    std::optional<QString> asset;  // none: stop
  };
  quint64 generation = 0;
  std::shared_ptr<PreviewSoundPlayer> player;
  std::deque<Step> steps;
  bool running = false;
};

class SoundPickerList : public QWidget {
  Q_OBJECT
 public:
  SoundPickerList(QList<SoundPickerOption> options, QString chosenKey, std::function<void(QString)> onChosen,
                  QWidget* parent = nullptr);
  // Stops the preview and releases its player.
  ~SoundPickerList() override;

  const QString& selectedKey() const { return _selected; }
  QWidget* rowFor(const QString& key) const;
  // A tap on the option's row.
  void select(const QString& key);

 private:
  void rebuild();
  void playPreview(QString asset);
  void stopPreview();
  void append(SoundPreviewChain::Step step);

  QList<SoundPickerOption> _options;
  QString _selected;
  std::function<void(QString)> _onChosen;
  std::shared_ptr<SoundPreviewChain> _chain = std::make_shared<SoundPreviewChain>();
};

// A full screen: the title with a back button over the list in one list card.
class SoundPickerScreen : public QWidget {
  Q_OBJECT
 public:
  SoundPickerScreen(QString title, QWidget* list, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _bar;
  QWidget* _scroll;
};

}  // namespace app
