// Field frames and AppForm offscreen: error placement, the keyboard flow
// between fields, the submit flow and its search for the next failing field,
// the running submit, the unsaved-input confirmation and the field highlight.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <QLineEdit>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

namespace {

// A void task as one the test helpers can watch.
QCoro::Task<int> finished(QCoro::Task<> task) {
  // If the task throws, the exception leaves here and the next line is not reached, so the watcher
  // holds the error and not a result.
  co_await std::move(task);
  co_return 0;
}

class FormsTest : public ::testing::Test {
 protected:
  // Waits taken through kitClock() end when a test advances this clock, so a slow submit costs no
  // real time.
  KitEnvironment env;
};

// A form page of required text fields; field i is valid once it holds text.
struct FormHarness {
  TestWindow win{QSize(800, 900)};
  Route* page = nullptr;
  AppForm* form = nullptr;
  AppFormController controller;
  std::vector<QLineEdit*> edits;
  std::vector<FormFieldFrame*> frames;
  int submits = 0;
  // Zero lets the submit finish within the call; any other value suspends it until the clock has
  // moved that far.
  std::chrono::milliseconds submitTakes{0};
  bool submitFails = false;

  explicit FormHarness(int n, std::function<void(AppForm::Options&)> tune = {}) {
    AppForm::Options o;
    o.title = "Rename";
    o.controller = &controller;
    o.submitLabel = "Save";
    for (int i = 0; i < n; ++i) {
      auto* edit = new QLineEdit;
      edits.push_back(edit);
      AppFormFieldConfig f;
      // Reads the edit's text at each call, so a later fill() is seen without telling the form.
      f.validator = [edit]() -> std::optional<QString> {
        if (edit->text().isEmpty()) return QStringLiteral("Required");
        return std::nullopt;
      };
      f.builder = [this, edit, i](const AppFormFieldHooks& hooks) {
        // The missing-input text equals the validator's message, so the frame shows that error as
        // a red mark and not as words.
        auto* frame = new FormFieldFrame({QStringLiteral("Field %1").arg(i), {}, QStringLiteral("Required")}, edit);
        frames.push_back(frame);
        // textEdited comes from typing and not from setText(), so fill() changes the text without
        // the form hearing of it.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [h = hooks.onChanged] { h(); });
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [h = hooks.onSubmitted] { h(); });
        // Hands the form the widget to place, the widget to focus and the way to show or clear the
        // field's error.
        return AppFormFieldView{frame, edit, [frame](const std::optional<QString>& e) { frame->setErrorText(e); }};
      };
      o.fields.push_back(std::move(f));
    }
    o.onSubmit = [this]() { return runSubmit(this); };
    // Runs after the fields and the submit are set, so a test can change or replace what was set
    // above, such as one field's opensKeyboard.
    if (tune) tune(o);
    // The builder owns a copy of the options and moves them into the form, so it can build the
    // page only once.
    page = win.nav->push(new PageRoute([this, o](QWidget*) mutable {
      form = new AppForm(std::move(o));
      return form;
    }));
    // Lets the page be built, so that form and frames are filled before the constructor returns.
    QApplication::processEvents();
  }
  // A static function with the harness as its argument: the pointer is stored with the coroutine,
  // so nothing depends on the calling lambda during the wait. The harness must outlive the run.
  static QCoro::Task<> runSubmit(FormHarness* h) {
    ++h->submits;
    if (h->submitTakes.count()) {
      auto wait = kitClock().sleep(h->submitTakes);
      co_await wait;
    }
    // Thrown after the wait, so a failing submit can also be a slow one, as the running-submit
    // test needs.
    if (h->submitFails) throw std::runtime_error("rejected");
  }
  void fill(int i) {
    edits[size_t(i)]->setText("x");
  }
  // Presses Enter in the field as a user would, which goes through returnPressed to the form's
  // onSubmitted hook.
  void enterIn(int i) {
    edits[size_t(i)]->setFocus();
    QTest::keyClick(edits[size_t(i)], Qt::Key_Return);
    QApplication::processEvents();
  }
  // The index of the field with focus, or -1 if none of them has it.
  int focused() const {
    for (size_t i = 0; i < edits.size(); ++i) {
      if (edits[i]->hasFocus()) return int(i);
    }
    return -1;
  }
};

}  // namespace

