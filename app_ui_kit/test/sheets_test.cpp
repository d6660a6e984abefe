// Sheet presentation, standard sheets, menus and popups, offscreen.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/keyboard.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/overlay_stacking.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

// Shared sheet body for most tests. The builder's parent argument is ignored, and the object names
// "field" and "openInner" are what the tests search for, so renaming one makes findChild return
// null. The minimum height keeps the sheet tall enough to be placed and measured.
QWidget* textSheet(QWidget*) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  auto* edit = new QLineEdit;
  edit->setObjectName("field");
  l->addWidget(edit);
  auto* open = new QPushButton("open inner");
  open->setObjectName("openInner");
  l->addWidget(open);
  w->setMinimumHeight(200);
  return w;
}

// Maps to window coordinates, so that rectangles of widgets with different parents can be compared
// directly.
QRect windowRect(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

class Sheets : public ::testing::Test {
 protected:
  // Built before the test body and destroyed after it, so it outlives the TestWindow and the other
  // locals of each test.
  KitEnvironment env;
};

}  // namespace

TEST_F(Sheets, AdaptiveSheetIsACardFrom600AndABottomSheetBelow) {
  // The two widths are the last value on each side of the breakpoint: 600 is already a card, 599
  // is still a bottom sheet.
  for (auto [width, form] : {std::pair{600, SheetForm::centredCard}, std::pair{599, SheetForm::bottomSheet}}) {
    TestWindow win(QSize(width, 700));
    Route* route = openAppBottomSheet(win.home, textSheet);
    QApplication::processEvents();
    EXPECT_EQ(sheetFormOf(route), form) << width;
    auto* card = findIn<SheetCard>(route);
    // surfaceRect() is in the card's own coordinates; adding the card's position gives the
    // coordinates of its parent, which the edges below are checked in.
    const QRect surface = card->surfaceRect().translated(card->pos());
    if (form == SheetForm::centredCard) {
      EXPECT_EQ(surface.width(), 480);
      // Centred: (600 - 480) / 2 = 60.
      EXPECT_EQ(surface.left(), 60);
    } else {
      EXPECT_EQ(surface.width(), width);
      // QRect::bottom() is top + height - 1, so a surface that touches the lower edge of a 700
      // high window ends at 699.
      EXPECT_EQ(surface.bottom(), 699);
      EXPECT_TRUE(findIn<AppBottomSheetHandle>(route)->showsGrabber());
    }
    // The surface takes at most 85 % of the window height, here 595 of 700.
    EXPECT_LE(surface.height(), int(700 * 0.85));
  }
}

TEST_F(Sheets, ResizeAcrossTheBreakpointKeepsTypedText) {
  TestWindow win(QSize(800, 700));
  Route* route = openAppBottomSheet(win.home, textSheet);
  // Keeps the pointer from before the resize. Comparing it later shows that the change of form
  // moved the same field over; a rebuilt sheet with copied text would fail.
  auto* field = route->view()->findChild<QLineEdit*>("field");
  QTest::keyClicks(field, "draft");
  win.resize(QSize(500, 700));
  EXPECT_EQ(sheetFormOf(route), SheetForm::bottomSheet);
  EXPECT_EQ(route->view()->findChild<QLineEdit*>("field"), field);
  EXPECT_EQ(field->text(), "draft");
  win.resize(QSize(700, 700));
  EXPECT_EQ(sheetFormOf(route), SheetForm::centredCard);
}

