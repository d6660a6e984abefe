/*
 * Shows the gallery full screen: the page view fills it, and a top bar, a bottom bar and a seek
 * bar band lie over it and fade together. The item list and the current index are the shared
 * state; page changes, player reports and removals update them and then run configurePages(),
 * refresh() or both, which bring the pages and the bars in line. Message actions are looked up
 * anew when a button, key or menu needs them, so they fit the item shown at that moment. Callbacks
 * and tasks that can outlast the screen hold it through a QPointer and check that before use.
 */
#include "ui/media_gallery/media_gallery_screen.h"

#include <QApplication>
#include <QDebug>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "ui/message_actions/message_reaction_chips_row.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "ui/file_actions/desktop_viewer_shortcuts.h"
#include "ui/media_viewers/video_seek_bar.h"
#include "ui/media_viewers/viewer_chrome.h"

namespace app {

namespace {

// The smaller of the two collapsed limits applies: at a line spacing of 20 three lines give 60, at
// 30 the height stops them at 80.
constexpr int kCaptionCollapsedHeight = 80;
constexpr int kCaptionCollapsedLines = 3;
constexpr double kCaptionExpandedShare = 0.4;

// A task that is already done, for callbacks that must return one although the screen is gone.
QCoro::Task<> nothing() { co_return; }

// Fits a delete that reports success to a port that wants no result. The function is taken by
// value, so it lives in the coroutine while the delete runs.
QCoro::Task<> deleteIgnoringResult(std::function<QCoro::Task<bool>()> onDelete) {
  auto deleting = onDelete();
  co_await deleting;
}

QColor accent() { return QColor::fromRgba(kit::kBrandBlue); }

QAbstractButton* barButton(const QString& glyph, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(glyph);
  button->setObjectName(name);
  // Without focus on the buttons, the arrow keys and Space still reach the screen's keyPressEvent
  // after a click.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; border: none; padding: 8px; }")
                            .arg(accent().name()));
  return button;
}

Clock& viewerClockOf(const MediaViewerPorts& ports) { return ports.clock ? *ports.clock : kit::kitClock(); }

}  // namespace

// ---- screen --------------------------------------------------------------

namespace {

// The back arrow points to the start of the reading direction, the reply arrow back over the text.
QString backGlyph(Qt::LayoutDirection direction) {
  return direction == Qt::RightToLeft ? QStringLiteral("→") : QStringLiteral("←");
}
QString replyGlyph(Qt::LayoutDirection direction) {
  return direction == Qt::RightToLeft ? QStringLiteral("↪") : QStringLiteral("↩");
}

}  // namespace

MediaGalleryTexts mediaGalleryTextsOf(const AppLocalizations& texts) {
  MediaGalleryTexts out;
  out.me = texts.chatListMePrefix();
  // The localizations are captured by value, so the counter works after the caller's object is
  // gone. The other texts are read once, here.
  out.counter = [texts](int current, int total) { return texts.mediaGalleryCounter(current, total); };
  out.sharedPhoto = texts.mediaGallerySharedPhoto();
  out.sharedVideo = texts.mediaGallerySharedVideo();
  return out;
}