// Takes one frame through its ways of showing an error; the text is the same in the wide and the
// narrow frame, and only the room decides its place.
TEST_F(FormsTest, FrameShowsARequiredMarkAnInlineErrorOrAnErrorUnderTheField) {
  TestWindow win;
  auto* frame = new FormFieldFrame({"Name", {}, QString("Enter a name"), "Helper Text"}, new QLineEdit, win.home);
  frame->setGeometry(0, 0, 400, 100);
  frame->show();
  EXPECT_EQ(frame->underText(), "helper Text");  // helper texts start in lower case too
  frame->setErrorText(QString("Enter a name"));  // the missing-input error: a red mark, no words
  EXPECT_TRUE(frame->requiredMarkShown());
  EXPECT_TRUE(frame->inlineErrorShown().isEmpty());
  EXPECT_EQ(frame->underText(), "helper Text");
  frame->setErrorText(QString("Too long"));
  EXPECT_FALSE(frame->requiredMarkShown());
  // The first letter is lowered, and only that one: "Not Enough Funds" would become "not Enough
  // Funds".
  EXPECT_EQ(frame->inlineErrorShown(), "too long");
  EXPECT_FALSE(frame->underIsError());
  frame->resize(110, 100);  // no room beside the label: under the field, in place of the helper
  EXPECT_TRUE(frame->inlineErrorShown().isEmpty());
  EXPECT_EQ(frame->underText(), "too long");
  EXPECT_TRUE(frame->underIsError());
  // Widening it again brings the error back beside the label, so the place follows the present
  // width and not the first choice.
  frame->resize(400, 100);
  EXPECT_EQ(frame->inlineErrorShown(), "too long");

  auto* bare = new FormFieldFrame({{}, QString("Enter a name"), QString("Enter a name")}, new QLineEdit, win.home);
  EXPECT_FALSE(bare->requiredMarkShown());  // no label: nothing at all
  EXPECT_TRUE(bare->underText().isEmpty());
  EXPECT_EQ(FormFieldFrame::decapitalize(""), "");
  // A width of zero and an unbounded one both count as no room, so the error is not placed beside
  // the label before the frame has a real width.
  EXPECT_FALSE(FormFieldFrame::inlineErrorFits(win.home, "e", "l", 0));
  EXPECT_FALSE(FormFieldFrame::inlineErrorFits(win.home, "e", "l", std::numeric_limits<qreal>::infinity()));
}

// With no fields there is nothing to fail: validation passes, the search for an incomplete field
// does nothing, and the submit runs within the call.
TEST_F(FormsTest, FormWithoutFieldsSubmitsAtOnce) {
  FormHarness h(0);
  EXPECT_TRUE(h.controller.validateAll());
  h.controller.focusFirstIncompleteField();
  auto t = watch(finished(h.form->submit()));
  ASSERT_TRUE(t->done);
  EXPECT_EQ(h.submits, 1);
}

TEST_F(FormsTest, EnterMovesThroughTheFields) {
  FormHarness h(3);
  // Starts in the middle to show that Enter checks the field it was pressed in, not the first
  // empty one.
  h.enterIn(1);  // fails: error shown, attempt counted, focus stays
  EXPECT_EQ(h.form->attempts(), 1);
  EXPECT_EQ(h.form->storedError(1), QString("Required"));
  EXPECT_EQ(h.focused(), 1);
  EXPECT_TRUE(h.frames[1]->requiredMarkShown());
  h.fill(1);
  h.enterIn(1);  // valid: focus moves on, and the empty next field shows its error at once
  EXPECT_EQ(h.focused(), 2);
  EXPECT_EQ(h.form->storedError(2), QString("Required"));
  // The move onto the empty field counts as a second failed attempt, after the one made by the
  // first Enter.
  EXPECT_EQ(h.form->attempts(), 2);
  EXPECT_EQ(h.submits, 0);
  // Field 0 has been empty all along; Enter on the last field checks the whole form, so it must be
  // filled as well.
  h.fill(0);
  h.fill(2);
  h.enterIn(2);  // Enter on the last field submits
  EXPECT_EQ(h.submits, 1);
}

