// The text scale in force reaches the kit's controls: labels, buttons, rows,
// fields, amount fields and menu rows measure and draw larger under a larger scale and follow
// a change of it at once, and so do Qt's widgets that keep the inherited font; the selection bar's labels turn into icons sooner
// and a form field's error leaves its label line sooner.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/step_wizard.h"
#include "app_ui_kit/text_scaler.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

void setScale(TestWindow& win, qreal factor) {
  installTextScaler(win.window.get(), std::make_shared<LinearTextScaler>(factor));
}

}  // namespace

TEST(KitTextScale, ControlsGrowWithTheScaleAndFollowALiveChange) {
  KitEnvironment env;
  TestWindow win;
  setScale(win, 1.0);
  auto* label = new StyledLabel("A settings title", StyledLabel::Role::bodyLarge);
  auto* button = new PrimaryButton("Continue");
  auto* row = new SettingsListRow(SettingsListRow::Options{.title = "Language", .subtitle = "English"});
  auto* input = new AppTextInput("Name");
  auto* menu = new MenuRow(MenuRow::Form::popup, Icon::copy, "Copy", std::nullopt);
  auto* amount = new AppAmountField(AppAmountField::Options{.style = AppAmountFieldStyle::hero});
  QWidget* controls[] = {label, button, row, input, menu, amount};
  for (QWidget* c : controls) {
    c->setParent(win.home);
    c->show();
  }
  QApplication::processEvents();
  const QSize labelAt1 = label->sizeHint();
  const QSize buttonAt1 = button->sizeHint();
  const int rowAt1 = row->heightForWidth(360);
  const int inputFontAt1 = input->edit()->font().pixelSize();
  const QSize menuAt1 = menu->sizeHint();
  const auto amountDigits = [amount] { return amount->findChild<QLineEdit*>()->font().pixelSize(); };
  EXPECT_EQ(inputFontAt1, 16);
  EXPECT_EQ(amount->sizeHint().height(), 64);
  EXPECT_EQ(amountDigits(), 32);

  setScale(win, 1.5);  // the same widgets, no rebuild
  EXPECT_GT(label->sizeHint().width(), labelAt1.width() * 1.3);
  EXPECT_GT(label->sizeHint().height(), labelAt1.height() * 1.3);
  EXPECT_GT(button->sizeHint().width(), buttonAt1.width());
  EXPECT_GT(row->heightForWidth(360), rowAt1);
  EXPECT_EQ(input->edit()->font().pixelSize(), 24);
  EXPECT_GT(menu->sizeHint().width(), menuAt1.width());
  EXPECT_EQ(amountDigits(), 48);
  EXPECT_GT(amount->sizeHint().height(), 64 + 12);
  EXPECT_GE(amount->minimumHeight(), amount->sizeHint().height());

  setScale(win, 1.0);  // and back
  EXPECT_EQ(label->sizeHint(), labelAt1);
  EXPECT_EQ(button->sizeHint(), buttonAt1);
  EXPECT_EQ(row->heightForWidth(360), rowAt1);
  EXPECT_EQ(input->edit()->font().pixelSize(), inputFontAt1);
  EXPECT_EQ(amount->sizeHint().height(), 64);
  EXPECT_EQ(amountDigits(), 32);

  // A control made before it is put under the scaled window takes the
  // window's scale there; a subtree with a scaler of its own keeps it.
  setScale(win, 2.0);
  auto* late = new AppTextInput("Later");
  late->setParent(win.home);
  late->show();
  EXPECT_EQ(late->edit()->font().pixelSize(), 32);
  auto* own = new QWidget(win.home);
  installTextScaler(own, std::make_shared<LinearTextScaler>(1.25));
  auto* inner = new StyledLabel("Chat text", StyledLabel::Role::bodyLarge, Qt::AlignLeft, 0);
  inner->setParent(own);
  EXPECT_DOUBLE_EQ(inner->resolvedStyle().size, 20);
  EXPECT_DOUBLE_EQ(label->resolvedStyle().size, 32);
}

