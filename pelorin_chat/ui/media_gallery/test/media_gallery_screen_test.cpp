// The gallery offscreen: the clamped index, the counter and the keys, the
// removal after a delete, the overlays, the sender label, the caption, the
// zoom lock, and the video pages with the fake player (one live player at a
// time, a late start retired, a restart on return, the end, taps, Retry).
#include <QAbstractButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointingDevice>
#include <QTest>
#include <QWindow>

#include "app_core_kit/fire_and_forget.h"
#include "gallery_fixture.h"
#include "ui/message_actions/message_reaction_chips_row.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace app::test {
namespace {

// Each text in its own place, in the user's language.
TEST(MediaGalleryTexts, TheGalleryAndViewerTextsComeFromTheLanguage) {
  // The expected strings are written out in full here, so a changed translation or two texts in
  // swapped fields shows up as a mismatch at a known place in the list.
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const MediaViewerTexts viewer = mediaViewerTextsOf(en);
  EXPECT_EQ(QStringList({viewer.loading, viewer.retry, viewer.openInExternalApp, viewer.videoFormatUnsupported,
                         viewer.fileNotReadyForShare}),
            QStringList({"Loading…", "Retry", "Open in another app", "This video format isn't supported on this device",
                         "File is still loading"}));
  // The counter takes the one-based position first and the total second: counter(2, 7) puts the 2
  // in front of the Arabic word and the 7 after it.
  const MediaGalleryTexts ar = mediaGalleryTextsOf(lookupAppLocalizations(AppLocale::fromName(u"ar")));
  EXPECT_EQ(ar.counter(2, 7), QString::fromUtf8("2 من 7"));
  EXPECT_EQ(ar.me, QString::fromUtf8("أنا"));
  EXPECT_EQ(ar.sharedVideo, QString::fromUtf8("شارك فيديو"));
  // Texts built without any localizations already hold English wording, so a default object can be
  // shown as it is.
  EXPECT_EQ(MediaGalleryTexts().counter(3, 12), "3 of 12");
}

TEST_F(MediaGalleryScreenTest, AGalleryOfOneItemHasNoCounterInertKeysAndClosesWhenItIsDeleted) {
  MediaGalleryScreen* screen = open({item(1, false)}, 0);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->counterText(), "");
  // animating() is read straight after each key press, before events are processed again: a page
  // turn that had wrongly started would still be running and be caught.
  for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Space}) {
    QTest::keyClick(screen, k);
    EXPECT_FALSE(screen->pageView()->animating()) << k;
    EXPECT_EQ(screen->currentIndex(), 0);
  }
  // Delete comes last because it takes the gallery with it. The checks that follow read the
  // fixture's own records and leave the screen pointer alone, since its route is closed by then.
  QTest::keyClick(screen, Qt::Key_Delete);
  settle();
  EXPECT_EQ(deletes, 1);
  EXPECT_FALSE(viewerOpen()) << "deleting the only item closes the gallery";
}

TEST_F(MediaGalleryScreenTest, TheInitialIndexIsClampedIntoTheList) {
  // With three items the valid indexes are 0 to 2: 5 and 3 fall back to 2 (3 is the first value
  // past the end), -4 rises to 0, and 1 is kept as given.
  const struct {
    int initial;
    int shown;
  } cases[] = {{5, 2}, {3, 2}, {-4, 0}, {1, 1}};
  for (const auto& c : cases) {
    MediaGalleryScreen* screen = open({item(1, false), item(2, false), item(3, false)}, c.initial);
    EXPECT_EQ(screen->currentIndex(), c.shown) << c.initial;
    // The index counts from zero, the counter and the picture names from one: an initial 5 is
    // shown as index 2, which reads "3 of 3" over img-3.
    EXPECT_EQ(screen->counterText(), QStringLiteral("%1 of 3").arg(c.shown + 1));
    EXPECT_EQ(shownPage(screen), QStringLiteral("img-%1").arg(c.shown + 1));
    // Each case closes its gallery before the next one opens, so that the checks do not run on a
    // screen stacked over an earlier one.
    kit::closeRoute(screen);
    settle();
  }
}