TEST_F(FormsTest, AFieldLeftEmptyShowsItsErrorBeforeAnySubmitAndLosesItOnceFilled) {
  FormHarness h(2);
  // Focus reaches a widget only in the active window, and this test depends on one field losing it
  // to another.
  QApplication::setActiveWindow(h.win.window.get());
  h.edits[0]->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(h.form->storedError(0));  // focused but not left: nothing yet
  h.edits[1]->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(h.form->storedError(0), QString("Required"));
  EXPECT_TRUE(h.frames[0]->requiredMarkShown());
  EXPECT_FALSE(h.form->storedError(1));
  EXPECT_EQ(h.form->attempts(), 0);
  h.edits[0]->setFocus();
  // A real key press, because setText() would not report an edit and the error would stay.
  QTest::keyClick(h.edits[0], Qt::Key_A);  // an edit validates at once
  EXPECT_FALSE(h.form->storedError(0));
  EXPECT_FALSE(h.frames[0]->requiredMarkShown());
  EXPECT_EQ(h.submits, 0);
}

TEST_F(FormsTest, SubmitFocusesTheNextFailingFieldAfterTheFocusedOne) {
  FormHarness h(5);
  // Leaves fields 1 and 4 empty, one on each side of the field that will have focus.
  for (int i : {0, 2, 3}) h.fill(i);
  // From index 2 the search passes 3, which is filled, and stops at 4. A search from the top would
  // have stopped at 1.
  h.edits[2]->setFocus();
  auto t = watch(finished(h.form->submit()));
  ASSERT_TRUE(t->done);
  EXPECT_EQ(h.focused(), 4);  // the search starts after field 3 and wraps
  EXPECT_EQ(h.form->storedError(1), QString("Required"));
  EXPECT_EQ(h.form->storedError(4), QString("Required"));
  EXPECT_EQ(h.submits, 0);

  FormHarness fresh(5);
  for (int i : {0, 2, 3}) fresh.fill(i);
  fresh.win.home->setFocus();
  QApplication::setActiveWindow(fresh.win.window.get());
  // Takes the focus away from the fields, so the search has no starting point and begins at index
  // 0.
  fresh.form->setFocus();
  auto t2 = watch(finished(fresh.form->submit()));
  EXPECT_EQ(fresh.focused(), 1);  // nothing focused: from the top
}

TEST_F(FormsTest, CanSubmitGateCountsTheAttemptOnly) {
  // The gate is asked before the fields, so a refused submit leaves them without errors.
  FormHarness h(2, [](AppForm::Options& o) { o.canSubmit = [] { return false; }; });
  auto t = watch(finished(h.form->submit()));
  EXPECT_EQ(h.form->attempts(), 1);
  EXPECT_FALSE(h.form->storedError(0));
  EXPECT_EQ(h.submits, 0);
  // This call does not pass through the gate: it checks every field, returns the first failing
  // index and counts an attempt of its own.
  EXPECT_EQ(h.controller.validateAndGetFirstInvalid(), 0);
  EXPECT_EQ(h.form->storedError(1), QString("Required"));
  EXPECT_EQ(h.form->attempts(), 2);
}