TEST(KitTextScale, QtWidgetsThatKeepTheInheritedFontFollowTheScopesScale) {
  KitEnvironment env;
  TestWindow win;
  const QFont app = QApplication::font();
  const qreal appSize = app.pixelSize() > 0 ? app.pixelSize() : app.pointSizeF();
  const auto sizeOf = [](const QWidget* w) { return w->font().pixelSize() > 0 ? qreal(w->font().pixelSize()) : w->font().pointSizeF(); };
  auto* plain = new QLabel("Plain", win.home);
  auto* chosen = new QLabel("Chosen", win.home);
  QFont mono = app;
  mono.setPixelSize(11);
  chosen->setFont(mono);
  auto* chat = new QWidget(win.home);
  auto* inChat = new QLabel("In the chat", chat);

  setScale(win, 2.0);
  EXPECT_NEAR(sizeOf(plain), 2 * appSize, 0.5);
  EXPECT_EQ(chosen->font().pixelSize(), 11);  // its own font stays
  installTextScaler(chat, std::make_shared<LinearTextScaler>(1.0));  // a subtree at its own scale
  EXPECT_NEAR(sizeOf(inChat), appSize, 0.5);
  EXPECT_NEAR(sizeOf(plain), 2 * appSize, 0.5);
  installTextScaler(chat, nullptr);  // back to the window's
  EXPECT_NEAR(sizeOf(inChat), 2 * appSize, 0.5);

  setScale(win, 1.0);  // the window inherits the application's font again
  EXPECT_FALSE(win.window->testAttribute(Qt::WA_SetFont));
  EXPECT_EQ(plain->font(), inChat->font());
  EXPECT_NEAR(sizeOf(plain), appSize, 0.01);
}

TEST(KitTextScale, ALargerScaleTurnsSelectionBarLabelsIntoIconsSooner) {
  KitEnvironment env;
  TestWindow win;
  setScale(win, 1.0);
  const QString forward = "Forward";
  const qreal need = textWidth(forward, TextStyle{16, 600}) + 66;
  EXPECT_TRUE(SelectionBottomBar::labelFits(win.home, forward, need));
  setScale(win, 1.5);
  EXPECT_FALSE(SelectionBottomBar::labelFits(win.home, forward, need));
  EXPECT_TRUE(SelectionBottomBar::labelFits(win.home, forward, textWidth(forward, TextStyle{24, 600}) + 66));

  // A bar whose shares fit the labels at 1.0 with little to spare shows
  // icons at 1.5, at once, and labels again back at 1.0.
  setScale(win, 1.0);
  auto* bar = new SelectionBottomBar({{Icon::reply, "Reply", [] {}}, {Icon::forward, forward, [] {}}}, {}, std::nullopt,
                                     win.home);
  const int width = int(std::ceil(24 + 12 + 2 * (need + 4)));
  bar->setGeometry(0, 0, width, 68);
  bar->show();
  QApplication::processEvents();
  ASSERT_TRUE(bar->primaryShowsLabel(1));
  setScale(win, 1.5);
  EXPECT_FALSE(bar->primaryShowsLabel(1));
  EXPECT_EQ(bar->primaryButton(1)->toolTip(), forward);
  setScale(win, 1.0);
  EXPECT_TRUE(bar->primaryShowsLabel(1));
}

TEST(KitTextScale, AFieldErrorStaysBesideItsLabelOnlyWhileItFitsAtTheScale) {
  KitEnvironment env;
  TestWindow win;
  setScale(win, 1.0);
  const QString label = "Name", error = "too long";
  const qreal at1 = textWidth(label, TextStyle{16}) + 12 + textWidth(error, TextStyle{14}) + 6;
  EXPECT_TRUE(FormFieldFrame::inlineErrorFits(win.home, error, label, at1 + 1));
  setScale(win, 1.5);
  EXPECT_FALSE(FormFieldFrame::inlineErrorFits(win.home, error, label, at1 + 1));
  const qreal at15 = textWidth(label, TextStyle{24}) + 12 + textWidth(error, TextStyle{21}) + 6;
  EXPECT_TRUE(FormFieldFrame::inlineErrorFits(win.home, error, label, at15 + 1));

  // A frame as wide as the error needs at 1.0: beside the label, then under
  // the field when the scale grows, and beside it again.
  setScale(win, 1.0);
  auto* frame = new FormFieldFrame({label, QString("Too long")}, new QLineEdit, win.home);
  frame->setGeometry(0, 0, int(std::ceil(at1)) + 8, 100);
  frame->show();
  QApplication::processEvents();
  ASSERT_EQ(frame->inlineErrorShown(), error);
  setScale(win, 1.5);
  EXPECT_TRUE(frame->inlineErrorShown().isEmpty());
  EXPECT_EQ(frame->underText(), error);
  EXPECT_TRUE(frame->underIsError());
  setScale(win, 1.0);
  EXPECT_EQ(frame->inlineErrorShown(), error);
}
