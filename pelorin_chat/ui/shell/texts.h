#pragma once
// The texts for a widget: those of its localization scope, else English.

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

inline AppLocalizations textsFor(const QObject* context) {
  if (AppLocalizationsScope::nearest(context)) return AppLocalizations::of(context);
  return lookupAppLocalizations(AppLocale::fromName(u"en"));
}

}  // namespace app
