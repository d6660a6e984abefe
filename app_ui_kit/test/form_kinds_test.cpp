// The further field kinds offscreen: the contact box and the large contact
// picker, the search input, multi-line text fields and the animated text
// under a field.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVariantAnimation>
#include <cmath>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/effects.h"
#include "app_ui_kit/form_contact_fields.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

namespace {

class FieldKinds : public ::testing::Test {
 protected:
  // Made anew for each test. Timed effects such as the shake run on its clock, so a test ends them
  // by advancing it, without waiting.
  KitEnvironment env;
};

}  // namespace

// Walks through the box's states on a 300 px wide row and checks where its parts lie, then checks
// that a form field passes its error on to the box.
TEST_F(FieldKinds, ContactBoxShowsTheChoosePillOrTheContact) {
  TestWindow win;
  struct Case {
    const char* name;
    QString contact;
    bool avatar, tappable;
    Qt::LayoutDirection direction;
  };
  for (const Case& c : {Case{"nobody chosen", "", false, true, Qt::LeftToRight},
                        Case{"nobody chosen, right to left", "", false, true, Qt::RightToLeft},
                        Case{"chosen, inert", "Olga Smirnova", false, false, Qt::LeftToRight},
                        Case{"chosen with an avatar, tappable", "Olga Smirnova", true, true, Qt::LeftToRight}}) {
    SCOPED_TRACE(c.name);
    int taps = 0;
    auto* avatar = c.avatar ? new InitialsAvatar("Olga Smirnova", 12) : nullptr;
    // An empty function in place of the tap handler is what makes the box inert.
    AppUserFieldBox box({c.contact, avatar, c.tappable ? std::function<void()>([&] { ++taps; }) : nullptr}, win.home);
    box.setLayoutDirection(c.direction);
    box.setGeometry(0, 0, 300, box.sizeHint().height());
    box.show();
    EXPECT_EQ(box.height(), 48);
    if (c.contact.isEmpty()) {
      // A 52 x 36 pill at the row's end, 2 px from the box's edge.
      const QRectF pill = box.choosePillRect();
      EXPECT_EQ(pill.size(), QSizeF(52, 36));
      // The pill mirrors with the layout: it ends at 300 - 2 = 298 from left to right, and starts
      // at 2 from right to left.
      EXPECT_EQ(c.direction == Qt::RightToLeft ? pill.left() : pill.right(), c.direction == Qt::RightToLeft ? 2 : 298);
      EXPECT_TRUE(box.nameRect().isEmpty());
    } else {
      EXPECT_TRUE(box.choosePillRect().isEmpty());
      const QRectF name = box.nameRect();
      // The avatar's 12 is a radius: 12 px of padding, a 24 px picture and an 8 px gap put the
      // name at 44.
      EXPECT_EQ(name.left(), c.avatar ? 12 + 24 + 8 : 12);
      if (c.tappable) {
        // The 18 px icon starts at 272 and is centred in the 48 px height: (48 - 18) / 2 = 15.
        EXPECT_EQ(box.closeIconRect(), QRectF(300 - 2 - 8 - 18, 15, 18, 18));
        // The name stops 8 px before the icon, at 264, so a long name cannot run under it.
        EXPECT_EQ(name.right(), 300 - 2 - 8 - 18 - 8);
        EXPECT_EQ(avatar->geometry(), QRect(12, 12, 24, 24));
      } else {
        EXPECT_TRUE(box.closeIconRect().isEmpty());  // no close icon, 14 px at the end
        EXPECT_EQ(name.right(), 300 - 2 - 14);
      }
    }
    // A press in the middle of the row, away from both the pill and the close icon: the whole box
    // is the target.
    click(&box, QPoint(150, 24));
    EXPECT_EQ(taps, c.tappable ? 1 : 0);
  }

  // In a form field: the frame's label, and the error on the box.
  AppFormField::Options o;
  o.type = AppFormField::Type::user;
  o.label = "To";
  o.errorText = QString("Choose who gets it");
  auto* field = new AppFormField(o, win.home);
  ASSERT_NE(field->frame(), nullptr);
  auto* box = qobject_cast<AppUserFieldBox*>(field->contactBox());
  ASSERT_NE(box, nullptr);
  // The error given in the options reaches the box without any later call to setErrorText().
  EXPECT_TRUE(box->hasError());
  field->setErrorText(std::nullopt);
  EXPECT_FALSE(box->hasError());
}