// The page view calls back into the items and ports at once, so both are set before it is built.
// The bars come next, and refresh() and configurePages() run only at the end, when all the widgets
// they touch exist.
MediaGalleryScreen::MediaGalleryScreen(QList<MediaGalleryItem> items, int initialIndex, MediaGalleryPorts ports,
                                       QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("mediaGalleryScreen"));
  setFocusPolicy(Qt::StrongFocus);
  _currentIndex = _items.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(_items.size()) - 1);
  // A picture opens with the bars shown, a video with them hidden. The opacity starts at the
  // matching end, so nothing fades on opening.
  _uiVisible = _items.isEmpty() || !_items[_currentIndex].isVideo();
  _opacity = _uiVisible ? 1 : 0;

  // These functions read _items at each call, so a removal takes effect at the next layout without
  // telling the view about it.
  _pageView = new MediaGalleryPageView([this] { return int(_items.size()); },
                                       [this](int index) { return buildPage(index); },
                                       [this](int index) { return _items[index].meta.uploadId; }, this);
  // The jump comes before the connections: its signals would otherwise run refresh(), which writes
  // to labels not yet created.
  _pageView->jumpTo(_currentIndex);
  connect(_pageView, &MediaGalleryPageView::currentChanged, this, &MediaGalleryScreen::currentChanged);
  connect(_pageView, &MediaGalleryPageView::pagesChanged, this, &MediaGalleryScreen::configurePages);

  // The top bar: back, the counter, react, reply and more.
  _topBar = new QWidget(this);
  _topBar->setObjectName(QStringLiteral("galleryTopBar"));
  _topBar->setAutoFillBackground(true);
  auto* top = new QHBoxLayout(_topBar);
  top->setContentsMargins(0, 0, 4, 0);
  _back = barButton(backGlyph(layoutDirection()), QStringLiteral("galleryBack"), _topBar);
  connect(_back, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
  _counter = new QLabel(_topBar);
  _counter->setObjectName(QStringLiteral("galleryCounter"));
  _counter->setAlignment(Qt::AlignCenter);
  QFont counterFont = _counter->font();
  counterFont.setPixelSize(16);
  counterFont.setWeight(QFont::Medium);
  _counter->setFont(counterFont);
  _react = barButton(QStringLiteral("☺"), QStringLiteral("galleryReact"), _topBar);
  connect(_react, &QAbstractButton::clicked, this,
          [this] { fireAndForget(react(), QStringLiteral("MediaGallery/react")); });
  _reply = barButton(replyGlyph(layoutDirection()), QStringLiteral("galleryReply"), _topBar);
  connect(_reply, &QAbstractButton::clicked, this, [this] {
    if (auto wrapped = wrappedActions(current().meta); wrapped && wrapped->onReply) wrapped->onReply();
  });
  _more = barButton(QStringLiteral("⋮"), QStringLiteral("galleryMore"), _topBar);
  connect(_more, &QAbstractButton::clicked, this, [this] { openMessageMenu(); });
  top->addWidget(_back);
  top->addWidget(_counter, 1);
  top->addWidget(_react);
  top->addWidget(_reply);
  top->addWidget(_more);

  // The bottom bar: the sender pill, the caption, the date.
  _bottomBar = new QWidget(this);
  _bottomBar->setObjectName(QStringLiteral("galleryBottomBar"));
  _bottomBar->setAutoFillBackground(true);
  auto* bottom = new QVBoxLayout(_bottomBar);
  bottom->setContentsMargins(16, 8, 16, 8);
  bottom->setSpacing(4);
  auto* textLine = new QHBoxLayout();
  textLine->setSpacing(4);
  _sender = barButton(QString(), QStringLiteral("gallerySender"), _bottomBar);
  _sender->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0px; font-weight: 500; }")
                             .arg(accent().name()));
  connect(_sender, &QAbstractButton::clicked, this, [this] {
    const MediaGalleryItem& item = current();
    // Only another person with a known id has a sheet to open; refresh() uses the same condition
    // for the hand cursor.
    if (!item.isMe && !item.senderUserId.isEmpty() && _ports.openUserSheet)
      _ports.openUserSheet(this, item.senderUserId);
  });
  _caption = new QLabel();
  _caption->setObjectName(QStringLiteral("galleryCaption"));
  _caption->setWordWrap(true);
  _caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Presses pass through the label to the scroll area's viewport, which is the widget
  // eventFilter() compares with to expand the caption.
  _caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  _captionArea = new QScrollArea();
  _captionArea->setObjectName(QStringLiteral("galleryCaptionArea"));
  _captionArea->setWidget(_caption);
  _captionArea->setWidgetResizable(true);
  _captionArea->setFrameShape(QFrame::NoFrame);
  _captionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The caption area is transparent so that the bar's own half-clear colour shows behind the text.
  _captionArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _captionArea->viewport()->setAutoFillBackground(false);
  textLine->addWidget(_sender, 0, Qt::AlignTop);
  textLine->addWidget(_captionArea, 1);
  bottom->addLayout(textLine);
  // The meta row: the reaction chips filling the width, the date on the right.
  auto* metaRow = new QHBoxLayout();
  metaRow->setSpacing(8);
  _chips = new ReactionChipsView(viewerClockOf(_ports.viewer), {}, _bottomBar);
  _chips->setObjectName(QStringLiteral("galleryReactions"));
  _chips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _chips->hide();
  metaRow->addWidget(_chips, 1, Qt::AlignBottom);
  _date = new QLabel();
  _date->setObjectName(QStringLiteral("galleryDate"));
  _date->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  metaRow->addWidget(_date, 0, Qt::AlignBottom);
  bottom->addLayout(metaRow);
  // The watcher calls refreshReactions() alone, so a new reaction leaves the caption, the date and
  // the seek bar as they are.
  if (_ports.reactions.watch) _ports.reactions.watch(this, [this] { refreshReactions(); });

  // The seek bar band over the bottom bar, while the current video has a player.
  _seekBand = new QWidget(this);
  _seekBand->setObjectName(QStringLiteral("gallerySeekBand"));
  _seekBand->setAutoFillBackground(true);
  auto* band = new QVBoxLayout(_seekBand);
  band->setContentsMargins(16, 10, 16, 6);
  _seekBar = new VideoSeekBar(nullptr, _seekBand);
  band->addWidget(_seekBar);
  _seekBand->hide();

  for (QWidget* overlay : {_topBar, _bottomBar, _seekBand}) {
    // The overlay owns its effect. The fade below casts each overlay's effect to this type without
    // a check, so another kind of effect must not be set on them.
    auto* effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(_opacity);
    overlay->setGraphicsEffect(effect);
    // A hidden overlay is only fully transparent, not hidden as a widget. Without this attribute
    // it would still catch the presses meant for the page below.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, !_uiVisible);
  }
  _fade = new QVariantAnimation(this);
  _fade->setDuration(kFadeMs);
  _fade->setEasingCurve(QEasingCurve(QEasingCurve::BezierSpline));
  {
    // The ease-out curve (0, 0, 0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    _fade->setEasingCurve(curve);
  }
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _opacity = value.toDouble();
    for (QWidget* overlay : {_topBar, _bottomBar, _seekBand})
      static_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect())->setOpacity(_opacity);
  });

  // Each function looks at the current item when it is called, so the shortcuts follow the page
  // changes. With no items, or without the matching action, they return an empty value.
  DesktopViewerShortcutPorts keys;
  keys.shownFile = [this]() -> std::optional<ShownViewerFile> {
    if (_items.isEmpty()) return std::nullopt;
    return ShownViewerFile{current().meta, false};
  };
  keys.deleteAction = [this]() -> std::function<QCoro::Task<>()> {
    if (_items.isEmpty()) return {};
    auto wrapped = wrappedActions(current().meta);
    if (!wrapped || !wrapped->onDelete) return {};
    auto onDelete = wrapped->onDelete;
    return [onDelete] { return deleteIgnoringResult(onDelete); };
  };
  keys.printAction = [this]() -> std::function<void()> {
    if (_items.isEmpty()) return {};
    auto wrapped = wrappedActions(current().meta);
    return wrapped ? wrapped->onPrint : std::function<void()>();
  };
  keys.saveAs = _ports.viewer.saveAs;
  _shortcuts = new DesktopViewerShortcuts(this, std::move(keys));
  // The filter sits on the application because presses go to the child widgets, not to the screen
  // itself.
  qApp->installEventFilter(this);
  refresh();
  configurePages();
}