TEST_F(MediaGalleryScreenTest, TheKeysMoveBetweenPagesAndStopAtTheEnds) {
  // Starting at index 1 of four leaves room on both sides: Right goes to 2, End to 3, and Home
  // then has a real distance to travel back.
  MediaGalleryScreen* screen = open({item(1, false), item(2, false), item(3, false), item(4, false)}, 1);
  key(screen, Qt::Key_Right);
  EXPECT_EQ(screen->currentIndex(), 2);
  key(screen, Qt::Key_End);
  EXPECT_EQ(screen->currentIndex(), 3);
  EXPECT_EQ(screen->counterText(), "4 of 4");
  // A plain keyClick with no waiting in between: if the key did start a turn, animating() has to
  // be read before the turn is over, or the check would pass for the wrong reason.
  QTest::keyClick(screen, Qt::Key_PageDown);
  EXPECT_FALSE(screen->pageView()->animating()) << "next at the end does nothing";
  key(screen, Qt::Key_Home);
  EXPECT_EQ(screen->currentIndex(), 0);
  EXPECT_EQ(shownPage(screen), "img-1");
  QTest::keyClick(screen, Qt::Key_Left);
  EXPECT_FALSE(screen->pageView()->animating());
  // Space is a third way forward, here from index 0 to 1, beside Right and Page Down.
  key(screen, Qt::Key_Space);
  EXPECT_EQ(screen->currentIndex(), 1);
  // Only the shown page lives once the animation ends.
  EXPECT_EQ(screen->pageView()->livePages().size(), 1);
  QTest::keyClick(screen, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(viewerOpen());
}

TEST_F(MediaGalleryScreenTest, DeletingAnItemShowsTheOneBeforeItOrTheNewFirst) {
  MediaGalleryScreen* screen = open({item(1, false), item(2, false), item(3, false)}, 0);
  // Nothing stands before index 0, so the index stays where it is and the following item moves
  // into it. The page has to be rebuilt although the index number did not change, which is why the
  // shown picture is checked too.
  QTest::keyClick(screen, Qt::Key_Delete);
  settle();
  ASSERT_TRUE(viewerOpen());
  EXPECT_EQ(screen->items().size(), 2);
  EXPECT_EQ(screen->currentIndex(), 0);
  EXPECT_EQ(shownPage(screen), "img-2") << "the former item 1, now at index 0";
  kit::closeRoute(screen);
  settle();

  // The other branch: deleting index 2 of three steps back to index 1, and the counter takes its
  // total from the shortened list, giving "2 of 2".
  screen = open({item(1, false), item(2, false), item(3, false)}, 2);
  QTest::keyClick(screen, Qt::Key_Delete);
  settle();
  EXPECT_EQ(screen->currentIndex(), 1);
  EXPECT_EQ(shownPage(screen), "img-2");
  EXPECT_EQ(screen->counterText(), "2 of 2");
  // An upload id the gallery does not hold changes nothing.
  screen->removeItem(item(9, false).meta);
  EXPECT_EQ(screen->items().size(), 2);
}

TEST_F(MediaGalleryScreenTest, OverlaysStartHiddenOnAVideoAndShownOnAnImageAndFadeTogether) {
  // Both halves open the same list and differ only in the starting index, so the overlays' first
  // state comes from the kind of the item shown and not from what the list holds.
  MediaGalleryScreen* video = open({item(1, true), item(2, false)}, 0);
  EXPECT_FALSE(video->uiVisible());
  // A widget faded to nothing still receives clicks in Qt. The bars therefore need this attribute
  // as well, or they would swallow taps meant for the page beneath them.
  EXPECT_TRUE(video->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "hidden overlays take no input";
  EXPECT_TRUE(video->bottomBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(video->overlayOpacity(), 0);
  kit::closeRoute(video);
  settle();

  MediaGalleryScreen* image = open({item(1, true), item(2, false)}, 1);
  EXPECT_TRUE(image->uiVisible());
  EXPECT_FALSE(image->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The picture arrives while its page is already open. The wait below is needed because the tap
  // has to land on a view that holds an image.
  readyPicture(2);
  auto* page = static_cast<GalleryImagePage*>(image->pageView()->pageAt(1));
  ASSERT_TRUE(QTest::qWaitFor([page] { return page->imageView()->hasImage(); }, 5000));
  // A tap on the picture toggles the overlays; they fade over 180 ms.
  QTest::mouseClick(page->imageView(), Qt::LeftButton, {}, page->imageView()->rect().center());
  // The flag and the mouse attribute change at once, and only the opacity takes time. Code that
  // asks whether the overlays are up should read uiVisible(), as overlayOpacity() is still above
  // 0.5 at this moment.
  EXPECT_FALSE(image->uiVisible());
  EXPECT_TRUE(image->bottomBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_GT(image->overlayOpacity(), 0.5) << "the fade has only begun";
  EXPECT_TRUE(QTest::qWaitFor([image] { return image->overlayOpacity() == 0; }, 1000));
  // Toggling back must end at exactly 1, not near it, since the fade is compared by equality in
  // both directions.
  image->toggleUi();
  EXPECT_TRUE(QTest::qWaitFor([image] { return image->overlayOpacity() == 1; }, 1000));
}

TEST_F(MediaGalleryScreenTest, APictureKeptOnlyOnDiskShowsItsPreviewAndThenTheWholePicture) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(testPictureBytes(QSize(3200, 2400)));
  // Closed before the download is reported as ready: QFile buffers its writes, and a reader could
  // otherwise find the picture cut short.
  file.close();
  MediaGalleryScreen* screen = open({item(2, false)}, 0);
  // The ready state carries a path and no bytes, so the page has to read the picture from the
  // file. It is set after open() and thus reaches a page that is already waiting.
  downloads.set(2, DownloadedFileReady{{}, QStringLiteral("image/png"), path, {}, {}});
  auto* page = static_cast<GalleryImagePage*>(screen->pageView()->pageAt(0));
  // Waiting for hasFullImage() goes past the preview; the size check then proves that the whole
  // 3200 by 2400 picture was loaded and not a scaled copy.
  ASSERT_TRUE(QTest::qWaitFor([page] { return page->imageView()->hasFullImage(); }, 10000));
  EXPECT_EQ(page->imageView()->fullSize(), QSize(3200, 2400));
}

TEST_F(MediaGalleryScreenTest, TheSenderLabelIsMeForOwnItemsAndForAnEmptyName) {
  // Three cases in one list: another user with a name, another user with an empty name, and the
  // account's own item. The last one does carry the name Ana, which "Me" has to override.
  MediaGalleryScreen* screen =
      open({item(1, false, {}, QStringLiteral("Bo")), item(2, false, {}, QString()),
            item(3, false, {}, QStringLiteral("Ana"), true)},
           0);
  EXPECT_EQ(screen->senderLabel(), "Bo");
  screen->senderPill()->click();
  EXPECT_EQ(userSheets, QStringList({"u-bo"}));
  key(screen, Qt::Key_Right);
  EXPECT_EQ(screen->senderLabel(), "Me") << "another user's item without a name";
  key(screen, Qt::Key_Right);
  EXPECT_EQ(screen->senderLabel(), "Me");
  screen->senderPill()->click();
  EXPECT_EQ(userSheets.size(), 1) << "the account's own item opens no user sheet";
}

TEST_F(MediaGalleryScreenTest, TheShownItemsReactionsFollowTheStateTheirChipsToggleAndShowWhoReacted) {
  const auto reaction = [](const QString& symbol, const QString& user) {
    return *MessageReaction::fromParts(std::nullopt, std::nullopt, symbol, symbol, user, DateTime::utc(0), DateTime::utc(0));
  };
  // This map plays the chat's state. The ports below read it by reference, so replacing an entry
  // is enough to change what the gallery finds at its next lookup.
  std::map<QString, ChatMessage> messages;
  // Three reactions but two symbols: the two hearts share one chip with a count of 2, the thumb
  // gets its own.
  messages.insert_or_assign("m1", ChatMessage(ChatMessageFields{
                            .id = "m1", .chatId = "c",
                            .reactions = {reaction("❤️", "u1"), reaction("👍", "u9"), reaction("❤️", "me")}}));
  messages.insert_or_assign("m2", ChatMessage(ChatMessageFields{.id = "m2", .chatId = "c"}));
  AppData data;
  data.accountQrId = "me";  // no account name: "Me"
  // u1 is the only contact. u9 is left out on purpose of the lookup, so that a user without a
  // known name is covered as well.
  data.pelorinContacts = {PelorinContact{.id = "u1", .name = "Uma"}};
  QList<std::function<void()>> watchers;
  QStringList toggled;
  MediaGalleryReactionPorts r;
  r.message = [&messages](const QString& id) -> std::optional<ChatMessage> {
    const auto it = messages.find(id);
    if (it == messages.end()) return std::nullopt;
    return it->second;
  };
  // The callbacks are only collected here. Nothing tells the gallery about a change until the test
  // runs them itself.
  r.watch = [&watchers](QObject*, std::function<void()> changed) { watchers.append(std::move(changed)); };
  r.data = [&data] { return &data; };
  // Toggling is written down and not applied to the map, so the chips stay the same for the long
  // press that follows.
  r.toggle = [&toggled](const ChatMessage& m, const QString& symbol) { toggled << m->id + " " + symbol; };
  // Assigned before open(), so that the gallery is built with these ports.
  reactionPorts = r;
  readyPicture(1);
  readyPicture(2);
  MediaGalleryScreen* screen = open({item(1, false), item(2, false)}, 0);
  ReactionChipsView* chips = screen->reactionChips();
  ASSERT_NE(chips, nullptr);
  EXPECT_TRUE(chips->isVisible());
  EXPECT_EQ(chips->row().entryEmojis(), (QStringList{"❤️", "👍"}));
  // The chips are painted parts of one view and not widgets, so their places come from the row's
  // layout at the view's present width. A symbol without a chip records a failure and returns the
  // point (0, 0), and the test runs on.
  const auto centreOf = [chips](const QString& emoji) {
    for (const MessageReactionChipsRow::Chip& c : chips->row().layout(chips->width()))
      if (c.emoji == emoji) return c.box.center().toPoint();
    ADD_FAILURE() << "no chip " << emoji.toStdString();
    return QPoint();
  };

  // A tap toggles the account's reaction on the shown message.
  QTest::mouseClick(chips, Qt::LeftButton, {}, centreOf("👍"));
  EXPECT_EQ(toggled, QStringList{"m1 👍"});

  // A long press shows who reacted: the account as "Me", a contact by name, a stranger by id.
  const int before = int(navigator->routes().size());
  QTest::mousePress(chips, Qt::LeftButton, {}, centreOf("❤️"));
  // The long press is timed by the fixture's clock, so moving that clock replaces a real wait. It
  // has to happen between press and release; with the release first, the gesture would be a tap.
  clock.advance(ReactionChipsView::kLongPress);
  QTest::mouseRelease(chips, Qt::LeftButton, {}, centreOf("❤️"));
  settle();
  EXPECT_EQ(toggled.size(), 1) << "a long press is not a tap";
  // The sheet is a route of its own on top of the gallery, hence one more than before.
  ASSERT_EQ(int(navigator->routes().size()), before + 1);
  auto* body = navigator->current()->view()->findChild<ReactionUsersBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->sheet().symbol, "❤️");
  EXPECT_EQ(body->sheet().count, 2);
  // The titles come in the order of the reactions: u1 is found among the contacts as Uma, then the
  // account itself, which has no name in this data, becomes "Me".
  QStringList names;
  for (const ReactionUserRow& row : body->sheet().rows) names << row.title;
  EXPECT_EQ(names, (QStringList{"Uma", "Me"}));
  // The sheet is taken off again, which brings the route count back to the value the later check
  // compares with.
  navigator->pop();
  settle();
  // The rows are built directly here, without a sheet on screen. This has to run while m1 still
  // holds the thumb, since the next step replaces its reactions.
  EXPECT_EQ(galleryReactionUsersSheet(data, messages.at("m1")->reactions, "👍", "Me").rows.first().title, "u9");

  // The thumb goes meanwhile: its sheet no longer opens; the chips follow the state.
  messages.insert_or_assign("m1", messages.at("m1").copyWith({.reactions = QList<MessageReaction>{reaction("❤️", "u1"), reaction("😮", "u1")}}));
  // Changing the map alone reaches nobody; running the stored callbacks is what makes the chips
  // read the message again.
  for (const auto& changed : watchers) changed();
  EXPECT_TRUE(chips->row().entryEmojis().contains("😮"));
  // The message passed in no longer has a thumb, so there is no one to list. The call is a task
  // that is started and not awaited, and settle() gives it the chance to open a route before the
  // count is compared.
  fireAndForget(screen->_showReactionUsersSheet(messages.at("m1"), "👍"), "test");
  settle();
  EXPECT_EQ(int(navigator->routes().size()), before);

  // Another item without reactions hides the chips.
  key(screen, Qt::Key_Right);
  EXPECT_FALSE(chips->isVisible());
}

TEST_F(MediaGalleryScreenTest, OnlyACaptionExpandsAndAnotherItemCollapsesIt) {
  // Twenty-one lines, far more than the 80 pixels of the collapsed area can hold, so that
  // expanding has a visible effect and runs into the upper limit too.
  const QString longCaption = QStringLiteral("line\n").repeated(20) + QStringLiteral("end");
  MediaGalleryScreen* screen = open({item(1, false, longCaption), item(2, false), item(3, true)}, 0);
  EXPECT_EQ(screen->captionText(), longCaption);
  auto* area = screen->findChild<QWidget*>(QStringLiteral("galleryCaptionArea"));
  const int collapsed = area->height();
  EXPECT_LE(collapsed, 80);
  // The click is sent to the bar itself, near its right edge. The later steps call tapBottomBar()
  // directly and flip the same state.
  QTest::mouseClick(screen->bottomBar(), Qt::LeftButton, {}, QPoint(screen->bottomBar()->width() - 4, 4));
  EXPECT_TRUE(screen->captionExpanded());
  EXPECT_GT(area->height(), collapsed);
  // An expanded caption may take at most 40 percent of the screen's height, and the extra 1 allows
  // for rounding: on a screen 600 high the limit here is 241.
  EXPECT_LE(area->height(), int(screen->height() * 0.4) + 1);
  screen->tapBottomBar();
  EXPECT_FALSE(screen->captionExpanded());
  // Expanded once more, because the page turn that follows needs something to collapse.
  screen->tapBottomBar();
  key(screen, Qt::Key_Right);
  EXPECT_FALSE(screen->captionExpanded()) << "a new item starts collapsed";
  // An item without a caption shows a sentence about its kind instead. That text is not empty, so
  // whether the bar can expand must not be decided from captionText().
  EXPECT_EQ(screen->captionText(), "shared a photo");
  screen->tapBottomBar();
  EXPECT_FALSE(screen->captionExpanded()) << "no caption, nothing to expand";
  key(screen, Qt::Key_Right);
  EXPECT_EQ(screen->captionText(), "shared a video");
}

TEST_F(MediaGalleryScreenTest, TheZoomLockRefusesSwipesWhileTheKeysStillMoveAndClearIt) {
  // The middle page has a neighbour on each side, so a refused swipe cannot be mistaken for one
  // that simply had nowhere to go.
  MediaGalleryScreen* screen = open({item(1, false), item(2, false), item(3, false)}, 1);
  readyPicture(2);
  auto* page = static_cast<GalleryImagePage*>(screen->pageView()->pageAt(1));
  ASSERT_TRUE(QTest::qWaitFor([page] { return page->imageView()->hasImage(); }, 5000));
  const auto swipeLeft = [screen] {
    // On the page view, which stays in place while its pages move.
    QWidget* target = screen->pageView();
    const QPoint from(target->width() * 3 / 4, target->height() / 2);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    // Twenty moves of 20 pixels with 5 ms between them form a drag with a course, as a hand would
    // make it, and not a single jump of 400.
    for (int dx = 20; dx <= 400; dx += 20) QTest::mouseMove(target, from - QPoint(dx, 0), 5);
    QTest::mouseRelease(target, Qt::LeftButton, {}, from - QPoint(400, 0), 5);
    (void)QTest::qWaitFor([screen] { return !screen->pageView()->animating(); }, 2000);
    settle();
  };
  // The test sets no lock itself: zooming the picture to twice the fit is what turns it on,
  // through the page and up to the screen.
  page->imageView()->zoomTo(2.0, QPointF(page->width() / 2.0, page->height() / 2.0));
  EXPECT_TRUE(screen->zoomLock());
  swipeLeft();
  EXPECT_EQ(screen->currentIndex(), 1) << "a zoomed picture keeps its page";
  // The lock holds back swipes only. The key leaves the zoomed page, and the lock must go with it,
  // or the next page would refuse swipes without being zoomed.
  key(screen, Qt::Key_Right);
  EXPECT_EQ(screen->currentIndex(), 2);
  EXPECT_FALSE(screen->zoomLock());
  // At the fit a swipe changes the page again (backwards from the end).
  key(screen, Qt::Key_Left);
  // Fetched again, since pages other than the shown one are dropped after a turn and the earlier
  // pointer may be stale. The page that comes back is at the fit, so the lock is off.
  page = static_cast<GalleryImagePage*>(screen->pageView()->pageAt(1));
  ASSERT_TRUE(page);
  EXPECT_FALSE(screen->zoomLock());
  swipeLeft();
  EXPECT_EQ(screen->currentIndex(), 2);
}

// A finger on a touch screen: the pages follow it (through the mouse events Qt
// makes of an unhandled touch), a zoomed picture keeps its page.
TEST_F(MediaGalleryScreenTest, TouchSwipesPageAndTheZoomLockRefusesThem) {
  MediaGalleryScreen* screen = open({item(1, false), item(2, false), item(3, false)}, 0);
  readyPicture(1);
  auto* first = static_cast<GalleryImagePage*>(screen->pageView()->pageAt(0));
  ASSERT_TRUE(QTest::qWaitFor([first] { return first->imageView()->hasImage(); }, 5000));
  // Static, so that a repeated run in the same process uses the device already registered with Qt
  // and does not add another.
  static QPointingDevice* finger = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  // The touches go to the native window and not to a widget, so that Qt's own delivery runs,
  // including the step that turns an unhandled touch into mouse events.
  QWindow* window = screen->window()->windowHandle();
  ASSERT_TRUE(window);
  const auto swipe = [&](int dx) {
    QWidget* view = screen->pageView();
    // Touch points are given relative to the window, so the middle of the page view is mapped into
    // its coordinates first.
    const QPoint from = view->mapTo(view->window(), QPoint(view->width() / 2, view->height() / 2));
    // Each statement makes a temporary touch sequence that sends its event when it is destroyed at
    // the end of the line. Press, moves and release thus arrive one after the other.
    QTest::touchEvent(window, finger).press(0, from, window);
    for (int step = 1; step <= 10; ++step) {
      QTest::qWait(5);
      // Multiplying before dividing keeps the steps in whole numbers: for -300 the finger passes
      // -30, -60 and so on to -300, for 40 it goes 4, 8 up to 40.
      QTest::touchEvent(window, finger).move(0, from + QPoint(dx * step / 10, 0), window);
    }
    QTest::touchEvent(window, finger).release(0, from + QPoint(dx, 0), window);
    (void)QTest::qWaitFor([screen] { return !screen->pageView()->animating(); }, 2000);
    settle();
  };
  swipe(-300);
  EXPECT_EQ(screen->currentIndex(), 1) << "a swipe towards the start shows the next item";
  swipe(300);
  EXPECT_EQ(screen->currentIndex(), 0) << "and back";
  swipe(40);
  EXPECT_EQ(screen->currentIndex(), 0) << "nothing before the first item";

  // The pages were made again on the way back: zoom the one shown now.
  auto* shown = static_cast<GalleryImagePage*>(screen->pageView()->pageAt(0));
  ASSERT_TRUE(shown);
  ASSERT_TRUE(QTest::qWaitFor([shown] { return shown->imageView()->hasImage(); }, 5000));
  shown->imageView()->zoomTo(2.0, QPointF(shown->width() / 2.0, shown->height() / 2.0));
  ASSERT_TRUE(screen->zoomLock());
  swipe(-300);
  EXPECT_EQ(screen->currentIndex(), 0) << "a zoomed picture keeps its page";
}

TEST_F(MediaGalleryScreenTest, ReadOnlyChatsHaveNoReactReplyOrMoreAndTheRecordsActionsShowOtherwise) {
  // The setting is changed before each open(), and the second case gets a new gallery: this test
  // does not expect an open one to follow the change.
  withActions = false;
  MediaGalleryScreen* screen = open({item(1, false), item(2, false)}, 0);
  // isVisibleTo() asks whether the button is hidden within the screen, whatever the state of the
  // window around it.
  EXPECT_FALSE(screen->reactButton()->isVisibleTo(screen));
  EXPECT_FALSE(screen->replyButton()->isVisibleTo(screen));
  EXPECT_FALSE(screen->moreButton()->isVisibleTo(screen));
  QTest::mouseClick(screen->pageView(), Qt::RightButton, {}, QPoint(20, 200));
  settle();
  EXPECT_TRUE(menus.isEmpty());
  kit::closeRoute(screen);
  settle();
  // Reply, More and the right-click menu come with the record's actions. React is looked up
  // separately and stays hidden, so the buttons must not be switched as one group.
  withActions = true;
  screen = open({item(1, false), item(2, false)}, 0);
  EXPECT_TRUE(screen->replyButton()->isVisibleTo(screen));
  EXPECT_TRUE(screen->moreButton()->isVisibleTo(screen));
  EXPECT_FALSE(screen->reactButton()->isVisibleTo(screen)) << "the record has no react action";
  QTest::mouseClick(screen->pageView(), Qt::RightButton, {}, QPoint(20, 200));
  settle();
  EXPECT_EQ(menus.size(), 1);
}

// ---- video pages ----------------------------------------------------------

TEST_F(MediaGalleryScreenTest, SwipingThroughThirtyVideosNeverKeepsMoreThanOnePlayer) {
  QList<MediaGalleryItem> items;
  // The files are made ready before the gallery opens, so a page can start its player as soon as
  // it becomes current and the count below is not held back by downloads.
  for (int i = 1; i <= 30; ++i) {
    items.append(item(i, true));
    readyVideo(i);
  }
  MediaGalleryScreen* screen = open(items, 0);
  settle();
  // Thirty ready videos and one player: being ready is not enough, a page has to be the current
  // one.
  ASSERT_EQ(players.created.size(), 1u);
  int most = playersAlive();
  for (int i = 1; i < 30; ++i) {
    QTest::keyClick(screen, Qt::Key_Right);
    // While a turn is running two pages can be live, and that is where two players could overlap.
    // The count is therefore sampled every 10 ms during the animation and once more after it.
    while (screen->pageView()->animating()) {
      QTest::qWait(10);
      most = std::max(most, playersAlive());
    }
    settle();
    most = std::max(most, playersAlive());
    ASSERT_EQ(screen->currentIndex(), i);
  }
  EXPECT_EQ(players.created.size(), 30u) << "each video played when it was current";
  EXPECT_EQ(most, 1);
  EXPECT_EQ(playersAlive(), 1);
  kit::closeRoute(screen);
  settle();
  EXPECT_EQ(playersAlive(), 0) << "closing retires the last one";
}

TEST_F(MediaGalleryScreenTest, APlayerThatStartsAfterItsPageWasLeftIsRetiredAndNeverGetsTheSeekBar) {
  // With this setting the start stays open until releaseInitialize() is called, which lets the
  // test leave the page in the middle of it.
  players.configure = [](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; };
  readyVideo(1);
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  settle();
  ASSERT_EQ(players.created.size(), 1u);
  FakeMediaPlayer& late = players.last();
  key(screen, Qt::Key_Right);
  // Switched to ready before the release, so the start succeeds after all. A failed start would
  // not show whether a late success is thrown away.
  late.init = FakeMediaPlayer::Init::ready;
  late.releaseInitialize();
  settle();
  EXPECT_TRUE(late.disposed());
  EXPECT_FALSE(late.calls.contains("play"));
  EXPECT_EQ(screen->activeController(), nullptr);
  EXPECT_FALSE(screen->seekBandShown());
}

TEST_F(MediaGalleryScreenTest, AVideoPlaysWhenCurrentShowsTheSeekBarAndRestartsFromTheBeginningOnReturn) {
  readyVideo(1);
  readyPicture(2);
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  settle();
  ASSERT_EQ(players.created.size(), 1u);
  FakeMediaPlayer& first = players.last();
  // The order matters: looping is switched off before play, so that the video comes to an end and
  // does not begin again.
  EXPECT_EQ(first.calls, QStringList({"initialize", "setLooping 0", "play"}));
  EXPECT_EQ(screen->activeController(), &first);
  EXPECT_TRUE(screen->seekBandShown());
  // Four seconds in, there is a position that could be carried over by mistake; the second
  // player's 0 below shows that it was not.
  first.reportPosition(std::chrono::milliseconds(4000));
  key(screen, Qt::Key_Right);
  EXPECT_TRUE(first.disposed()) << "leaving the page retires its player at once";
  EXPECT_FALSE(screen->seekBandShown());
  key(screen, Qt::Key_Left);
  ASSERT_EQ(players.created.size(), 2u);
  FakeMediaPlayer& second = players.last();
  EXPECT_EQ(second.calls, QStringList({"initialize", "setLooping 0", "play"}));
  EXPECT_EQ(second.value().position.count(), 0) << "a new player from the start";
  EXPECT_TRUE(screen->seekBandShown());
}

TEST_F(MediaGalleryScreenTest, AFinishedVideoStaysPausedWithThePlayButtonAndTheTapsDoTheirOwnThing) {
  readyVideo(1);
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  settle();
  auto* page = static_cast<GalleryVideoPage*>(screen->pageView()->pageAt(0));
  ASSERT_TRUE(page->playerView());
  GalleryPlayerView* view = page->playerView();
  FakeMediaPlayer& player = players.last();
  EXPECT_FALSE(screen->uiVisible());
  EXPECT_FALSE(view->centreButtonShown()) << "playing without the overlays";
  // A tap on the video toggles the overlays, not playback.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
  // The centre button follows the overlays while the video plays, so the tap brings up both, and
  // the list of calls shows that the player was not touched.
  EXPECT_TRUE(screen->uiVisible());
  EXPECT_TRUE(view->centreButtonShown());
  EXPECT_FALSE(player.calls.contains("pause"));
  // A tap on the centre button pauses, and leaves the overlays alone.
  QTest::mouseClick(view->centreButton(), Qt::LeftButton, {}, view->centreButton()->rect().center());
  settle();
  // The one button does both jobs, depending on whether the player is playing. Only the change to
  // playing touches the overlays; a pause leaves them up.
  EXPECT_EQ(player.calls.last(), "pause");
  EXPECT_TRUE(screen->uiVisible());
  // Playing again from the button hides the overlays.
  QTest::mouseClick(view->centreButton(), Qt::LeftButton, {}, view->centreButton()->rect().center());
  settle();
  EXPECT_EQ(player.calls.last(), "play");
  EXPECT_FALSE(screen->uiVisible());
  // The overlays are hidden at this point, so the button that appears now is due to the end of the
  // video alone. The player must not be disposed here, as it still holds the last frame.
  player.reportCompleted();
  settle();
  EXPECT_FALSE(player.value().playing);
  EXPECT_TRUE(view->centreButtonShown()) << "the end shows the play button";
  EXPECT_EQ(page->playerView(), view) << "the last frame stays";
  EXPECT_FALSE(player.disposed());
}

TEST_F(MediaGalleryScreenTest, RetryAfterAStartErrorFetchesTheFileAgain) {
  // Ready without bytes or a file: the temporary copy fails, the page shows the error.
  downloads.set(1, DownloadedFileReady{{}, QStringLiteral("video/mp4"), std::nullopt, {}, {}});
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  settle();
  auto* page = static_cast<GalleryVideoPage*>(screen->pageView()->pageAt(0));
  ASSERT_EQ(page->shown(), GalleryPage::Shown::error);
  EXPECT_EQ(page->errorBlock()->message(), "the file holds no bytes");
  // The failure comes before a player is made, so there is none to clean up.
  EXPECT_TRUE(players.created.empty());
  // Only the difference is checked, since opening the page has already caused loads of its own.
  const int loadsBefore = int(downloads.loads.size());
  page->errorBlock()->retryButton()->click();
  settle();
  // Retry drops the stored result for upload 1 and then asks for the file once more. The page
  // waits in the loading state until a new result comes in.
  EXPECT_EQ(downloads.invalidated, QList<qint64>({1}));
  EXPECT_EQ(int(downloads.loads.size()), loadsBefore + 1);
  EXPECT_EQ(page->shown(), GalleryPage::Shown::loading);
  // The second result has a usable file, and the same page goes on to its content without being
  // opened again.
  readyVideo(1);
  settle();
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_EQ(page->shown(), GalleryPage::Shown::content);
}

TEST_F(MediaGalleryScreenTest, AnUnplayableVideoOffersToOpenItElsewhere) {
  players.configure = [](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::notPlayable; };
  readyVideo(1);
  MediaGalleryScreen* screen = open({item(1, true)}, 0);
  settle();
  auto* page = static_cast<GalleryVideoPage*>(screen->pageView()->pageAt(0));
  // A format the device cannot play is a state of its own, apart from the error state: the block
  // shows another message and offers the open button in place of Retry.
  ASSERT_EQ(page->shown(), GalleryPage::Shown::unsupported);
  EXPECT_EQ(page->errorBlock()->message(), "This video format isn't supported on this device");
  EXPECT_FALSE(page->errorBlock()->retryButton()->isVisibleTo(page));
  page->errorBlock()->openButton()->click();
  settle();
  ASSERT_EQ(opens.size(), 1);
  EXPECT_EQ(opens[0].uploadId, 1);
}

}  // namespace
}  // namespace app::test
