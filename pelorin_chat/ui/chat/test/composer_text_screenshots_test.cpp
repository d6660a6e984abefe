// Screenshots of the table editor, the link prompt and the formatting help,
// light and dark, in English and Russian, written to $PELORIN_SCREENSHOT_DIR
// for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat/link_prompt_sheet.h"
#include "ui/chat/markdown_help_screen.h"
#include "ui/chat/table_editor_screen.h"

namespace app {
namespace {

void pump() {
  for (int i = 0; i < 30; ++i) {
    QApplication::processEvents();
    QTest::qWait(5);
  }
}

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
         pump();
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
        QWidget window;
        window.resize(480, 820);
        kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
        new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(QString::fromLatin1(language))));
        auto* navigator = new kit::Navigator(&window);
        navigator->resize(window.size());
        QWidget* base = nullptr;
        navigator->push(new kit::PageRoute([&base](QWidget* c) { return base = new QWidget(c); }));
        window.show();
        pump();
        QWidget* shown = shot.open(base, navigator);
        pump();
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
