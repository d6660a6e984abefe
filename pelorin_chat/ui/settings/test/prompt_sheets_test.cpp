// The companion prompt on the kit's confirm sheet: true only for the
// confirm button, false for cancel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include "app_ui_kit/navigator.h"
#include "chat_screen_harness.h"
#include "testing/qt_test_support.h"
#include "ui/settings/prompt_sheets.h"

namespace app {
namespace {

// Writes the answer only after the prompt has closed, so an empty optional means not answered yet
// and differs from false. The target must outlive the task.
QCoro::Task<> ask(QWidget* context, std::optional<bool>* out) {
  auto prompt = showHvPromptSheet(context, QStringLiteral("Turn on"), QStringLiteral("Encrypt this chat?"));
  const bool confirmed = co_await prompt;
  *out = confirmed;
}

TEST(PromptSheets, TheCompanionPromptIsTrueOnlyOnConfirm) {
  test::ensureWidgetsApp();
  // Each pass builds its own window and navigator, so the count of two routes below holds both
  // times.
  for (const bool confirm : {true, false}) {
    QWidget window;
    window.resize(800, 600);
    auto* nav = new kit::Navigator(&window);
    nav->setGeometry(window.rect());
    nav->push(new kit::PageRoute([](QWidget* p) { return new QWidget(p); }));
    window.show();
    std::optional<bool> answer;
    QCoro::Task<> asking = ask(nav->current()->view(), &answer);
    QCoreApplication::processEvents();
    ASSERT_EQ(nav->routes().size(), 2);
    QStringList texts;
    // The label texts are gathered only for the failure message, to show what the sheet held when
    // the button is missing.
    for (QLabel* l : nav->routes().last()->view()->findChildren<QLabel*>()) texts << l->text();
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : nav->routes().last()->view()->findChildren<QAbstractButton*>()) {
      if (b->text() == (confirm ? "Turn on" : "Cancel")) button = b;
    }
    ASSERT_TRUE(button) << texts.join('|').toStdString();
    button->click();
    // The click only closes the sheet; the task has to run to its end before answer is filled.
    testing_support::runTask(std::move(asking));
    EXPECT_EQ(answer, confirm);
  }
}

}  // namespace
}  // namespace app
