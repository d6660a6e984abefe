#pragma once
// A window to open sheets and screens from in a test: the theme of the given
// brightness, the language, a navigator over the whole window and an empty
// page pushed on it (`base`, the context a sheet is opened with).

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QWidget>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

// Lets the event loop run for about 150 ms (routes and sheets settle).
inline void pumpSheetStage() {
  for (int i = 0; i < 30; ++i) {
    QApplication::processEvents();
    QTest::qWait(5);
  }
}

struct SheetStage {
  SheetStage(QSize size, kit::Brightness brightness, const char* language)
      : texts(lookupAppLocalizations(AppLocale::fromName(QString::fromLatin1(language)))) {
    window.resize(size);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    new AppLocalizationsScope(&window, texts);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([this](QWidget* c) { return base = new QWidget(c); }));
    window.show();
    pumpSheetStage();
  }

  AppLocalizations texts;
  QWidget window;
  kit::Navigator* navigator = nullptr;
  QWidget* base = nullptr;
};

}  // namespace app