TEST_F(FormsTest, RunningSubmitBlocksASecondSubmitAndClosingAndFailsCleanly) {
  FormHarness h(1);
  h.fill(0);
  // Set after the form was built, which works because runSubmit() reads both values when it runs.
  h.submitTakes = 100ms;
  h.submitFails = true;
  // Returns at the wait inside the submit, so the checks below see the form while it is still
  // running.
  auto first = watch(finished(h.form->submit()));
  EXPECT_TRUE(h.form->submitting());
  EXPECT_FALSE(h.form->submitButton()->isEnabled());
  EXPECT_FALSE(h.form->closeButton()->isEnabled());
  auto second = watch(finished(h.form->submit()));
  // The second call ends at once without running onSubmit, and does not queue behind the first.
  EXPECT_TRUE(second->done);
  EXPECT_EQ(h.submits, 1);
  EXPECT_FALSE(h.win.nav->maybePop());  // back is refused meanwhile
  h.form->requestClose();
  EXPECT_EQ(h.win.nav->current(), h.page);
  // Ends the wait: the coroutine goes on inside this call, throws and clears the submitting state.
  env.clock.advance(100ms);
  ASSERT_TRUE(first->done);
  // The failure reaches whoever awaited submit(), while the form itself is usable again.
  EXPECT_THROW(std::rethrow_exception(first->error), std::runtime_error);
  EXPECT_FALSE(h.form->submitting());
  EXPECT_TRUE(h.form->submitButton()->isEnabled());
  EXPECT_TRUE(h.win.nav->maybePop());
}

// Here the form is destroyed while its submit still waits, so the rest of the submit runs without
// a form to return to.
TEST_F(FormsTest, ASheetClosedWhileItsFormSubmitsIsNotTouchedAfterwards) {
  TestWindow win(QSize(800, 900));
  AppForm* form = nullptr;
  auto sheet = watch(showAppBottomSheet<int>(win.home, [&form](QWidget*) -> QWidget* {
    AppForm::Options o;
    o.title = "Rename";
    o.submitLabel = "Save";
    o.onSubmit = []() -> QCoro::Task<> {
      auto wait = kitClock().sleep(100ms);
      co_await wait;
    };
    form = new AppForm(std::move(o));
    return form;
  }));
  QApplication::processEvents();
  ASSERT_TRUE(form);
  SheetDragLock* lock = SheetDragLockScope::maybeOf(form);
  ASSERT_TRUE(lock);
  auto submitting = watch(finished(form->submit()));
  // The running submit holds the sheet's drag lock, which keeps the user from dragging the sheet
  // away.
  EXPECT_FALSE(lock->isFree());
  // The flow above is dismissed (a lock screen, a sign-out) while the submit runs.
  win.nav->popUntilFirst();
  // Carries out the pending deleteLater() calls now, so the form is really gone before the submit
  // resumes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet->done);
  // The submit wakes up here, after the form's end, and must finish without an error or a touch on
  // the old widgets.
  env.clock.advance(100ms);
  EXPECT_TRUE(submitting->done);
  EXPECT_FALSE(submitting->error);
}

TEST_F(FormsTest, ClosingADirtyFormAsksFirst) {
  auto dirtyForm = [](AppForm::Options& o) {
    o.confirmCloseWhenDirty = true;
    o.closeConfirmMessage = "Drop it?";
  };
  {
    FormHarness h(2, dirtyForm);
    h.fill(0);
    // fill() changes the text silently, so the edit's signal is sent by hand to let the form learn
    // of the input.
    h.edits[0]->textEdited("x");
    EXPECT_FALSE(h.win.nav->maybePop());  // unsaved input: back is refused and asks
    ASSERT_NE(h.win.nav->current(), h.page);  // the confirmation
    h.form->requestClose();                   // asking already: no second question
    // The first page, the form and one confirmation; a second question would make four.
    EXPECT_EQ(h.win.nav->routes().size(), 3);
    // The key goes to whatever has the focus, which is now in the confirmation and not in the
    // form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(h.win.nav->current(), h.page);  // cancel keeps the form
    h.form->requestClose();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    // Both the confirmation and the form's page are gone, and only the first page is left.
    EXPECT_EQ(h.win.nav->routes().size(), 1);  // confirm closes it
  }
  {
    FormHarness h(2, dirtyForm);  // every validator fails: nothing to lose
    h.form->requestClose();
    QApplication::processEvents();
    EXPECT_EQ(h.win.nav->routes().size(), 1);
  }
}