TEST_F(Sheets, InnerSheetStaysInTheCardAndEndsWithIt) {
  TestWindow win(QSize(800, 700));
  auto outer = watch(showAppBottomSheet<int>(win.home, textSheet));
  // The sheet's route is on the navigator as soon as showAppBottomSheet returns, so current() is
  // already the outer sheet here.
  Route* outerRoute = win.nav->current();
  auto* host = findIn<CenteredSheetHost>(outerRoute);
  // A widget inside the card serves as the context. From there the inner sheet goes to the card's
  // nested navigator; opened from win.home it would have no reason to stay in the card.
  QWidget* inside = outerRoute->view()->findChild<QPushButton*>("openInner");
  Route* inner = openAppBottomSheet(inside, [](QWidget*) { return new StyledLabel("inner", StyledLabel::Role::bodyLarge); });
  QApplication::processEvents();
  EXPECT_EQ(sheetFormOf(inner), SheetForm::innerSheet);
  EXPECT_EQ(inner->navigator(), host->nestedNavigator());
  EXPECT_TRUE(host->hasSheets());
  EXPECT_TRUE(host->isAncestorOf(inner->view()));
  auto* innerCard = findIn<SheetCard>(inner);
  EXPECT_TRUE(windowRect(host).contains(windowRect(innerCard)));
  EXPECT_TRUE(DragDismissibleSheetScope::of(findIn<StyledLabel>(inner)));

  // Closing the inner sheet gives the card's content the pointer again.
  inner->navigator()->pop();
  QApplication::processEvents();
  EXPECT_FALSE(host->hasSheets());
  // The nested navigator lies over the card's content. With no sheet in it, it has to let mouse
  // events through, or the buttons below could not be clicked.
  EXPECT_TRUE(host->nestedNavigator()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // Ends the outer sheet while an inner one is still open: the inner route must complete too, so
  // that nothing goes on waiting for it, and the 5 must reach the outer sheet's caller.
  Route* again = openAppBottomSheet(inside, [](QWidget*) { return new StyledLabel("x", StyledLabel::Role::bodyLarge); });
  win.nav->pop(5);
  EXPECT_TRUE(again->isCompleted());
  ASSERT_TRUE(outer->done);
  EXPECT_EQ(*outer->value, 5);
}

TEST_F(Sheets, DraggingAnInnerSheetClosesItUnlessTheLockIsHeld) {
  TestWindow win(QSize(800, 700));
  openAppBottomSheet(win.home, textSheet);
  QWidget* inside = win.nav->current()->view()->findChild<QPushButton*>("openInner");
  // Each turn opens a new inner sheet, so the hold taken in the first turn does not keep the
  // second sheet from closing.
  for (bool locked : {true, false}) {
    Route* inner = openAppBottomSheet(inside, [](QWidget*) {
      auto* w = new QWidget;
      w->setFixedHeight(200);
      return w;
    });
    auto* handle = findIn<AppBottomSheetHandle>(inner);
    if (locked) SheetDragLockScope::maybeOf(handle->content())->hold();
    // The drag goes 170 pixels down, from y 30 to y 200, on a sheet whose content is 200 high: far
    // enough to dismiss it when no lock is held.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 30));
    QTest::mouseMove(handle, QPoint(50, 200));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 200));
    EXPECT_EQ(inner->isCompleted(), !locked);
    // The locked sheet survived the drag, so it is closed by hand; otherwise the next turn would
    // open its sheet on top of it.
    if (locked) inner->navigator()->pop();
    QApplication::processEvents();
  }
}

TEST_F(Sheets, BarrierClosesWithNothingUnlessNotDismissible) {
  TestWindow win(QSize(800, 700));
  auto sheet = watch(showAppBottomSheet<int>(win.home, textSheet));
  // (5, 5) is on the barrier: a 480 wide card centred in 800 begins at x 160.
  click(win.nav->current()->view(), QPoint(5, 5));
  ASSERT_TRUE(sheet->done);
  // The task did finish, but with an empty answer, which is how a caller tells a dismissal from a
  // chosen value.
  EXPECT_FALSE(sheet->value->has_value());

  // The false makes the sheet ignore clicks on its barrier; the same click as above must leave the
  // route open.
  Route* fixed = openCenteredSheetDialog(win.home, textSheet, {std::nullopt, false, 0});
  click(fixed->view(), QPoint(5, 5));
  EXPECT_FALSE(fixed->isCompleted());
}