// The child widgets still exist here; QWidget's destructor deletes them after this body.
MediaGalleryScreen::~MediaGalleryScreen() {
  qApp->removeEventFilter(this);
  // The seek bar lets go of the player before the pages are told to stop being current.
  _seekBar->setController(nullptr);
  // The pages retire their players; nobody listens to their reports any more.
  for (GalleryPage* page : _pageView->livePages()) page->setCurrent(false, {});
  if (_ports.viewer.restoreOrientation) _ports.viewer.restoreOrientation();
}

// The page is made without a parent; the page view adopts it and deletes it once it is out of
// sight.
GalleryPage* MediaGalleryScreen::buildPage(int index) {
  const MediaGalleryItem& item = _items[index];
  if (item.isVideo()) return new GalleryVideoPage(item.meta, _ports.viewer);
  return new GalleryImagePage(item.meta, _ports.viewer);
}

// Hands every live page its role and a new set of callbacks. It runs after each change of the live
// pages, the index or the items, so repeated calls with the same state are normal.
void MediaGalleryScreen::configurePages() {
  QPointer<MediaGalleryScreen> self(this);
  for (int i = 0; i < _items.size(); ++i) {
    GalleryPage* page = _pageView->pageAt(i);
    if (!page) continue;
    const bool isCurrent = i == _currentIndex;
    GalleryPageCallbacks callbacks;
    callbacks.toggleUi = [self] { if (self) self->toggleUi(); };
    callbacks.hideUi = [self] { if (self) self->hideUi(); };
    callbacks.playerReady = [self](std::shared_ptr<MediaPlayer> controller) {
      // A repeated report of the same player is dropped, so it causes no further refresh.
      if (!self || self->_activeController == controller) return;
      self->_activeController = std::move(controller);
      // The page may report while setCurrent() below is still running. Queuing lets that call
      // return first, and Qt drops the queued call if the screen is destroyed before it runs.
      QMetaObject::invokeMethod(self, [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
    };
    callbacks.playerRetired = [self](std::shared_ptr<MediaPlayer> controller) {
      // Only the player in use can be retired. When the new page's player is ready before the old
      // page gives up its own, the late report must not clear the new one.
      if (!self || self->_activeController != controller) return;
      self->_activeController.reset();
      QMetaObject::invokeMethod(self, [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
    };
    // Only the current picture may lock the paging; for other pages the function stays empty.
    if (isCurrent && !_items[i].isVideo()) callbacks.zoomChanged = [self](bool zoomed) { if (self) self->onZoom(zoomed); };
    page->setCurrent(isCurrent, std::move(callbacks));
    page->setOverlaysVisible(_uiVisible);
  }
}

// The index is stored first, because configurePages() and refresh() read it. The zoom lock belongs
// to the page just left and would otherwise keep the new page from being dragged away.
void MediaGalleryScreen::currentChanged(int index) {
  _currentIndex = index;
  _zoomLock = false;
  _pageView->setScrollEnabled(true);
  _captionExpanded = false;
  configurePages();
  refresh();
}

// While a picture is zoomed the page view lets the mouse moves through, so they reach the picture
// instead of turning the page.
void MediaGalleryScreen::onZoom(bool zoomed) {
  _zoomLock = zoomed;
  _pageView->setScrollEnabled(!zoomed);
}

void MediaGalleryScreen::goToIndex(int index) {
  if (_items.isEmpty()) return;
  index = std::clamp(index, 0, int(_items.size()) - 1);
  // A step past either end is clamped to the current index and ends here. _currentIndex changes
  // only when the animation settles, so a second Right key during the move from 3 to 4 still aims
  // at 4.
  if (index == _currentIndex) return;
  _pageView->animateTo(index);
}

void MediaGalleryScreen::toggleUi() {
  _uiVisible = !_uiVisible;
  fadeOverlays();
}

void MediaGalleryScreen::hideUi() {
  // Hiding twice neither restarts the fade nor informs the pages again.
  if (!_uiVisible) return;
  _uiVisible = false;
  fadeOverlays();
}

// Mouse handling switches at once, while the opacity follows. The fade starts from the present
// opacity, so reversing it at 0.4 goes back from 0.4 without a flash.
void MediaGalleryScreen::fadeOverlays() {
  for (QWidget* overlay : {_topBar, _bottomBar, _seekBand})
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, !_uiVisible);
  _fade->stop();
  _fade->setStartValue(_opacity);
  _fade->setEndValue(_uiVisible ? 1.0 : 0.0);
  _fade->start();
  for (GalleryPage* page : _pageView->livePages()) page->setOverlaysVisible(_uiVisible);
}

QString MediaGalleryScreen::counterText() const {
  // A single item has no counter. Otherwise the index is shown from 1: index 2 of 5 items gives 3
  // and 5.
  if (_items.size() < 2) return {};
  return _ports.texts.counter(_currentIndex + 1, int(_items.size()));
}

QString MediaGalleryScreen::senderLabel() const {
  const MediaGalleryItem& item = current();
  return item.isMe || item.senderName.isEmpty() ? _ports.texts.me : item.senderName;
}

QString MediaGalleryScreen::captionText() const {
  const MediaGalleryItem& item = current();
  if (!item.caption.isEmpty()) return item.caption;
  return item.isVideo() ? _ports.texts.sharedVideo : _ports.texts.sharedPhoto;
}

QString MediaGalleryScreen::dateText() const {
  const QDateTime sent = current().sentAt.toQDateTime().toLocalTime();
  const QDateTime now = viewerClockOf(_ports.viewer).now().toLocalTime();
  const QLocale locale;
  const QString time = locale.toString(sent.time(), QLocale::ShortFormat);
  // Calendar days are compared in local time, not a span of 24 hours: a message sent at 23:50 and
  // viewed at 00:10 already shows its date.
  if (sent.date() == now.date()) return time;
  return locale.toString(sent.date(), QLocale::ShortFormat) + QStringLiteral(", ") + time;
}

bool MediaGalleryScreen::seekBandShown() const { return _seekBand->isVisible(); }

// Fills both bars from the current item and its actions. It must run after every change of the
// index, the items or the active player, as nothing else updates these texts and buttons.
void MediaGalleryScreen::refresh() {
  if (_items.isEmpty()) return;
  _counter->setText(counterText());
  const std::optional<ChatMessageActions> record =
      _ports.actionsFor ? _ports.actionsFor(current().meta) : std::nullopt;
  _react->setVisible(record && record->onReact);
  const std::optional<ChatMessageActions> wrapped = wrappedActions(current().meta);
  _reply->setVisible(wrapped && wrapped->onReply);
  _more->setVisible(bool(_ports.actionsFor));
  _sender->setText(senderLabel());
  _sender->setCursor(!current().isMe && !current().senderUserId.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  _caption->setText(captionText());
  _date->setText(dateText());
  refreshReactions();
  // The band needs both a video and its player. While a video is still loading, or on a picture,
  // the seek bar gets no controller and the band is hidden.
  const bool band = current().isVideo() && _activeController;
  _seekBar->setController(band ? _activeController : nullptr);
  _seekBand->setVisible(band);
  // Last, because the texts and visible buttons set above decide the sizes that the layout
  // measures.
  layoutOverlays();
}

namespace {
QCoro::Task<> nothingToShow() { co_return; }
}  // namespace

// Makes one row for each reaction with that emoji. The account's row uses its own name, or `me`
// when that is empty; a contact's row uses the contact's name; anyone else is shown by user id.
ReactionUsersSheet galleryReactionUsersSheet(const AppData& data, const QList<MessageReaction>& reactions,
                                             const QString& symbol, const QString& me) {
  ReactionUsersSheet sheet;
  sheet.symbol = symbol;
  for (const MessageReaction& r : reactionsWithSymbol(reactions, symbol)) {
    ReactionUserRow row;
    row.userId = r.userId;
    // An unset account id must not match a reaction whose user id is empty too.
    if (!data.accountQrId.isEmpty() && r.userId == data.accountQrId) {
      row.title = data.accountName.isEmpty() ? me : data.accountName;
      row.avatarUrl = data.accountAvatarUrl;
    } else {
      row.title = r.userId;
      for (const PelorinContact& c : data.pelorinContacts)
        if (c.id == r.userId) {
          row.title = c.name.isEmpty() ? r.userId : c.name;
          row.avatarUrl = c.avatarUrl;
        }
    }
    sheet.rows.append(row);
  }
  sheet.count = int(sheet.rows.size());
  return sheet;
}

// Reads the message again by its id, because the gallery item holds no reactions. When there is no
// message, the chips get empty inputs and are hidden.
void MediaGalleryScreen::refreshReactions() {
  if (_items.isEmpty()) return;
  const QString messageId = current().messageId;
  const std::optional<ChatMessage> message =
      !messageId.isEmpty() && _ports.reactions.message ? _ports.reactions.message(messageId) : std::nullopt;
  const AppData* data = _ports.reactions.data ? _ports.reactions.data() : nullptr;
  ReactionChipsInputs in;
  if (message) in.reactions = (*message)->reactions;
  in.myUserId = data ? data->accountQrId : QString();
  if (message) {
    QPointer<MediaGalleryScreen> self(this);
    // The callbacks keep their own copy of the message, since they run long after this method has
    // returned.
    const ChatMessage shown = *message;
    in.onTap = [self, shown](const QString& symbol) {
      if (self && self->_ports.reactions.toggle) self->_ports.reactions.toggle(shown, symbol);
    };
    // This lambda is not a coroutine itself. It passes the message and the emoji by value into
    // one, where they live on even if new inputs replace the lambda meanwhile.
    in.onLongPress = [self, shown](QString symbol) -> QCoro::Task<> {
      if (!self) return nothingToShow();
      return self->_showReactionUsersSheet(shown, std::move(symbol));
    };
  }
  // A single reactor's picture: the account's, a contact's, else initials of nothing.
  struct Account {
    QString id, name, avatarUrl;
  };
  // The account's details and the contacts are copied, so the avatar builder does not depend on
  // the app data pointer staying valid.
  const Account account = data ? Account{data->accountQrId, data->accountName, data->accountAvatarUrl} : Account{};
  const QList<PelorinContact> contacts = data ? data->pelorinContacts : QList<PelorinContact>();
  in.avatarBuilder = [account, contacts](const QString& userId, qreal size) -> std::optional<QPixmap> {
    // Returning here also keeps an empty user id from matching an account id that is not set.
    if (userId.isEmpty()) return std::nullopt;
    QString name, url;
    if (userId == account.id) {
      name = account.name;
      url = account.avatarUrl;
    } else {
      for (const PelorinContact& c : contacts)
        if (c.id == userId) {
          name = c.name;
          url = c.avatarUrl;
        }
    }
    return reactorAvatarPixmap(url, name, size);
  };
  const bool had = _chips->isVisible();
  _chips->setInputs(std::move(in));
  _chips->setVisible(message && !(*message)->reactions.isEmpty());
  // The chips change the height of the bottom bar, so a change of their visibility needs a new
  // layout. Before the screen is shown both values are false, and showEvent() does the layout.
  if (had != _chips->isVisible()) layoutOverlays();
}

QCoro::Task<> MediaGalleryScreen::_showReactionUsersSheet(ChatMessage message, QString symbol) {
  // The message as it stands now: its reactions with that emoji may have gone meanwhile.
  const std::optional<ChatMessage> now = _ports.reactions.message ? _ports.reactions.message(message->id) : std::nullopt;
  const AppData* data = _ports.reactions.data ? _ports.reactions.data() : nullptr;
  // If the message can no longer be found, the reactions it had when the chip was pressed are
  // used.
  const ReactionUsersSheet sheet =
      galleryReactionUsersSheet(data ? *data : AppData(), now ? (*now)->reactions : message->reactions, symbol, _ports.texts.me);
  // When the last reaction with this emoji has gone, no empty sheet is opened.
  if (sheet.rows.isEmpty()) co_return;
  kit::Route* route = kit::openAppBottomSheet(
      this, [sheet](QWidget*) -> QWidget* { return new ReactionUsersBody(sheet); }, kit::AppSheetOptions{});
  auto shown = kit::awaitRouteDone(route);
  co_await shown;
}

// Only a real caption can expand; the text shown in its place for a photo or video is left alone.
void MediaGalleryScreen::tapBottomBar() {
  if (_items.isEmpty()) return;
  if (current().caption.isEmpty()) return;
  _captionExpanded = !_captionExpanded;
  layoutOverlays();
}

// Places the page view and the overlays by hand, as no layout manages them. The colours are set
// here too, so each pass takes up the theme in force.
void MediaGalleryScreen::layoutOverlays() {
  _pageView->setGeometry(rect());
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const QColor band = kit::withAlpha(theme.colors.surface, 0.85);
  for (QWidget* overlay : {_topBar, _bottomBar, _seekBand}) {
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, band);
    overlay->setPalette(palette);
  }
  for (QLabel* label : {_counter, _caption, _date}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, label == _date ? theme.colors.onSurfaceVariant : theme.colors.onSurface);
    label->setPalette(palette);
  }
  _topBar->setGeometry(0, 0, width(), _topBar->sizeHint().height());
  // The caption: collapsed to 3 lines and 80 points, expanded to 40 % of the height, scrolling.
  const QFontMetrics metrics(_caption->font());
  const int collapsed = std::min(kCaptionCollapsedHeight, metrics.lineSpacing() * kCaptionCollapsedLines);
  // 32 is the bar's left and right margin of 16 each, 4 the gap after the sender. At width 400
  // with a sender 60 wide, 304 remain for the text.
  const int textWidth = std::max(1, width() - 32 - _sender->sizeHint().width() - 4);
  const int full = _caption->heightForWidth(textWidth);
  const int limit = _captionExpanded ? int(height() * kCaptionExpandedShare) : collapsed;
  // The area is never taller than its text nor lower than one line. For a text 200 high on a
  // screen 700 high the expanded limit is 280, so it gets 200; with a collapsed limit of 60 it
  // gets 60.
  _captionArea->setFixedHeight(std::max(metrics.lineSpacing(), std::min(full, limit)));
  _captionArea->setVerticalScrollBarPolicy(_captionExpanded ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Makes the layout take in the new caption height now; the size hint read next could otherwise
  // still be the old one.
  _bottomBar->layout()->activate();
  const int bottomHeight = _bottomBar->sizeHint().height();
  _bottomBar->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
  const int bandHeight = _seekBand->sizeHint().height();
  // The band stands directly on the bottom bar: with height 700, a bar of 100 and a band of 40,
  // its top is at 560.
  _seekBand->setGeometry(0, height() - bottomHeight - bandHeight, width(), bandHeight);
  _topBar->raise();
  _bottomBar->raise();
  _seekBand->raise();
}

void MediaGalleryScreen::resizeEvent(QResizeEvent*) { layoutOverlays(); }

void MediaGalleryScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The keys for paging and closing arrive only while the screen or a child that passes them on
  // has the focus.
  setFocus(Qt::OtherFocusReason);
  layoutOverlays();
}

void MediaGalleryScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ThemeData::of(this).colors.surface);
}