TEST_F(FormsTest, TitleDoubleTapRunsTheCallbackAndRefocusesTheField) {
  int taps = 0;
  // The harness needs no change for this: the callback is added through tune, after its own
  // options are set.
  FormHarness h(3, [&taps](AppForm::Options& o) { o.onTitleDoubleTap = [&taps] { ++taps; }; });
  h.edits[1]->setFocus();
  QApplication::processEvents();
  QWidget* title = h.form->titleLabel();
  // The first press of the pair; the field focused at this moment is the one to return to.
  QTest::mouseClick(title, Qt::LeftButton);
  // After these two lines no field has focus, so a form that looked only at the second press would
  // have nothing to return to.
  h.edits[0]->setFocus();  // focus moves between the two presses
  h.edits[0]->clearFocus();
  QTest::mouseDClick(title, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(h.focused(), 1);  // the field focused before the double tap
  h.edits[1]->clearFocus();
  // Moves past the double-tap time, so the next press is not taken together with the earlier ones.
  env.clock.advance(std::chrono::seconds(1));
  QTest::mouseDClick(title, Qt::LeftButton);  // nothing focused: the callback only
  QApplication::processEvents();
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(h.focused(), -1);
}

TEST_F(FormsTest, ManyFieldsScrollInsideTheWindowLessSixtyFour) {
  FormHarness h(12);
  h.win.resize(QSize(500, 400));
  QApplication::processEvents();
  // 64 px of the 400 px window stay free, so the form may be at most 336 px high.
  EXPECT_LE(h.form->height(), 400 - 64);
  ASSERT_NE(h.form->scrollArea(), nullptr);
  EXPECT_GT(h.form->scrollArea()->verticalScrollBar()->maximum(), 0);  // the fields scroll
  // The button may sit inside other widgets, so its place is converted to the form's coordinates
  // before the comparison.
  const QRect submit(h.form->submitButton()->mapTo(h.form, QPoint(0, 0)), h.form->submitButton()->size());
  EXPECT_TRUE(h.form->rect().contains(submit));  // the submit stays below them, shown
  h.win.resize(QSize(500, 1600));
  QApplication::processEvents();
  EXPECT_EQ(h.form->scrollArea()->verticalScrollBar()->maximum(), 0);  // everything fits again
  FormHarness fixed(12, [](AppForm::Options& o) { o.scrollable = false; });
  EXPECT_EQ(fixed.form->scrollArea(), nullptr);
}

TEST_F(FormsTest, RevealingAChoiceFieldHighlightsItForOnePointEightSeconds) {
  // Field 1 is made one that opens no keyboard, since the glow is meant for fields where focus
  // alone shows little.
  FormHarness h(3, [](AppForm::Options& o) { o.fields[1].opensKeyboard = false; });
  h.controller.revealField(1);
  EXPECT_EQ(h.focused(), 1);
  EXPECT_EQ(h.form->highlighted(), 1);
  env.clock.advance(1000ms);
  // The 1.8 s now run from here: at 2000 ms the glow is still on, where the first reveal would
  // have ended at 1800 ms, and it goes out at 2800 ms.
  h.controller.revealField(1);  // a second reveal restarts the time
  env.clock.advance(1000ms);
  EXPECT_EQ(h.form->highlighted(), 1);
  env.clock.advance(800ms);
  EXPECT_FALSE(h.form->highlighted());
  // Also checks that moving on leaves no glow behind on the field revealed before.
  h.controller.revealField(0);  // a keyboard field gets focus and no glow
  EXPECT_EQ(h.focused(), 0);
  EXPECT_FALSE(h.form->highlighted());
  h.controller.revealField(7);  // out of range: ignored
  // Starts after index 0, although that field is empty too, and shows the error of the field it
  // lands on.
  h.controller.focusNextIncompleteAfter(0);
  EXPECT_EQ(h.focused(), 1);
  EXPECT_EQ(h.form->storedError(1), QString("Required"));
}

TEST_F(FormsTest, DetachedControllerAnswersWithoutAForm) {
  // With no form attached, validation passes, there is no failing field and a reveal does nothing,
  // so a caller need not check first.
  AppFormController c;
  EXPECT_TRUE(c.validateAll());
  EXPECT_FALSE(c.validateAndGetFirstInvalid());
  c.revealField(0);
  {
    // Members are destroyed in reverse order, so the controller goes before the window with the
    // form, and the block's end tests that order as well.
    FormHarness h(1);
    EXPECT_TRUE(h.controller.attached());
  }
}

TEST_F(FormsTest, TextAndAmountFieldsInAForm) {
  TestWindow win;
  QStringList submitted;
  // The last argument is the missing-input text; the same words set as the error below turn into
  // the red mark.
  auto* text = new AppFormField({AppFormField::Type::text, "Name", "Enter Name", {}, {}, QString("Required")}, win.home);
  EXPECT_EQ(text->lineEdit()->placeholderText(), "enter Name");  // hints start in lower case
  AppFormField::Options amountOptions;
  amountOptions.type = AppFormField::Type::amount;
  amountOptions.label = "Amount";
  amountOptions.maxIntegerDigits = 12;
  amountOptions.onSubmitted = [&](const QString& raw) { submitted << raw; };
  auto* amount = new AppFormField(amountOptions, win.home);
  text->setGeometry(0, 0, 400, text->heightForWidth(400));
  amount->setGeometry(0, 120, 400, amount->heightForWidth(400));
  text->show();
  amount->show();
  amount->lineEdit()->setFocus();
  // Five digits without a decimal part: Enter pads them to two decimals. The field then shows a
  // thin space (U+2009) between the thousands, which the submitted text leaves out.
  QTest::keyClicks(amount->lineEdit(), "12345");
  QTest::keyClick(amount->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList{"12345.00"});  // padded, without separators
  EXPECT_EQ(amount->lineEdit()->text(), u"12\u2009345.00"_qs);
  text->setErrorText(QString("Required"));
  EXPECT_TRUE(text->frame()->requiredMarkShown());
  // This differs from the missing-input case, so the words are shown beside the label and the
  // amount field is marked too.
  amount->setErrorText(QString("Not Enough Funds"));
  EXPECT_TRUE(amount->amountField()->hasError());
  EXPECT_EQ(amount->frame()->inlineErrorShown(), "not Enough Funds");
  // The final true is the option for hidden text; the two style checks below read what the line
  // edit is really drawn with.
  auto* secret = new AppFormField({AppFormField::Type::text, "Password", {}, {}, {}, {}, nullptr, true}, win.home);
  EXPECT_EQ(secret->lineEdit()->echoMode(), QLineEdit::Password);
  // Hidden text shows "•", and the caret is 2 px wide.
  EXPECT_EQ(secret->lineEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, secret->lineEdit()), 0x2022);
  EXPECT_EQ(secret->lineEdit()->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, secret->lineEdit()), 2);
}