TEST_F(Sheets, CentredCardOpensNextToTheClickedButtonOrAtTheClick) {
  TestWindow win(QSize(800, 600));
  auto* button = new QPushButton("More", win.home);
  // The button spans y 560 to 592 in a window 600 high, so only 8 pixels are left below it.
  button->setGeometry(650, 560, 120, 32);
  button->show();
  // nearCaller() works from the last recorded pointer position, so it must be recorded before the
  // sheet opens. (700, 570) lies inside the button, which makes the button the anchor.
  LastPointerPosition::record(QPointF(700, 570));
  Route* near = openCenteredSheetDialog(win.home, textSheet, {SheetAnchor::nearCaller()});
  auto* card = findIn<SheetCard>(near);
  const QRect surface = card->surfaceRect().translated(card->pos());
  // bottom() + 1 is the edge just past the last row of pixels; it ends 2 pixels above the button's
  // top, at 558.
  EXPECT_EQ(surface.bottom() + 1, 560 - 2);  // above the button: no room below
  // The card keeps 8 pixels from the window's sides, although the button reaches to x 770 and the
  // card is much wider than it.
  EXPECT_GE(surface.left(), 8);
  EXPECT_LE(surface.right(), 800 - 8);

  // A click inside that card opens the next card at the same place.
  LastPointerPosition::record(QPointF(surface.center()));
  // Has to be resolved while the first card is still open, since the recorded point only counts as
  // inside that card as long as it is there.
  auto resolved = SheetAnchor::nearCaller().resolve(win.home);
  ASSERT_TRUE(std::holds_alternative<SheetAnchor::Near>(resolved.value()));
  win.nav->pop();
  QApplication::processEvents();

  // No button is under this point, so the click itself is the anchor. It is so near the corner
  // that the card ends up against the 8 pixel margin on both axes.
  LastPointerPosition::record(QPointF(20, 20));
  Route* atClick = openCenteredSheetDialog(win.home, textSheet, {SheetAnchor::nearCaller()});
  auto* c2 = findIn<SheetCard>(atClick);
  EXPECT_EQ(c2->surfaceRect().translated(c2->pos()).topLeft(), QPoint(8, 8));
}