TEST_F(FieldKinds, HeroPickerLooks) {
  TestWindow win;
  const ThemeData t = ThemeData::of(win.home);
  {
    AppUserHeroBox none({{}, nullptr, [] {}}, "Who to?", win.home);
    // The box has no fixed height; heightForWidth() gives the one that belongs to this width, and
    // the positions below rely on it.
    none.resize(360, none.heightForWidth(360));
    // (360 - 72) / 2 = 144.
    EXPECT_EQ(none.circleRect(), QRectF(144, 8, 72, 72));  // centred, 8 px from the top
    EXPECT_TRUE(none.badgeRect().isEmpty());
    EXPECT_EQ(none.caption(), "Who to?");
    EXPECT_EQ(none.captionColor(), t.colors.onSurfaceVariant);
    EXPECT_EQ(none.captionRect().top(), 8 + 72 + 8);
    none.setHasError(true);
    // The error changes only the colours here; the caption keeps its words.
    EXPECT_EQ(none.captionColor(), t.colors.error);
    EXPECT_EQ(none.circleColor(), t.colors.error);
  }
  {
    // Chosen and tappable: a 77.5 px stack, the circle at its bottom left and
    // the 22 px badge at its top right.
    AppUserHeroBox chosen({"Olga Smirnova", nullptr, [] {}}, "Who to?", win.home);
    chosen.resize(360, chosen.heightForWidth(360));
    const QRectF area = chosen.avatarAreaRect();
    EXPECT_EQ(area.size(), QSizeF(77.5, 77.5));
    // The area is 77.5 - 72 = 5.5 px larger than the circle each way, so the badge reaches that
    // far past the circle's top and right edges.
    EXPECT_EQ(chosen.circleRect(), QRectF(area.left(), area.bottom() - 72, 72, 72));
    EXPECT_EQ(chosen.badgeRect(), QRectF(area.right() - 22, area.top(), 22, 22));
    EXPECT_EQ(chosen.caption(), "Olga Smirnova");
    EXPECT_EQ(chosen.captionColor(), t.colors.onSurface);
  }
  {
    // Chosen with an avatar and no tap: the avatar alone, no circle and no badge.
    auto* avatar = new InitialsAvatar("Olga Smirnova", 36);
    AppUserHeroBox inert({"Olga Smirnova", avatar, nullptr}, "Who to?", win.home);
    inert.setGeometry(0, 0, 360, inert.heightForWidth(360));
    inert.show();
    EXPECT_TRUE(inert.circleRect().isEmpty());
    EXPECT_TRUE(inert.badgeRect().isEmpty());
    // Without the badge there is no 77.5 px area, so the 72 px avatar is centred by itself, in the
    // place of the empty circle.
    EXPECT_EQ(avatar->geometry(), QRect(144, 8, 72, 72));
  }
}

// The ring: 24 arcs of 8.25 degrees every 15 degrees, clockwise from the right.
TEST_F(FieldKinds, DashedCircleLeavesGapsBetweenItsArcs) {
  // Paints the ring on a transparent picture and returns the opacity at one angle: high on an arc,
  // near zero in a gap.
  auto inkAt = [](bool dashed, qreal degrees) {
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintDashedCircle(p, QRectF(4, 4, 72, 72), Qt::black, dashed);
    p.end();
    // Samples 0.75 px inside the outer edge, where the line is painted. The picture's y runs
    // downwards, so growing angles go clockwise.
    const qreal r = 36 - 0.75, a = degrees * M_PI / 180;
    return qAlpha(image.pixel(int(std::lround(40 + r * std::cos(a))), int(std::lround(40 + r * std::sin(a)))));
  };
  // Each angle is 4 degrees into a step, near the middle of its arc: 19 = 15 + 4 and 349 = 345 +
  // 4.
  for (qreal inArc : {4.0, 19.0, 94.0, 349.0}) EXPECT_GT(inkAt(true, inArc), 60) << inArc;
  // Each angle is 12 degrees into a step, between the arc's end at 8.25 and the next start at 15.
  // The limits leave room for smoothed edges.
  for (qreal inGap : {12.0, 27.0, 102.0, 357.0}) EXPECT_LT(inkAt(true, inGap), 40) << inGap;
  // The same angle has ink on the solid ring, so the empty reading above comes from the gap and
  // not from a misplaced sample.
  EXPECT_GT(inkAt(false, 12.0), 60);
}