TEST_F(FormsTest, SelectFieldShowsTheChosenLabelAndPicksFromTheSheet) {
  TestWindow win;
  std::optional<QVariant> changed;
  AppSelectField::Options o;
  o.label = "Country";
  o.options = {{"Armenia", 1}, {"Georgia", 2}};
  // A value without a matching option must not show as a raw number; the field keeps its
  // placeholder.
  o.value = QVariant(7);  // not among the options
  o.onChanged = [&](const QVariant& v) { changed = v; };
  auto* field = new AppSelectField(o, win.home);
  field->setGeometry(0, 0, 400, field->heightForWidth(400));
  field->show();
  EXPECT_TRUE(field->shownText().isEmpty());
  EXPECT_TRUE(field->box()->showsPlaceholder());
  field->setValue(QVariant(2));
  EXPECT_EQ(field->box()->value(), "Georgia");
  // Opens the options as a new route over the page, so the route on top must no longer be the
  // first.
  click(field->box());
  Route* sheet = win.nav->current();
  ASSERT_NE(sheet, win.nav->routes().first());
  // Closes the sheet with a value, as picking "Armenia" would; the field takes the route's result
  // as the choice.
  win.nav->pop(QVariant(1));
  // The result reaches the field through the event loop, so onChanged is checked only after this.
  QApplication::processEvents();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->toInt(), 1);
  field->setErrorText("Choose One");
  EXPECT_EQ(field->frame()->inlineErrorShown(), "choose One");
}
