#pragma once
// The localized texts of the application: one catalogue of keyed texts,
// compiled in from pelorin_chat/l10n/app_<code>.json (one file per language).
//
//   const app::AppLocalizations& l10n = app::AppLocalizations::of(widget);
//   button->setText(l10n.cancel());               // "Cancel"
//   hint->setText(l10n.pinWipeAttempts(3));       // "3 attempts"
//   line->setText(l10n.groupOnlineCount(3, 10));  // "3 of 10 online"
//
// Every key is a const member named as the key: a plain text takes no
// arguments, a text with arguments takes them in the catalogue's order (whole
// numbers as int, everything else as QString). The members with their English
// texts are listed in the generated pelorin_chat/generated/app_localizations_members.inc.
//
// Code without a screen calls app::globalL10n(), which may give nothing; its
// callers then show English texts of their own.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>

#include "pelorin_chat/l10n/catalogue_data.h"

class QLocale;

namespace app {

// A locale as the catalogue sees it: a language code with an optional script
// and country. Only the language code selects a catalogue.
struct AppLocale {
  QString languageCode;
  QString scriptCode;
  QString countryCode;

  // "pt_BR", "pt-BR", "zh_Hant_TW" or a bare "en"; the codes keep their case.
  static AppLocale fromName(QStringView name);
  static AppLocale fromQLocale(const QLocale& locale);
  static AppLocale system();

  // The codes joined by "_" ("pt_BR").
  QString toString() const;

  friend bool operator==(const AppLocale&, const AppLocale&) = default;
};

// The current form of a language code: deprecated ISO 639 codes ("iw", "in",
// "drw", ...) are replaced by their successors; other codes stay as they are.
QString normalizedLanguageCode(QStringView code);

// Raised by lookupAppLocalizations for a language the catalogue does not hold.
class AppLocalizationsError : public std::runtime_error {
 public:
  explicit AppLocalizationsError(const QString& message);
  QString message() const { return QString::fromUtf8(what()); }
};

class AppLocalizations;

// The catalogue's side of loading texts for a locale. Loading is synchronous:
// the texts are compiled in, so `load` returns them at once.
class AppLocalizationsDelegate {
 public:
  bool isSupported(const AppLocale& locale) const;
  AppLocalizations load(const AppLocale& locale) const;
  bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};

class AppLocalizations {
 public:
  // The bare language code of these texts ("en", "ru", ...); it is also the
  // locale of the plural rules.
  const QString& localeName() const { return _localeName; }

  // The texts of the nearest AppLocalizationsScope among the context and its
  // ancestors. A context outside every scope is a programming fault: throws
  // std::logic_error.
  static const AppLocalizations& of(const QObject* context);

  // True when the locale's normalised language code is one of the languages
  // compiled in (ar, bn, en, es, fa, fr, pt, ru, tr when all are present).
  static bool isSupported(const AppLocale& locale);
  // The compiled-in languages as bare locales, in the order ar, bn, en, es,
  // fa, fr, pt, ru, tr.
  static QList<AppLocale> supportedLocales();

  static constexpr AppLocalizationsDelegate delegate{};

#include "pelorin_chat/generated/app_localizations_members.inc"

 protected:
  explicit AppLocalizations(const l10n_detail::LanguageData& data);

 private:
  friend AppLocalizations lookupAppLocalizations(const AppLocale& locale);

  QString _text(int key) const;
  QString _format(int key, std::initializer_list<l10n_detail::Arg> args) const;

  const l10n_detail::LanguageData* _data;
  QString _localeName;
};

// The texts for the locale's language (country and script are ignored:
// "pt_BR" gives the Portuguese texts with localeName "pt"). Throws
// AppLocalizationsError for a language the catalogue does not hold.
AppLocalizations lookupAppLocalizations(const AppLocale& locale);

// The application language: the saved code of the preference "app_locale"
// when it is one of the catalogue's languages; a missing or empty code takes
// the system language (normalised); anything else gives English. Never fails.
AppLocale resolveAppLocale(const QString& savedCode, const AppLocale& systemLocale = AppLocale::system());

// Holds the texts for a tree of objects (a window and its widgets); the
// application root installs one on its root widget and replaces its texts
// when the language changes. Owned by the object it is installed on.
class AppLocalizationsScope : public QObject {
  Q_OBJECT
 public:
  AppLocalizationsScope(QObject* owner, const AppLocalizations& localizations);

  const AppLocalizations& localizations() const { return _localizations; }
  void setLocalizations(const AppLocalizations& localizations);

  // The scope installed on the context or its nearest ancestor, or nullptr.
  static AppLocalizationsScope* nearest(const QObject* context);

 signals:
  void changed();

 private:
  AppLocalizations _localizations;
};

// The root navigator's context; while it exists and lies in a scope,
// globalL10n gives that scope's texts. nullptr clears it.
void setGlobalL10nContext(QObject* context);

// The texts for code without a screen: those of the root context's scope,
// else those of the system locale, else nothing (a system language outside
// the catalogue). Never throws.
std::optional<AppLocalizations> globalL10n();

// The texts for a widget or other object: those of its localization scope;
// for a widget not yet in a window (a screen reads its texts as it is built,
// before its route places it), the application's; else English.
inline AppLocalizations textsFor(const QObject* context) {
  if (AppLocalizationsScope::nearest(context)) return AppLocalizations::of(context);
  if (std::optional<AppLocalizations> application = globalL10n()) return *application;
  return lookupAppLocalizations(AppLocale::fromName(u"en"));
}

// The hosts of the web sites whose download pages end the invitation texts
// (`appInvitePartnerText`, `hvInvitePartnerText`); the texts read
// "https://" + host + the page's path.
void setL10nWebHosts(const QString& productWebHost, const QString& companionWebHost);
// "https://" + the companion's web host.
QString l10nCompanionWebSite();

}  // namespace app