void MediaGalleryScreen::changeEvent(QEvent* event) {
  // The arrows are plain characters that Qt does not mirror, so they are exchanged by hand. The
  // check covers an event that comes before the buttons exist.
  if (event->type() == QEvent::LayoutDirectionChange && _back && _reply) {
    _back->setText(backGlyph(layoutDirection()));
    _reply->setText(replyGlyph(layoutDirection()));
  }
  QWidget::changeEvent(event);
}

// Indices outside the list are allowed here, because goToIndex() clamps them and ignores an empty
// list. Keys without a case go to QWidget and stay unaccepted unless it handles them.
void MediaGalleryScreen::keyPressEvent(QKeyEvent* event) {
  const int last = int(_items.size()) - 1;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp: goToIndex(_currentIndex - 1); break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Space: goToIndex(_currentIndex + 1); break;
    case Qt::Key_Home: goToIndex(0); break;
    case Qt::Key_End: goToIndex(last); break;
    case Qt::Key_Escape: kit::closeRoute(this); break;
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}

bool MediaGalleryScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || !(target == this || isAncestorOf(target))) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    const QPointingDevice* device = press->pointingDevice();
    // A press without a device counts as a mouse. Right presses that were synthesized from touch
    // are left out, so they do not open the menu.
    const bool mouse = !device || device->type() == QInputDevice::DeviceType::Mouse ||
                       device->type() == QInputDevice::DeviceType::TouchPad;
    if (press->button() == Qt::RightButton && mouse && press->source() == Qt::MouseEventNotSynthesized) {
      if (_ports.actionsFor) openMessageMenu();
      // Consumed even when there is no menu to open, so no child widget reacts to the right
      // button.
      return true;
    }
    // Only the bar's bare area and the caption's viewport count. The sender button, the chips and
    // the date are other widgets, and their own presses pass on to them.
    if (press->button() == Qt::LeftButton && (watched == _bottomBar || watched == _captionArea->viewport())) {
      tapBottomBar();
      return true;
    }
  }
  return false;
}

