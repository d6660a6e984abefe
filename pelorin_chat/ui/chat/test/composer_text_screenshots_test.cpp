// Screenshots of the table editor, the link prompt and the formatting help,
// light and dark, in English and Russian, written to $PELORIN_SCREENSHOT_DIR
// for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "ui/chat/link_prompt_sheet.h"
#include "ui/chat/markdown_help_screen.h"
#include "ui/chat/table_editor_screen.h"
#include "ui/chat/test/sheet_stage.h"

namespace app {
namespace {

// Grabs one image for each mix of subject, brightness and language: 3 x 2 x 2 = 12 files, named
// like table_editor_dark_ru.png. Each entry pairs a file name with a function that opens the
// subject on a fresh stage and returns its widget, or null when it did not appear. The test pumps
// events before it grabs, and compares no pixels: it fails when a widget is not visible or a file
// cannot be saved.
struct Shot {
  const char* name;
  // Opens what is shot over the base page; gives the widget that must be shown.
  std::function<QWidget*(QWidget* base, kit::Navigator* navigator)> open;
};

TEST(ComposerTextScreenshots, TableEditorLinkPromptAndHelpInBothThemesAndTwoLanguages) {
  kit::Motion::setReduced(true);
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/composer_text_shots");
  QDir().mkpath(dir);
  const Shot shots[] = {
      {"table_editor",
       [](QWidget*, kit::Navigator* nav) -> QWidget* {
         // The builder writes to this local by reference, and it is read right after push, so the
         // route has to be built inside that call.
         TableEditorScreen* screen = nullptr;
         nav->push(new kit::PageRoute([&screen](QWidget* c) {
           return screen = new TableEditorScreen(TableEditorScreen::Rows{{"Item", "Qty", "Price"}, {"Apples", "3", "1.20"}}, c);
         }));
         return screen;
       }},
      {"link_prompt",
       [](QWidget* base, kit::Navigator*) -> QWidget* {
         auto task = showLinkPromptSheet(base, "site");
         Q_UNUSED(task);
         // The sheet must be in the widget tree before the search below can find it.
         pumpSheetStage();
         for (auto* s : base->window()->findChildren<LinkPromptSheet*>()) {
           s->urlEdit()->setText("https://example.com/docs");
           return s;
         }
         return nullptr;
       }},
      {"markdown_help",
       [](QWidget*, kit::Navigator* nav) -> QWidget* {
         MarkdownHelpScreen* screen = nullptr;
         nav->push(new kit::PageRoute([&screen](QWidget* c) { return screen = new MarkdownHelpScreen(c); }));
         return screen;
       }},
  };
  for (const Shot& shot : shots) {
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
      for (const char* language : {"en", "ru"}) {
        // A new stage for each image, so nothing opened for one shot shows in the next.
        SheetStage stage(QSize(480, 820), brightness, language);
        QWidget& window = stage.window;
        QWidget* shown = shot.open(stage.base, stage.navigator);
        pumpSheetStage();
        // Ends the whole test, as there is nothing to grab; a failed save further down is noted
        // and the other images are still made.
        ASSERT_TRUE(shown && shown->isVisible()) << shot.name;
        const QString file = QStringLiteral("%1/%2_%3_%4.png")
                                 .arg(dir, shot.name, brightness == kit::Brightness::dark ? "dark" : "light", language);
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace app