TEST_F(Sheets, SearchFieldFromNineItems) {
  TestWindow win(QSize(800, 700));
  // The search limit passed below is 8, and the field appears only above it: 8 items give none, 9
  // items give one.
  for (int count : {8, 9}) {
    QList<ChoiceItem> items;
    for (int i = 0; i < count; ++i) items.append({QStringLiteral("Item %1").arg(i), i});
    auto task = watch(showSingleChoiceSheet<int>(win.home, items, {std::nullopt, "Pick", SingleChoiceSearch{"Search", "None", 8}}));
    Route* r = win.nav->current();
    EXPECT_EQ(r->view()->findChild<QLineEdit*>() != nullptr, count == 9) << count;
    // Answers the sheet as a chosen item would, and closes it so that the next turn starts from an
    // empty window.
    win.nav->pop(3);
    ASSERT_TRUE(task->done);
    EXPECT_EQ(*task->value, 3);
  }
  // Without a search configuration the kit copy never searches.
  QList<ChoiceItem> many;
  for (int i = 0; i < 20; ++i) many.append({QString::number(i), i});
  Route* plain = openSingleChoiceSheet(win.home, many);
  EXPECT_EQ(plain->view()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(Sheets, MultiToggleSelectsAllClearsAllAndAnswersOnlyThroughItsCheck) {
  TestWindow win(QSize(800, 700));
  const QList<ChoiceItem> items{{"Debug", "debug"}, {"Info", "info"}, {"Error", "error"}};
  // Every call opens a fresh sheet that starts with only "info" selected.
  const auto open = [&] { return watch(showMultiToggleSheet(win.home, "Levels", "All levels", items, {"info"})); };
  // Looks the switches up on the current route at each call, because every opened sheet has its
  // own widgets.
  const auto switches = [&] { return win.nav->current()->view()->findChildren<SettingsSwitch*>(); };
  const auto titleBar = [&] { return win.nav->current()->view()->findChild<SheetTitleBar*>(); };

  auto confirmed = open();
  QList<SettingsSwitch*> s = switches();
  ASSERT_EQ(s.size(), 4);  // all, then one per item
  // The first switch stands for the whole set, so it is off while only one of the three items is
  // selected.
  EXPECT_FALSE(s[0]->isChecked());
  EXPECT_TRUE(s[2]->isChecked());
  s[0]->click();  // some selected: all
  EXPECT_TRUE(s[0]->isChecked() && s[1]->isChecked() && s[2]->isChecked() && s[3]->isChecked());
  s[0]->click();  // all selected: none
  EXPECT_FALSE(s[0]->isChecked() || s[1]->isChecked() || s[2]->isChecked() || s[3]->isChecked());
  // Error is switched on before Debug on purpose: the order of the clicks is what the expected
  // answer below depends on.
  s[3]->click();
  s[1]->click();
  EXPECT_FALSE(s[0]->isChecked());
  titleBar()->actionButton()->click();
  ASSERT_TRUE(confirmed->done);
  // The answer follows the order of selection, error then debug, and not the order of the items,
  // where debug comes first.
  EXPECT_EQ(*confirmed->value, (QVariantList{"error", "debug"}));

  // Edited, then closed with the close button or the barrier: nothing, not the edited set.
  for (bool barrier : {false, true}) {
    auto closed = open();
    // Changes the set from {info} to all three, so that a sheet which wrongly returned its edited
    // state on closing would be noticed.
    switches()[0]->click();
    ASSERT_TRUE(titleBar()->closeButtonShown());
    if (barrier) {
      click(win.nav->current()->view(), QPoint(5, 5));
    } else {
      titleBar()->closeButton()->click();
    }
    ASSERT_TRUE(closed->done) << barrier;
    EXPECT_FALSE(closed->value->has_value()) << barrier;
  }
}

TEST_F(Sheets, ConfirmationKeys) {
  TestWindow win(QSize(800, 700));
  struct Case {
    bool escDismisses;
    Qt::Key key;
    std::optional<bool> expected;
  };
  // Escape gives no answer when escDismisses is set and counts as Cancel (false) when it is not;
  // Return confirms with true. A caller can therefore tell "closed" from "declined" only with
  // escDismisses on.
  for (const Case& c : {Case{true, Qt::Key_Escape, std::nullopt}, Case{false, Qt::Key_Escape, false},
                        Case{false, Qt::Key_Return, true}}) {
    auto task = watch(showAppConfirmBottomSheet(win.home, "Cancel", "Delete", Icon::deleteIcon, "Sure?", {c.escDismisses}));
    // The key goes to whatever has the focus, so this also requires that the sheet took the
    // keyboard when it opened.
    QTest::keyClick(QApplication::focusWidget(), c.key);
    ASSERT_TRUE(task->done);
    EXPECT_EQ(*task->value, c.expected);
  }
}

TEST_F(Sheets, MenuBecomesAPopupEvenOnANarrowWindow) {
  // At 400 wide, ordinary content would become a bottom sheet; an AppBottomSheetMenu as content
  // overrides the width rule.
  TestWindow win(QSize(400, 700));
  LastPointerPosition::record(QPointF(100, 100));
  auto menu = [](QWidget*) -> QWidget* {
    return new AppBottomSheetMenu({AppBottomSheetMenuItem(Icon::reply, "Reply", [](QWidget* row) { closeRoute(row, 1); }),
                                   AppBottomSheetMenuItem(Icon::deleteIcon, "Delete", nullptr, true)});
  };
  auto task = watch(showAppBottomSheet<int>(win.home, menu));
  Route* popup = win.nav->current();
  EXPECT_EQ(sheetFormOf(popup), SheetForm::popup);
  auto* card = findIn<SheetCard>(popup);
  const QRect surface = card->surfaceRect().translated(card->pos());
  EXPECT_LE(surface.width(), 400);
  // The popup starts at the recorded x and 2 pixels below the recorded y: (100, 100) gives (100,
  // 102).
  EXPECT_EQ(surface.topLeft(), QPoint(100, 102));
  auto rows = popup->view()->findChildren<MenuRow*>();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->form(), MenuRow::Form::popup);
  // The first row's callback closes the route it sits in with 1, which is the value the task must
  // deliver.
  click(rows[0]);
  ASSERT_TRUE(task->done);
  EXPECT_EQ(*task->value, 1);

  // The application's policy does the same whatever its options.
  Route* app = openAppBottomSheet(win.home, menu, AppSheetOptions{std::nullopt, false, false, false});
  EXPECT_EQ(sheetFormOf(app), SheetForm::popup);
}

// A popup is as wide as its longest label needs, in any script: no label is cut.
TEST_F(Sheets, PopupRowsAreWideEnoughForTheirLabels) {
  TestWindow win(QSize(900, 600));
  LastPointerPosition::record(QPointF(100, 100));
  // Latin, Cyrillic, Arabic and Bengali: the last ones may be drawn with fallback fonts, whose
  // widths an estimate from the Latin font would miss.
  const QStringList labels{"Delete chats", "Delete account", "Удалить аккаунт", "حذف الحساب", "অ্যাকাউন্ট মুছুন"};
  QList<MenuEntry> entries;
  for (const QString& label : labels) entries << AppBottomSheetMenuItem(Icon::deleteIcon, label, nullptr, true);
  Route* popup = openDesktopPopupMenu(win.home, [entries](QWidget*) -> QWidget* { return new AppBottomSheetMenu(entries); });
  const auto rows = popup->view()->findChildren<MenuRow*>();
  ASSERT_EQ(rows.size(), labels.size());
  for (MenuRow* row : rows) {
    // Measures the label with the row's own theme font at weight 400 and adds the row's fixed 70
    // pixels beside the text (16 + 24 + 14 + 16). A change to the row's layout has to be repeated
    // in this sum.
    const qreal needed = textWidth(row->text(), ThemeData::of(row).text.titleMedium.withWeight(400)) + 16 + 24 + 14 + 16;
    EXPECT_GE(row->width(), needed) << row->text().toStdString();
  }
}

// The keyboard in a popup menu: Down reaches the first row, the arrows walk
// the enabled rows, Enter chooses the focused one.
TEST_F(Sheets, ArrowsWalkAPopupMenuAndEnterChooses) {
  TestWindow win(QSize(800, 600));
  LastPointerPosition::record(QPointF(100, 100));
  auto menu = [](QWidget*) -> QWidget* {
    return new AppBottomSheetMenu({AppBottomSheetMenuItem(Icon::reply, "Reply", [](QWidget* row) { closeRoute(row, 1); }),
                                   AppBottomSheetMenuItem(Icon::copy, "Copy", [](QWidget* row) { closeRoute(row, 2); }, false, false),
                                   AppBottomSheetMenuItem(Icon::deleteIcon, "Delete", [](QWidget* row) { closeRoute(row, 3); }, true)});
  };
  auto task = watch(showAppBottomSheet<int>(win.home, menu));
  QApplication::processEvents();
  auto rows = win.nav->current()->view()->findChildren<MenuRow*>();
  ASSERT_EQ(rows.size(), 3);
  // Before this key the focus is not yet on a row. Each key is sent to the widget focused at that
  // moment, as the focus moves with every step.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[0]);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[2]) << "the disabled row is passed over";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[2]) << "the last row stays";
  // The focus is on Delete, whose callback closes with 3; Copy would have given 2.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(task->done);
  EXPECT_EQ(*task->value, 3);
}

// The focus ring shows around what the keyboard reached and goes with a press.
TEST_F(Sheets, TheFocusRingFollowsTheKeyboardAndGoesWithAPress) {
  TestWindow win(QSize(800, 600));
  auto* first = new QPushButton("first", win.home);
  auto* second = new QPushButton("second", win.home);
  first->setGeometry(100, 100, 80, 30);
  second->setGeometry(300, 100, 80, 30);
  first->show();
  second->show();
  FocusRing* ring = FocusRing::install(win.window.get());
  EXPECT_EQ(FocusRing::install(win.window.get()), ring) << "one per window";
  QTest::mouseClick(first, Qt::LeftButton);
  // Sets the focus with a mouse reason explicitly, because whether a click focuses a button
  // depends on the platform's focus policy.
  first->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(ring->isVisible()) << "a pointer's focus shows no ring";
  // Tab moves the focus from first to second with a real key press, which is what makes the ring
  // appear.
  QTest::keyClick(first, Qt::Key_Tab);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), second);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->target(), second);
  // The target's rectangle is mapped to the window, the coordinates the ring's geometry is
  // compared in; the ring must enclose the whole button.
  EXPECT_TRUE(ring->geometry().contains(QRect(second->mapTo(win.window.get(), QPoint(0, 0)), second->size())));
  QTest::mousePress(first, Qt::LeftButton);
  QTest::mouseRelease(first, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(ring->isVisible());
  // A focused widget that hides passes the focus on with a Tab reason: no key moved it, no ring.
  first->setFocus(Qt::MouseFocusReason);
  first->hide();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), second);
  EXPECT_FALSE(ring->isVisible());
}