// Fetches the actions for this file and wraps them for the full-screen view, with sharing and
// removal led back to this screen. It gives nothing without a source of actions or a record for
// the file; callers must check both the result and the single action.
std::optional<ChatMessageActions> MediaGalleryScreen::wrappedActions(const FileMessageMeta& meta) {
  if (!_ports.actionsFor) return std::nullopt;
  std::optional<ChatMessageActions> record = _ports.actionsFor(meta);
  if (!record) return std::nullopt;
  QPointer<MediaGalleryScreen> self(this);
  // The file's meta is captured by value, so sharing and removal still concern this file when
  // another page has become current.
  return wrapForFullscreenViewer(
      *record, this,
      [self, meta]() -> QCoro::Task<> {
        if (!self) return nothing();
        return self->share(meta);
      },
      [self, meta] {
        if (self) self->removeItem(meta);
      });
}

void MediaGalleryScreen::openMessageMenu() {
  if (_items.isEmpty() || !_ports.viewer.showMessageMenu) return;
  std::optional<ChatMessageActions> wrapped = wrappedActions(current().meta);
  if (!wrapped) return;
  fireAndForget(_ports.viewer.showMessageMenu(this, *wrapped), QStringLiteral("MediaGallery/menu"));
}

QCoro::Task<> MediaGalleryScreen::react() {
  if (_items.isEmpty() || !_ports.actionsFor || !_ports.pickEmoji) co_return;
  std::optional<ChatMessageActions> record = _ports.actionsFor(current().meta);
  if (!record || !record->onReact) co_return;
  // The action is taken before the picker opens, so the emoji goes to the message shown then, even
  // if the page changes while the user chooses.
  auto onReact = record->onReact;
  QPointer<MediaGalleryScreen> self(this);
  auto picking = _ports.pickEmoji(this);
  const QString emoji = co_await picking;
  // The screen may have been closed during the wait. An empty text means that no emoji was chosen.
  if (!self || emoji.isEmpty()) co_return;
  onReact(emoji);
}

