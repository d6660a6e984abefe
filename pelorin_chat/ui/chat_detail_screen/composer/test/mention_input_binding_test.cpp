// The composer's input bound to the mention controller, offscreen: each key
// is one change of the controller, a picked mention shows in the input in
// the mention colour, a backspace into it takes it whole (one undo step),
// and the colour follows the mention or goes with it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/chat_detail_screen/composer/mention_input_binding.h"

namespace app::composer {
namespace {

const QString kAnnId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAA1");

class MentionInputBindingTest : public ::testing::Test {
 protected:
  MentionInputBindingTest() {
    input.resize(400, 48);
    input.show();
    input.setFocus();
    // As the composer wires them.
    QObject::connect(&input, &ComposerInput::valueChanged, [this] {
      if (!binding.syncing()) binding.inputChanged();
    });
    QObject::connect(&controller, &MentionEditingController::changed, [this] { binding.controllerChanged(); });
  }
  // The ranges drawn in the mention colour, in document offsets.
  QList<std::pair<int, int>> drawn() const {
    QList<std::pair<int, int>> out;
    for (QTextBlock b = input.document()->begin(); b.isValid(); b = b.next()) {
      for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
        if (r.format.foreground().color() == QColor(0xFF326AFB)) out.append({b.position() + r.start, r.length});
      }
    }
    return out;
  }

  MentionEditingController controller;
  ComposerInput input;
  MentionInputBinding binding{&controller, &input};
};

TEST_F(MentionInputBindingTest, EachKeyIsOneChangeOfTheController) {
  QSignalSpy changes(&controller, &MentionEditingController::changed);
  QTest::keyClicks(&input, "hey");
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(controller.value(), TextEditValue::caretAt("hey", 3));
  QTest::keyClick(&input, Qt::Key_Left, Qt::ShiftModifier);  // a selection move is a change too
  EXPECT_EQ(controller.value(), (TextEditValue{"hey", 3, 2}));
  EXPECT_EQ(changes.count(), 4);
}

TEST_F(MentionInputBindingTest, APickedMentionShowsInTheMentionColourAndBackspaceTakesItWhole) {
  QTest::keyClicks(&input, "hi @An");
  controller.replaceMentionTrigger(3, 6, kAnnId, QStringLiteral("Ann"));
  EXPECT_EQ(input.value(), TextEditValue::caretAt("hi @Ann ", 8));
  EXPECT_EQ(drawn(), (QList<std::pair<int, int>>{{3, 4}}));

  QTest::keyClick(&input, Qt::Key_Backspace);  // the blank after the mention
  EXPECT_EQ(controller.entities().size(), 1);
  QTest::keyClick(&input, Qt::Key_Backspace);  // into the mention
  EXPECT_EQ(input.value(), TextEditValue::caretAt("hi ", 3));
  EXPECT_EQ(controller.value(), TextEditValue::caretAt("hi ", 3));
  EXPECT_TRUE(controller.entities().isEmpty());
  EXPECT_TRUE(drawn().isEmpty());
  input.undo();  // the widened deletion was one step
  EXPECT_EQ(input.toPlainText(), "hi @Ann");
  EXPECT_EQ(controller.text(), "hi @Ann");
}

TEST_F(MentionInputBindingTest, TheColourMovesWithTheMentionAndGoesWhenItBreaks) {
  controller.setTextWithEntities("x\nhi @Ann", QList<MentionEntity>{{5, 4, kAnnId, "Ann"}});
  EXPECT_EQ(input.toPlainText(), "x\nhi @Ann");
  EXPECT_EQ(drawn(), (QList<std::pair<int, int>>{{5, 4}}));
  input.setValue(TextEditValue::caretAt(input.toPlainText(), 3));
  QTest::keyClicks(&input, "zz");  // before the mention, on its line
  EXPECT_EQ(drawn(), (QList<std::pair<int, int>>{{7, 4}}));
  input.setValue(TextEditValue::caretAt(input.toPlainText(), 9));
  QTest::keyClicks(&input, "q");  // inside the name
  EXPECT_EQ(input.toPlainText(), "x\nhzzi @Aqnn");
  EXPECT_TRUE(controller.entities().isEmpty());
  EXPECT_TRUE(drawn().isEmpty());
}

}  // namespace
}  // namespace app::composer
