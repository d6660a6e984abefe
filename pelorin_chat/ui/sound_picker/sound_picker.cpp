/*
 * Shows selectable rows and previews the tapped one's sound through a queue of coroutine steps
 * that run in turn. A tap goes through select(), which tells the owner and appends a play or stop
 * step carrying a new generation number; runChain() then drains the queue on the event loop. The
 * list and the running coroutines share one SoundPreviewChain by shared_ptr, so a step may outlive
 * the list. After each wait a play step compares its generation with the chain's to learn whether
 * it is still wanted. The screen class only frames the list below a title bar.
 */
#include "ui/sound_picker/sound_picker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "services/media/player/media_player.h"

namespace app {

// ---- the player ----

PreviewSoundPlayer::~PreviewSoundPlayer() = default;

QCoro::Task<> PreviewSoundPlayer::stop() {
  // The local copy keeps the media player alive across both waits, even if setAsset() or release()
  // empties _player meanwhile.
  std::shared_ptr<MediaPlayer> player = _player;
  if (!player) co_return;
  auto pausing = player->pause();
  co_await pausing;
  auto rewinding = player->seekTo(std::chrono::milliseconds(0));
  co_await rewinding;
}

QCoro::Task<> PreviewSoundPlayer::setAsset(QString asset) {
  // _player is emptied before the wait, so a release() that runs during the disposal finds null
  // and does not dispose the same player again.
  if (std::shared_ptr<MediaPlayer> previous = std::exchange(_player, nullptr)) {
    auto disposing = previous->dispose();
    co_await disposing;
  }
  std::shared_ptr<MediaPlayer> player = MediaPlayers::create(QStringLiteral(":/") + asset);
  // Stored before opening, so release() can reach a player that is still initializing or whose
  // opening failed.
  _player = player;
  auto opening = player->initialize();
  co_await opening;
  if (player->value().errorDescription) throw TextError(asset + QStringLiteral(": ") + *player->value().errorDescription);
  if (!player->value().initialized) throw TextError(asset + QStringLiteral(": not playable"));
}

QCoro::Task<> PreviewSoundPlayer::play() {
  std::shared_ptr<MediaPlayer> player = _player;
  if (!player) co_return;
  auto playing = player->play();
  co_await playing;
}

QCoro::Task<> PreviewSoundPlayer::release() {
  std::shared_ptr<MediaPlayer> player = std::exchange(_player, nullptr);
  if (!player) co_return;
  auto disposing = player->dispose();
  co_await disposing;
}

namespace {

// One preview: gives up between its waits once a newer request came.
QCoro::Task<> playStep(std::shared_ptr<SoundPreviewChain> chain, quint64 generation, QString asset) {
  try {
    // Two quick taps queue generations 1 and 2; step 1 then sees 2 in the chain and returns before
    // touching the player, and step 2 plays.
    if (chain->generation != generation) co_return;
    if (!chain->player) chain->player = std::make_shared<PreviewSoundPlayer>();
    std::shared_ptr<PreviewSoundPlayer> player = chain->player;
    auto stopping = player->stop();
    co_await stopping;
    if (chain->generation != generation) co_return;
    auto setting = player->setAsset(asset);
    co_await setting;
    if (chain->generation != generation) co_return;
    auto playing = player->play();
    co_await playing;
  } catch (...) {
    qInfo().noquote() << "[SoundPickerList] preview error: " + describeException(std::current_exception());
  }
}

// Needs no generation check: a newer play step begins by stopping the player anyway.
QCoro::Task<> stopStep(std::shared_ptr<SoundPreviewChain> chain) {
  try {
    if (std::shared_ptr<PreviewSoundPlayer> player = chain->player) {
      auto stopping = player->stop();
      co_await stopping;
    }
  } catch (...) {
    qInfo().noquote() << "[SoundPickerList] stop preview error: " + describeException(std::current_exception());
  }
}

// Runs the queued steps one after another, never two at once.
QCoro::Task<> runChain(std::shared_ptr<SoundPreviewChain> chain) {
  while (!chain->steps.empty()) {
    // Copied, because pop_front() destroys the element and the step is still used across the
    // waits.
    const SoundPreviewChain::Step step = chain->steps.front();
    chain->steps.pop_front();
    if (step.asset) {
      auto running = playStep(chain, step.generation, *step.asset);
      co_await running;
    } else {
      auto running = stopStep(chain);
      co_await running;
    }
  }
  // No wait lies between the last empty check and this line, so a step appended on the same thread
  // is either seen by the loop or starts a new run.
  chain->running = false;
}

// On close: the player is taken away, stopped and released; failures are ignored.
QCoro::Task<> closePlayer(std::shared_ptr<PreviewSoundPlayer> player) {
  // Separate try blocks, so a failed stop still lets the release run.
  try {
    auto stopping = player->stop();
    co_await stopping;
  } catch (...) {
  }
  try {
    auto releasing = player->release();
    co_await releasing;
  } catch (...) {
  }
}

}  // namespace

// ---- the list ----

SoundPickerList::SoundPickerList(QList<SoundPickerOption> options, QString chosenKey,
                                 std::function<void(QString)> onChosen, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _selected(std::move(chosenKey)), _onChosen(std::move(onChosen)) {
  setObjectName(QStringLiteral("SoundPickerList"));
  rebuild();
}

SoundPickerList::~SoundPickerList() {
  // The new generation makes a suspended play step give up at its next check, and the emptied
  // queue ends the loop in runChain().
  ++_chain->generation;
  _chain->steps.clear();
  if (std::shared_ptr<PreviewSoundPlayer> player = std::exchange(_chain->player, nullptr)) {
    fireAndForget(closePlayer(player), QStringLiteral("SoundPickerList/close"));
  }
}

QWidget* SoundPickerList::rowFor(const QString& key) const {
  return findChild<QWidget*>(QStringLiteral("SoundOption_") + key);
}

void SoundPickerList::rebuild() {
  // A widget holds one layout at a time, so the old one must go before the new column is
  // installed; deleting it leaves the row widgets alive.
  delete layout();
  for (QWidget* old : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    old->hide();
    // Old rows live on until the event loop deletes them; without a name they cannot be returned
    // by rowFor() in place of the new ones.
    old->setObjectName(QString());
    old->deleteLater();
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const SoundPickerOption& option : _options) {
    if (column->count()) column->addWidget(new kit::SettingsDivider(true));
    kit::SettingsListRow::Options o;
    o.title = option.label;
    o.icon = option.asset ? kit::Icon::musicNote : option.icon;
    if (option.key == _selected) o.trailingIcon = kit::Icon::check;
    const QString key = option.key;
    o.onTap = [this, key] { select(key); };
    auto* row = new kit::SettingsListRow(o);
    row->setObjectName(QStringLiteral("SoundOption_") + key);
    column->addWidget(row);
  }
}

// An unknown key changes nothing. Tapping the chosen row again still calls _onChosen and restarts
// its preview.
void SoundPickerList::select(const QString& key) {
  const auto option = std::find_if(_options.cbegin(), _options.cend(), [&key](const SoundPickerOption& o) { return o.key == key; });
  if (option == _options.cend()) return;
  const std::optional<QString> asset = option->asset;
  _selected = key;
  // The tapped row goes after its tap has been handled.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  if (_onChosen) _onChosen(key);
  if (asset) {
    playPreview(*asset);
  } else {
    stopPreview();
  }
}

void SoundPickerList::playPreview(QString asset) { append({++_chain->generation, std::move(asset)}); }

// A stop raises the generation too, so a play step still waiting gives up.
void SoundPickerList::stopPreview() { append({++_chain->generation, std::nullopt}); }

void SoundPickerList::append(SoundPreviewChain::Step step) {
  _chain->steps.push_back(std::move(step));
  if (_chain->running) return;
  // Set before the queued call, so a second tap arriving before the chain starts only adds a step
  // and does not start a second runner.
  _chain->running = true;
  // A step starts after the tap's turn, as the next link of the chain.
  std::shared_ptr<SoundPreviewChain> chain = _chain;
  // The application is the context and the chain is captured by value, so the call does not depend
  // on the list still existing.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [chain] { fireAndForget(runChain(chain), QStringLiteral("SoundPickerList/preview")); },
      Qt::QueuedConnection);
}

// ---- the screen ----

SoundPickerScreen::SoundPickerScreen(QString title, QWidget* list, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SoundPickerScreen"));
  kit::AppScreenBar::Options bar;
  bar.title = std::move(title);
  bar.centerTitle = false;
  _bar = new kit::AppScreenBar(bar);
  _bar->setParent(this);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 6, 0, 6);
  column->addWidget(kit::listSection({list}));
  column->addStretch(1);
  scroll->setWidget(body);
  // Lets the background drawn in paintEvent() show through the scroll area.
  scroll->viewport()->setAutoFillBackground(false);
  _scroll = scroll;
}

void SoundPickerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

void SoundPickerScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  // The bar takes the top 56 pixels: a height of 600 leaves 544 for the list, and a height of 40
  // gives 0 instead of -16.
  _scroll->setGeometry(0, 56, width(), std::max(0, height() - 56));
}

}  // namespace app