// Shares the downloaded file from disk, or writes its bytes to a temporary file first. The meta is
// taken by value because the caller's copy may be gone before the writing ends.
QCoro::Task<> MediaGalleryScreen::share(FileMessageMeta meta) {
  QPointer<MediaGalleryScreen> self(this);
  const std::optional<DownloadedFileState> state =
      _ports.viewer.downloads ? _ports.viewer.downloads->stateOf(meta.uploadId) : std::nullopt;
  const auto* ready = state ? std::get_if<DownloadedFileReady>(&*state) : nullptr;
  // No download service, an unknown file and any state other than ready all end here with the same
  // message.
  if (!ready) {
    if (_ports.viewer.showSnackBar) {
      _ports.viewer.showSnackBar(this, _ports.viewer.texts.fileNotReadyForShare);
    } else {
      kit::showAppToast(this, _ports.viewer.texts.fileNotReadyForShare);
    }
    co_return;
  }
  const QString contentType = ready->contentType;
  QString path;
  if (ready->file) {
    path = *ready->file;
  } else {
    if (!_ports.viewer.writeBytesToTemp) co_return;
    try {
      auto writing = _ports.viewer.writeBytesToTemp(ready->bytes, contentType, meta.filename, meta.uploadId);
      path = co_await writing;
    } catch (...) {
      co_return;  // a failed copy ends the share without a message
    }
    // Writing is the only wait in this method, so this is the only place where the screen can have
    // gone; the branch with a file on disk runs straight through.
    if (!self) co_return;
  }
  if (!_ports.viewer.share) co_return;
  // The message text is fetched after the wait, so it is the one current at the time of sharing.
  // Without a record the text is empty.
  const std::optional<ChatMessageActions> record = _ports.actionsFor ? _ports.actionsFor(meta) : std::nullopt;
  const QString text = record ? record->message->text : QString();
  _ports.viewer.share(this, shareRequestFor(this, text, contentType, meta, path));
}