TEST_F(Sheets, PopupFromAButtonNearTheRightEdge) {
  TestWindow win(QSize(800, 600));
  auto* button = new QPushButton("⋮", win.home);
  // The button's right edge is 750 + 40 = 790, so its last pixel column is 789; its lower edge is
  // 20 + 40 = 60, and a gap of 2 puts the popup's top at 62.
  button->setGeometry(750, 20, 40, 40);
  button->show();
  LastPointerPosition::record(QPointF(770, 40));
  Route* popup = openDesktopPopupMenu(win.home, [](QWidget*) -> QWidget* {
    return new AppBottomSheetMenu({AppBottomSheetMenuItem(Icon::settings, "Settings with a long label", nullptr)});
  });
  auto* card = findIn<SheetCard>(popup);
  const QRect surface = card->surfaceRect().translated(card->pos());
  EXPECT_EQ(surface.right(), 789);  // right edges aligned
  EXPECT_EQ(surface.top(), 62);     // 2 below the button
}

TEST_F(Sheets, ApplicationPolicyPicksTheHost) {
  TestWindow win(QSize(900, 700));
  // DesktopLayout is state shared by the whole process, so it is reset before the test and again
  // at its end; a left pane that stayed active would change the form of sheets in later tests.
  DesktopLayout::reset();
  Route* narrow = openAppBottomSheet(win.home, textSheet, AppSheetOptions{});
  // The window is 900 wide, yet without a left pane the application's policy does not choose the
  // card: here the pane decides, not the width.
  EXPECT_EQ(sheetFormOf(narrow), SheetForm::innerSheet);  // a modal bottom sheet on the host
  win.nav->pop();
  DesktopLayout::setLeftPaneActive([] { return true; });
  Route* wide = openAppBottomSheet(win.home, textSheet, AppSheetOptions{std::nullopt, std::nullopt, false});
  EXPECT_EQ(sheetFormOf(wide), SheetForm::centredCard);
  // The third option, false, makes the barrier inert, so the route is still open and has to be
  // popped by hand.
  click(wide->view(), QPoint(3, 3));
  EXPECT_FALSE(wide->isCompleted());
  win.nav->pop();
  // openAppScreen: in the pane when there is one, else a full-screen page.
  EXPECT_EQ(openAppScreen(win.home, [](QWidget*) { return new QWidget; }, ScreenPresentation::inPane)->opaque(), true);
  DesktopLayout::reset();
}