TEST_F(FieldKinds, HeroFieldShakesAgainOnEachSubmitAttemptWhileTheErrorStays) {
  TestWindow win(QSize(420, 700));
  bool chosen = false;
  AppFormController controller;
  AppFormField* hero = nullptr;
  AppForm::Options o;
  o.controller = &controller;
  o.submitLabel = "Send";
  AppFormFieldConfig f;
  // Reads the flag by reference, so setting it later in the test makes the field valid without
  // touching the form.
  f.validator = [&chosen]() -> std::optional<QString> {
    if (!chosen) return QString("Choose who gets it");
    return std::nullopt;
  };
  // Runs when the form builds its fields, which is why hero is checked only after the page is
  // pushed and the events are processed.
  f.builder = [&hero](const AppFormFieldHooks& hooks) {
    AppFormField::Options ho;
    ho.type = AppFormField::Type::userHero;
    ho.label = "Who to?";
    ho.onTap = [] {};
    hero = new AppFormField(ho);
    return hero->bind(hooks);
  };
  o.fields.push_back(std::move(f));
  o.onSubmit = []() -> QCoro::Task<> { co_return; };
  // The options are moved out of the test's variable, so this builder can run only once, and while
  // that variable is alive.
  win.nav->push(new PageRoute([&o](QWidget*) { return new AppForm(std::move(o)); }));
  QApplication::processEvents();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->frame(), nullptr);  // no label line, no error text, no helper
  ASSERT_NE(hero->shake(), nullptr);
  EXPECT_FALSE(hero->shake()->shaking());

  EXPECT_FALSE(controller.validateAll());  // the error shows: one shake
  QApplication::processEvents();
  EXPECT_TRUE(hero->shake()->shaking());
  // Takes the first shake to its end; otherwise the next check could not tell a new shake from the
  // old one.
  env.clock.advance(500ms);
  EXPECT_FALSE(hero->shake()->shaking());
  EXPECT_FALSE(controller.validateAll());  // the same error, a new attempt: again
  QApplication::processEvents();
  EXPECT_TRUE(hero->shake()->shaking());
  env.clock.advance(500ms);
  chosen = true;
  EXPECT_TRUE(controller.validateAll());  // no error: no shake
  QApplication::processEvents();
  EXPECT_FALSE(hero->shake()->shaking());
}

TEST_F(FieldKinds, SearchInputHasAClearButtonOnlyWhileThereIsText) {
  TestWindow win;
  int cleared = 0;
  auto* search = new AppSearchInput({"Search", [&] { ++cleared; }}, win.home);
  search->setGeometry(0, 0, 300, search->sizeHint().height());
  search->show();
  QApplication::processEvents();
  EXPECT_TRUE(search->clearButton()->isHidden());
  // An empty field is as high as one line of its font plus the padding, so the hidden clear button
  // adds nothing.
  EXPECT_EQ(search->sizeHint().height(), QFontMetrics(search->edit()->font()).height() + 24);  // 12 above and below
  // Typed as key presses, the way a user would enter text, rather than set on the edit.
  QTest::keyClicks(search->edit(), "oslo");
  EXPECT_FALSE(search->clearButton()->isHidden());
  // The text must end before the button, so a long search does not run beneath it.
  EXPECT_LT(search->edit()->geometry().right(), search->clearButton()->geometry().left());
  EXPECT_GE(search->edit()->geometry().left(), 16 + 20 + 8);  // after the 20 px search icon
  // One click empties the text, reports it once and hides the button again, since the text it
  // depended on is gone.
  click(search->clearButton(), search->clearButton()->rect().center());
  EXPECT_TRUE(search->edit()->text().isEmpty());
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(search->clearButton()->isHidden());
}

// Checks what Enter does for each line limit and keyboard, then when hidden text allows
// suggestions.
TEST_F(FieldKinds, LineLimitsKeyboardAndSuggestions) {
  TestWindow win;
  struct Case {
    const char* name;
    int maxLines;
    std::optional<AppKeyboardType> keyboard;
    bool enterSubmits;
  };
  // With no keyboard set, Enter submits a one-line field and breaks the line in a longer one; the
  // text keyboard makes it submit even with three lines allowed.
  for (const Case& c : {Case{"one line", 1, std::nullopt, true}, Case{"two lines", 2, std::nullopt, false},
                        Case{"three lines on the text keyboard", 3, AppKeyboardType::text, true}}) {
    SCOPED_TRACE(c.name);
    int submits = 0;
    AppFormField::Options o;
    o.label = "Note";
    o.maxLines = c.maxLines;
    o.keyboardType = c.keyboard;
    o.onSubmitted = [&](const QString&) { ++submits; };
    auto* field = new AppFormField(o, win.home);
    field->setGeometry(0, 0, 300, field->heightForWidth(300));
    field->show();
    QWidget* input = field->textInput()->input();
    // The multi-line hint must go with a new line on Enter and be absent where Enter submits.
    EXPECT_EQ(bool(input->inputMethodHints() & Qt::ImhMultiLine), !c.enterSubmits);
    input->setFocus();
    QTest::keyClicks(input, "first");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(submits, c.enterSubmits ? 1 : 0);
    EXPECT_EQ(field->text(), c.enterSubmits ? QString("first") : QString("first\n"));
    // The callback refers to this pass's counter, so the field has to go before the pass ends.
    delete field;
  }

  // Hidden text turns suggestions off unless they are asked for.
  for (auto [suggestions, expected] : {std::pair(std::optional<bool>(), false), std::pair(std::optional<bool>(true), true)}) {
    AppFormField::Options o;
    o.obscureText = true;
    o.enableSuggestions = suggestions;
    AppFormField field(o);
    EXPECT_EQ(field.suggestionsEnabled(), expected);
    // The field's answer and the hint given to the keyboard must be opposites, as the hint turns
    // prediction off.
    EXPECT_EQ(bool(field.lineEdit()->inputMethodHints() & Qt::ImhNoPredictiveText), !expected);
  }
  AppFormField plain({AppFormField::Type::text, "Name"});
  EXPECT_TRUE(plain.suggestionsEnabled());
}

