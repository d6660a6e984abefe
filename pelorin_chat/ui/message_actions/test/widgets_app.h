#pragma once
// The QApplication of the widget tests and the English texts, each made once.
#include <QApplication>

#include "app_ui_kit/motion.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::test {

inline void ensureWidgetsApp() {
  static int argc = 1;
  static char name[] = "message_actions_test";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
  kit::Motion::setReduced(true);
}

inline const AppLocalizations& englishTexts() {
  static const AppLocalizations texts = lookupAppLocalizations(AppLocale::fromName(u"en"));
  return texts;
}

}  // namespace app::test