TEST_F(Sheets, TitleBarHidesItsCloseButtonOnDragDismissibleSheets) {
  TestWindow win(QSize(800, 700));
  openAppBottomSheet(win.home, textSheet);
  QWidget* inside = win.nav->current()->view()->findChild<QPushButton*>("openInner");
  Route* inner = openAppBottomSheet(inside, [](QWidget*) { return new SheetTitleBar({"Title"}); });
  // A title bar with only a title drops its close button, since the sheet can be dragged away; one
  // with an action, as below, keeps it.
  EXPECT_FALSE(findIn<SheetTitleBar>(inner)->closeButtonShown());
  inner->navigator()->pop();
  Route* withAction = openAppBottomSheet(inside, [](QWidget*) {
    return new SheetTitleBar({"Title", QString(), nullptr, Icon::check, [] {}});
  });
  EXPECT_TRUE(findIn<SheetTitleBar>(withAction)->closeButtonShown());
}

TEST_F(Sheets, BarrierDimsTheScreensBelow) {
  TestWindow win(QSize(800, 600));
  // Makes the page paint its own background, so that the sampled pixel has a defined colour before
  // the sheet opens.
  win.home->setAutoFillBackground(true);
  const QColor before = win.window->grab().toImage().pixelColor(4, 4);
  openAppBottomSheet(win.home, textSheet);
  QApplication::processEvents();
  const QColor after = win.window->grab().toImage().pixelColor(4, 4);
  // Pixel (4, 4) lies outside the card, so only the barrier can darken it. Lightness runs from 0
  // to 255, and a drop of more than 40 rules out a mere rounding difference.
  EXPECT_LT(after.lightness(), before.lightness() - 40);
}

namespace {

TEST_F(Sheets, ACardClosedDuringItsEntranceDoesNotShowAgain) {
  Motion::setReduced(false);  // real entrance and exit (Qt's animation time)
  TestWindow win(QSize(1024, 720));
  bool closedInTime = false;
  for (int attempt = 0; attempt < 3 && !closedInTime; ++attempt) {
    auto* route = qobject_cast<ModalSheetRoute*>(openAppBottomSheet(win.home, textSheet));
    ASSERT_NE(route, nullptr);
    // Becomes null when the route is deleted, which is how the waits below recognise the end of
    // the exit.
    QPointer<ModalSheetRoute> guard(route);
    QPointer<SheetCard> card = route->card();
    // Close late in the entrance, so that the entrance would end before the exit.
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 150 && !route->entranceDone()) QTest::qWait(5);
    // Read before the pop, because only a route closed with its entrance still running tests
    // anything here.
    closedInTime = !route->entranceDone();
    win.nav->pop();
    if (!closedInTime) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !guard; }, 2000)) << "the exit never ended";
      continue;  // a slow machine finished the entrance first: try again
    }
    // The condition runs at every poll until the route is gone, so it also works as a sampler: the
    // card must be hidden from the first poll on, and one visible sample is enough to fail.
    bool shownAgain = false;
    const bool exited = QTest::qWaitFor(
        [&] {
          if (card && card->isVisible()) shownAgain = true;
          return !guard;
        },
        2000);
    EXPECT_TRUE(exited) << "the exit never ended";
    EXPECT_FALSE(shownAgain) << "the card came back when the entrance ended";
  }
  // If the entrance finished first in all three attempts, the case was never exercised, and the
  // test fails instead of passing without a check.
  EXPECT_TRUE(closedInTime);
}

}  // namespace