// Finds the item by upload id, since an index could have shifted by the time a delete is done. An
// id that is no longer listed changes nothing, so a second call for the same file is harmless.
void MediaGalleryScreen::removeItem(const FileMessageMeta& meta) {
  const int i = mediaGalleryIndexOf(_items, meta.uploadId);
  if (i < 0) return;
  // The last item is not removed; the screen closes with it still in the list, so current() stays
  // valid until the end.
  if (_items.size() == 1) {
    kit::closeRoute(this);
    return;
  }
  // Moves to the item before the removed one. The upper bound is the last index after the removal:
  // with 4 items, removing 2 gives 1, and removing 0 gives 0, where the former second item now
  // stands.
  const int next = std::clamp(i - 1, 0, int(_items.size()) - 2);
  _items.removeAt(i);
  // Set before the jump, because the page view reports changed pages during it and
  // configurePages() then reads this index.
  _currentIndex = next;
  _zoomLock = false;
  _pageView->setScrollEnabled(true);
  _captionExpanded = false;
  _pageView->jumpTo(next);
  // The jump does not always announce a new index. With two items and the second removed, the
  // layout has already clamped the view's index to 0, so settling there sees no change; the pages
  // and bars are therefore updated here.
  configurePages();
  refresh();
}

}  // namespace app

namespace app {

// The items and ports are copied into the builder, so it does not depend on the caller's objects.
// The start index may lie outside the list, as the screen clamps it.
kit::Route* openMediaGallery(QWidget* context, QList<MediaGalleryItem> items, int initialIndex,
                             MediaGalleryPorts ports) {
  qInfo().noquote() << QStringLiteral("[media] gallery | opened items=%1 index=%2").arg(items.size()).arg(initialIndex);
  return kit::openAppScreen(
      context,
      [items, initialIndex, ports](QWidget*) -> QWidget* { return new MediaGalleryScreen(items, initialIndex, ports); },
      kit::ScreenPresentation::fullscreen, QStringLiteral("MediaGalleryScreen"));
}

}  // namespace app