TEST_F(FieldKinds, MultiLineFieldGrowsToItsLimitThenScrolls) {
  TestWindow win;
  AppFormField::Options o;
  o.label = "About";
  o.maxLines = 3;
  auto* field = new AppFormField(o, win.home);
  field->setGeometry(0, 0, 300, field->heightForWidth(300));
  field->show();
  QApplication::processEvents();
  AppTextInput* input = field->textInput();
  // Taken while the field is empty; the later heights are measured from it, whatever the font.
  const int oneLine = field->heightForWidth(300);
  EXPECT_EQ(input->shownLines(), 1);
  input->textEdit()->setPlainText("one\ntwo");
  QApplication::processEvents();
  EXPECT_EQ(input->shownLines(), 2);
  const int lineStep = QFontMetrics(input->textEdit()->font()).lineSpacing();
  // Each further line adds one line spacing and nothing else, so padding and label are counted
  // once.
  EXPECT_EQ(field->heightForWidth(300), oneLine + lineStep);
  input->textEdit()->setPlainText("one\ntwo\nthree\nfour\nfive");
  QApplication::processEvents();
  EXPECT_EQ(input->shownLines(), 3);  // the limit; the rest scrolls
  // Five lines are capped at three, which is two steps above the single line.
  EXPECT_EQ(field->heightForWidth(300), oneLine + 2 * lineStep);
  EXPECT_GT(input->textEdit()->verticalScrollBar()->maximum(), 0);
}

TEST_F(FieldKinds, TextUnderTheFieldFollowsItsChangeOver200Ms) {
  // The test reads the row's height in the middle of its animation, so motion must not be reduced.
  Motion::setReduced(false);
  TestWindow win;
  auto* frame = new FormFieldFrame({"Name", {}, {}, {}}, new QLineEdit, win.home);
  // At 110 px the error cannot fit beside the label, so it has to open the row below the field.
  frame->setGeometry(0, 0, 110, frame->heightForWidth(110));
  frame->show();
  QApplication::processEvents();
  const int before = frame->heightForWidth(110);
  EXPECT_EQ(frame->underRowHeight(), 0);
  frame->setErrorText(QString("Far too long to fit"));  // no room beside the label: under the field
  QVariantAnimation* a = frame->underRowAnimation();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->duration(), 200);
  // The row starts at height zero, so the layout does not jump in the moment the error is set.
  EXPECT_EQ(frame->heightForWidth(110), before);  // starts from the old height
  // Read now, because the animation is no longer there to ask once it has ended.
  const qreal target = a->endValue().toReal();
  EXPECT_GT(target, 6);
  // Puts the animation at half its time directly, so the check does not depend on real timing.
  a->setCurrentTime(100);
  const qreal half = frame->underRowHeight();
  EXPECT_GT(half, target / 2);  // ease-out: more than half way at half time
  EXPECT_LT(half, target);
  // Widget heights are whole pixels, so a partial row is rounded up: 10.4 px would take 11, and
  // the text is not cut.
  EXPECT_EQ(frame->heightForWidth(110), before + int(std::ceil(half)));
  a->setCurrentTime(200);
  EXPECT_EQ(frame->underRowHeight(), target);
  // The ended animation is let go through the event loop; `a` must not be used after this.
  QApplication::processEvents();
  EXPECT_EQ(frame->underRowAnimation(), nullptr);
  EXPECT_EQ(frame->heightForWidth(110), before + int(std::ceil(target)));
}