namespace {

// What a flow awaiting a sheet went through.
struct FlowLog {
  bool dismissed = false;  // the first sheet completed without a value
  bool reacted = false;    // its context was still there afterwards
  bool secondCompleted = false;
  bool ended = false;      // the coroutine frame is gone
};
// Lives in the coroutine's frame, so its destructor records the end of the flow on every way out,
// including the early co_return. The log must outlive the frame.
struct EndMark {
  FlowLog* log;
  ~EndMark() { log->ended = true; }
};

// Awaits a sheet; on its dismissal, while the context is still shown, shows
// a toast and awaits a second sheet, as flows that react to a close do.
QCoro::Task<> reactingFlow(QWidget* context, FlowLog* log) {
  EndMark mark{log};
  // The context may be deleted while the flow is suspended; the QPointer then reads null, where
  // the plain pointer would dangle.
  QPointer<QWidget> ctx(context);
  RouteAwaiter first{openAppBottomSheet(context, textSheet), QVariant()};
  const QVariant value = co_await first;
  // A dismissed sheet delivers an invalid QVariant, one closed with a value a valid one.
  log->dismissed = !value.isValid();
  if (!ctx) co_return;
  log->reacted = true;
  showApplicationToast(ctx, "closed");
  RouteAwaiter second{openAppBottomSheet(ctx, textSheet), QVariant()};
  co_await second;
  log->secondCompleted = true;
}

// A window whose root navigator sits in a holder widget, so that either the
// window or only the navigator's parent can be deleted.
struct HeldNavigator {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QWidget* holder = new QWidget(window.get());
  Navigator* nav = new Navigator(holder);
  QWidget* home = nullptr;
  HeldNavigator() {
    ThemeData::install(window.get(), ThemeData::forBrightness(Brightness::light));
    window->resize(800, 600);
    holder->setGeometry(0, 0, 800, 600);
    nav->setGeometry(0, 0, 800, 600);
    nav->push(new PageRoute([this](QWidget*) { return home = new QWidget; }));
    window->show();
    QApplication::processEvents();
  }
};

// processEvents() alone does not carry out a deleteLater() posted at this loop level, so deferred
// deletes are sent explicitly. One round can post new events, such as a flow resuming and its
// widgets going away, hence several.
void drainEvents() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// Awaits a page, then gives the keyboard to the input (as the composer does
// after its emoji picker).
QCoro::Task<> focusAfterPage(Route* page, QPointer<QWidget> input) {
  RouteAwaiter closed{page, QVariant()};
  co_await closed;
  if (input) input->setFocus();
}

// The keyboard goes back to where it was when a page closes, unless whoever
// awaited the page moved it: then it stays there.
TEST_F(Sheets, TheAwaiterOfAClosedPageDecidesWhereTheKeyboardGoes) {
  TestWindow win(QSize(800, 600));
  auto* button = new QPushButton("open", win.home);  // the page's opener had the keyboard
  auto* input = new QLineEdit(win.home);
  button->show();
  input->show();
  button->setFocus();
  QApplication::processEvents();
  Route* page = win.nav->push(new PageRoute([](QWidget*) { return new QLineEdit; }));
  QApplication::processEvents();
  // The flow has to be waiting before the page is popped, so that it resumes from that close and
  // moves the focus.
  app::fireAndForget(focusAfterPage(page, input), QStringLiteral("test"));
  win.nav->pop(QVariant(1));
  QApplication::processEvents();
  // Asks the window for its focus widget instead of the application, so the result does not depend
  // on whether the window is active. The button had the focus before the page opened, so finding
  // the input here shows that the awaiter's choice won.
  EXPECT_EQ(win.window->focusWidget(), input);

  win.nav->push(new PageRoute([](QWidget*) { return new QLineEdit; }));  // nobody moves it: it comes back
  QApplication::processEvents();
  win.nav->pop(QVariant(1));
  QApplication::processEvents();
  EXPECT_EQ(win.window->focusWidget(), input);
}

TEST_F(Sheets, AWindowClosedWhileAFlowAwaitsItsSheetEndsTheFlowAfterTheTeardown) {
  for (bool wholeWindow : {true, false}) {
    SCOPED_TRACE(wholeWindow ? "the window is deleted" : "the navigator's parent is deleted");
    HeldNavigator held;
    FlowLog log;
    // The coroutine runs at once up to its first co_await, so the sheet is on the navigator when
    // the call returns: with the page that makes the two routes checked below.
    reactingFlow(held.home, &log);
    QApplication::processEvents();
    ASSERT_EQ(held.nav->routes().size(), 2);
    if (wholeWindow) {
      held.window.reset();
    } else {
      delete held.holder;
    }
    // Checked before any event is processed. Closing the sheet may only schedule the flow; resumed
    // in the middle of the destructors, it would work with half-destroyed widgets.
    EXPECT_FALSE(log.dismissed) << "the flow ran inside the teardown";
    drainEvents();
    EXPECT_TRUE(log.dismissed);
    EXPECT_FALSE(log.reacted);  // its context went with the navigator
    // The log is a local of this turn, so the flow has to be over before the turn ends.
    EXPECT_TRUE(log.ended);
  }
}

// A route that keeps on top (the relock screen) stays above whatever comes
// after it: a sheet that an awaited flow opens goes beneath it, hidden and
// without the keyboard, and so does a loading overlay; a loading overlay that
// was up before it goes beneath it too. Once it is gone the sheet shows and
// takes the keyboard.
TEST_F(Sheets, ARouteThatKeepsOnTopStaysAboveSheetsAndOverlaysThatComeLater) {
  TestWindow win(QSize(800, 600));
  LoadingOverlay::show(win.home);
  QLineEdit* pin = nullptr;
  // The builder fills pin when the route is built, so pin is usable only after the push below.
  auto* lock = new PageRoute([&pin](QWidget*) {
    auto* page = new QWidget;
    pin = new QLineEdit(page);
    return page;
  });
  // Set before the push, so that the route already counts as the top one when it is inserted.
  keepOnTop(lock);
  win.nav->push(lock);
  pin->setFocus();
  QApplication::processEvents();
  // The last overlay entry is drawn above the others, so this compares the real stacking and not
  // just the navigator's idea of its current route.
  const auto lockIsTopEntry = [&] { return win.nav->overlay()->entries().last() == lock->view(); };
  EXPECT_TRUE(lockIsTopEntry()) << "above the loading overlay that was up before";
  LoadingOverlay::hide();

  // The flow's loading overlay, then its sheet.
  LoadingOverlay::show(win.home);
  EXPECT_TRUE(lockIsTopEntry());
  EXPECT_EQ(win.window->focusWidget(), pin);
  LoadingOverlay::hide();
  Route* sheet = openAppBottomSheet(win.home, textSheet);
  QApplication::processEvents();
  // The sheet was pushed later, yet the lock stays current: the sheet was inserted beneath it.
  EXPECT_EQ(win.nav->current(), lock);
  EXPECT_TRUE(lockIsTopEntry());
  EXPECT_FALSE(sheet->view()->isVisible());
  EXPECT_EQ(win.window->focusWidget(), pin);
  showAppToast(win.home, "later");
  EXPECT_TRUE(lockIsTopEntry());

  win.nav->removeRoute(lock);
  QApplication::processEvents();
  EXPECT_EQ(win.nav->current(), sheet);
  EXPECT_TRUE(sheet->view()->isVisible());
  // Either the sheet's own view or one of its children may hold the keyboard; both count as the
  // sheet having it.
  EXPECT_TRUE(sheet->view()->isAncestorOf(win.window->focusWidget()) || win.window->focusWidget() == sheet->view());
  // Pushes go on top again.
  Route* next = openAppBottomSheet(win.home, textSheet);
  EXPECT_EQ(win.nav->current(), next);
}

}  // namespace
