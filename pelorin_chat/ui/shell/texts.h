#pragma once
// The texts for a widget: those of its localization scope; for a widget not
// yet in a window (a screen reads its texts as it is built, before its route
// places it), the application's; else English.

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

inline AppLocalizations textsFor(const QObject* context) {
  if (AppLocalizationsScope::nearest(context)) return AppLocalizations::of(context);
  if (std::optional<AppLocalizations> application = globalL10n()) return *application;
  return lookupAppLocalizations(AppLocale::fromName(u"en"));
}

}  // namespace app
