#pragma once
// The media gallery of a chat: its images and videos one per page, swiped
// or moved with the keys, with the overlays (the top bar with the counter,
// react, reply and more; the bottom bar with the sender, the caption and the
// date; the seek bar of the current video) fading in and out together.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "models/chat_message.h"
#include "services/media/player/media_player.h"
#include "ui/message_actions/reaction_users_sheet.h"
#include "ui/media_gallery/gallery_pages.h"
#include "ui/media_gallery/media_gallery_items.h"
#include "ui/media_gallery/media_gallery_page_view.h"

class QLabel;
class QAbstractButton;
class QScrollArea;
class QVariantAnimation;

namespace app {

class VideoSeekBar;

struct MediaGalleryTexts {
  QString me = QStringLiteral("Me");
  // The position, from 1, and the count.
  std::function<QString(int current, int total)> counter = [](int current, int total) {
    return QStringLiteral("%1 of %2").arg(current).arg(total);
  };
  QString sharedPhoto = QStringLiteral("shared a photo");
  QString sharedVideo = QStringLiteral("shared a video");
};

// The gallery's texts in the user's language.
MediaGalleryTexts mediaGalleryTextsOf(const AppLocalizations& texts);

// The live reactions of the shown item.
struct MediaGalleryReactionPorts {
  // The item's message as the app state holds it now; none when it is gone.
  std::function<std::optional<ChatMessage>(const QString& messageId)> message;
  // Calls `changed` whenever the app state changes, for as long as `receiver` lives.
  std::function<void(QObject* receiver, std::function<void()> changed)> watch;
  // The app state: the account and its contacts (who reacted).
  std::function<const AppData*()> data;
  // Puts the account's reaction with that emoji on the message, or takes it back.
  std::function<void(const ChatMessage& message, const QString& symbol)> toggle;
};

// Who reacted with `symbol`: the account as its name (or `me`) with its
// picture, others as the contact's name and picture, or their user id.
ReactionUsersSheet galleryReactionUsersSheet(const AppData& data, const QList<MessageReaction>& reactions,
                                             const QString& symbol, const QString& me);

class ReactionChipsView;

struct MediaGalleryPorts {
  MediaViewerPorts viewer;
  MediaGalleryTexts texts;
  // The chat's record for the message of a file; empty in a read-only chat.
  std::function<std::optional<ChatMessageActions>(const FileMessageMeta& meta)> actionsFor;
  // The emoji picker: the chosen emoji, or empty.
  std::function<QCoro::Task<QString>(QWidget* context)> pickEmoji;
  // The user sheet of a sender.
  std::function<void(QWidget* context, QString userId)> openUserSheet;
  MediaGalleryReactionPorts reactions;
};

class MediaGalleryScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFadeMs = 180;

  MediaGalleryScreen(QList<MediaGalleryItem> items, int initialIndex, MediaGalleryPorts ports,
                     QWidget* parent = nullptr);
  ~MediaGalleryScreen() override;

  const QList<MediaGalleryItem>& items() const { return _items; }
  int currentIndex() const { return _currentIndex; }
  bool uiVisible() const { return _uiVisible; }
  bool zoomLock() const { return _zoomLock; }
  MediaPlayer* activeController() const { return _activeController.get(); }
  MediaGalleryPageView* pageView() const { return _pageView; }
  QString counterText() const;
  QString senderLabel() const;
  QString captionText() const;
  QString dateText() const;
  bool captionExpanded() const { return _captionExpanded; }
  bool seekBandShown() const;
  QWidget* topBar() const { return _topBar; }
  QWidget* bottomBar() const { return _bottomBar; }
  QAbstractButton* reactButton() const { return _react; }
  QAbstractButton* replyButton() const { return _reply; }
  QAbstractButton* moreButton() const { return _more; }
  QAbstractButton* senderPill() const { return _sender; }
  // The chips of the shown item's reactions (hidden without reactions).
  ReactionChipsView* reactionChips() const { return _chips; }
  QCoro::Task<> _showReactionUsersSheet(ChatMessage message, QString symbol);
  // The overlays' opacity now (0 to 1).
  double overlayOpacity() const { return _opacity; }

  void goToIndex(int index);
  void toggleUi();
  void hideUi();
  // Taps the bottom bar (expands or collapses a caption).
  void tapBottomBar();
  // The removal after a delete of the item with that file.
  void removeItem(const FileMessageMeta& meta);
  void openMessageMenu();
  // The record of the current item, wrapped for the gallery; none without one.
  std::optional<ChatMessageActions> wrappedActions(const FileMessageMeta& meta);

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GalleryPage* buildPage(int index);
  void configurePages();
  void currentChanged(int index);
  void refresh();
  void layoutOverlays();
  void fadeOverlays();
  void onZoom(bool zoomed);
  QCoro::Task<> react();
  void refreshReactions();
  QCoro::Task<> share(FileMessageMeta meta);
  const MediaGalleryItem& current() const { return _items[_currentIndex]; }

  QList<MediaGalleryItem> _items;
  int _currentIndex = 0;
  bool _uiVisible = true;
  bool _zoomLock = false;
  bool _captionExpanded = false;
  std::shared_ptr<MediaPlayer> _activeController;
  MediaGalleryPorts _ports;

  MediaGalleryPageView* _pageView = nullptr;
  QWidget* _topBar = nullptr;
  QAbstractButton* _back = nullptr;
  QLabel* _counter = nullptr;
  QAbstractButton* _react = nullptr;
  QAbstractButton* _reply = nullptr;
  QAbstractButton* _more = nullptr;
  QWidget* _bottomBar = nullptr;
  QAbstractButton* _sender = nullptr;
  QLabel* _caption = nullptr;
  QScrollArea* _captionArea = nullptr;
  QLabel* _date = nullptr;
  ReactionChipsView* _chips = nullptr;
  QWidget* _seekBand = nullptr;
  VideoSeekBar* _seekBar = nullptr;
  QVariantAnimation* _fade = nullptr;
  double _opacity = 1;
  QObject* _shortcuts = nullptr;
};

}  // namespace app

namespace kit {
class Route;
}

namespace app {

// Pushes the gallery as a full-screen page on the root navigator.
kit::Route* openMediaGallery(QWidget* context, QList<MediaGalleryItem> items, int initialIndex,
                             MediaGalleryPorts ports);

}  // namespace app
