// Choosing the language class for a locale, the scope that screens read their
// texts from, and the texts for code without a screen.

#include "pelorin_chat/l10n/app_localizations.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <algorithm>
#include <span>

namespace app {
namespace l10n_detail {
// Finds the compiled-in language data for a locale and wraps it in AppLocalizations objects, which
// hold only a pointer to that data and its code and so are cheap to copy. Screens reach their
// texts through the scope nearest to them in the object tree. Code without a screen goes through
// one registered context, the only mutable global state here, which is guarded by a mutex, and
// then falls back to the system locale. A language that is not found gives an exception, an empty
// optional or English, depending on the entry point.
std::span<const LanguageData* const> compiledLanguages();  // generated
}  // namespace l10n_detail

namespace {

QStringView view(std::u16string_view text) { return QStringView(text.data(), qsizetype(text.size())); }

// Normalises first, so "iw" is searched as "he". The comparison is case-sensitive: "EN" does not
// match "en". Gives nullptr when no language matches.
const l10n_detail::LanguageData* languageFor(const AppLocale& locale) {
  const QString code = normalizedLanguageCode(locale.languageCode);
  for (const l10n_detail::LanguageData* language : l10n_detail::compiledLanguages()) {
    if (view(language->code) == code) return language;
  }
  return nullptr;
}

// True for an empty part as well, so callers check the size first. The limit of 128 is needed
// because QChar::isLetter also accepts letters of other scripts.
bool isLetters(QStringView part) {
  return std::all_of(part.begin(), part.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
}

bool isDigits(QStringView part) {
  return std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

}  // namespace

// ------------------------------------------------------------------ AppLocale

AppLocale AppLocale::fromName(QStringView name) {
  // Drop a POSIX encoding or modifier ("de_DE.UTF-8", "sr_RS@latin").
  for (qsizetype i = 0; i < name.size(); ++i) {
    // Left in place, "de_DE.UTF-8" would split into "de", "DE.UTF" and "8", and the country would
    // be lost.
    if (name[i] == u'.' || name[i] == u'@') {
      name = name.left(i);
      break;
    }
  }
  AppLocale locale;
  QString normalized = name.toString();
  normalized.replace(u'-', u'_');
  const QStringList parts = normalized.split(u'_', Qt::SkipEmptyParts);
  // An empty name, or one made of separators only, gives a locale with all codes empty.
  if (parts.isEmpty()) return locale;
  locale.languageCode = parts.first();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // A script counts only before the country, and the first match of each kind wins. "zh_Hant_TW"
    // gives script Hant and country TW, "es_419" gives country 419, and a part of any other shape
    // is skipped.
    if (part.size() == 4 && isLetters(part) && locale.scriptCode.isEmpty() && locale.countryCode.isEmpty()) {
      locale.scriptCode = part;
    } else if (((part.size() == 2 && isLetters(part)) || (part.size() == 3 && isDigits(part))) &&
               locale.countryCode.isEmpty()) {
      locale.countryCode = part;
    }
  }
  return locale;
}

// QLocale::name() has the form language_country, so the script code stays empty on this path.
AppLocale AppLocale::fromQLocale(const QLocale& locale) { return fromName(locale.name()); }

AppLocale AppLocale::system() { return fromQLocale(QLocale::system()); }

QString AppLocale::toString() const {
  QStringList codes{languageCode};
  if (!scriptCode.isEmpty()) codes << scriptCode;
  if (!countryCode.isEmpty()) codes << countryCode;
  return codes.join(u'_');
}

// ------------------------------------------------------------------ errors

AppLocalizationsError::AppLocalizationsError(const QString& message) : std::runtime_error(message.toStdString()) {}

// ------------------------------------------------------------------ lookup

AppLocalizations::AppLocalizations(const l10n_detail::LanguageData& data)
    : _data(&data), _localeName(QString::fromRawData(reinterpret_cast<const QChar*>(data.code.data()),
                                                     qsizetype(data.code.size()))) {}

QString AppLocalizations::_text(int key) const {
  // The key indexes the table directly and must lie in the range 0 to textCount - 1.
  const l10n_detail::TextEntry& entry = _data->texts[key];
  if (entry.count == 1 && _data->pieces[entry.first].kind == l10n_detail::PieceKind::literal) {
    // The tables are static: the text is handed out without a copy.
    const std::u16string_view text = _data->pieces[entry.first].text;
    // The QString borrows the characters; Qt copies them only when someone modifies it.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
  }
  // Reached by texts that need joining even without arguments, such as those ending in a web site,
  // and by keys with no pieces, which give an empty text.
  return l10n_detail::formatText(*_data, key, {});
}

QString AppLocalizations::_format(int key, std::initializer_list<l10n_detail::Arg> args) const {
  return l10n_detail::formatText(*_data, key, args);
}

bool AppLocalizations::isSupported(const AppLocale& locale) { return languageFor(locale) != nullptr; }

QList<AppLocale> AppLocalizations::supportedLocales() {
  QList<AppLocale> locales;
  for (const l10n_detail::LanguageData* language : l10n_detail::compiledLanguages()) {
    locales.append(AppLocale{view(language->code).toString(), {}, {}});
  }
  return locales;
}

AppLocalizations lookupAppLocalizations(const AppLocale& locale) {
  if (const l10n_detail::LanguageData* language = languageFor(locale)) return AppLocalizations(*language);
  throw AppLocalizationsError(
      QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                     "This is most likely a fault of the catalogue generator: please report it with a sample "
                     "that reproduces it and the generator's configuration (the language files compiled in).")
          .arg(locale.toString()));
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
  return AppLocalizations::isSupported(locale);
}

AppLocalizations AppLocalizationsDelegate::load(const AppLocale& locale) const {
  return lookupAppLocalizations(locale);
}

AppLocale resolveAppLocale(const QString& savedCode, const AppLocale& systemLocale) {
  // A saved code is taken as it stands; only the system's code is normalised.
  const QString code = savedCode.isEmpty() ? normalizedLanguageCode(systemLocale.languageCode) : savedCode;
  // A saved "pt_BR" equals no bare code and so ends as English, whereas a system locale pt_BR
  // arrives here as "pt" and is found.
  for (const l10n_detail::LanguageData* language : l10n_detail::compiledLanguages()) {
    if (view(language->code) == code) return AppLocale{code, {}, {}};
  }
  return AppLocale{QStringLiteral("en"), {}, {}};
}

// ------------------------------------------------------------------ scope

AppLocalizationsScope::AppLocalizationsScope(QObject* owner, const AppLocalizations& localizations)
    : QObject(owner), _localizations(localizations) {}

void AppLocalizationsScope::setLocalizations(const AppLocalizations& localizations) {
  // Assigned before the signal, so slots connected to changed() already read the new texts.
  // References handed out earlier see them too, as the member is replaced in place.
  _localizations = localizations;
  emit changed();
}

AppLocalizationsScope* AppLocalizationsScope::nearest(const QObject* context) {
  for (const QObject* object = context; object; object = object->parent()) {
    // Direct children only: a recursive search would also find scopes installed deeper down, which
    // belong to other subtrees. The walk starts at the context itself, and a null context gives
    // nullptr.
    if (auto* scope = object->findChild<AppLocalizationsScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  return nullptr;
}

// The reference points into the scope, so it must not be kept beyond the scope's lifetime.
const AppLocalizations& AppLocalizations::of(const QObject* context) {
  if (AppLocalizationsScope* scope = AppLocalizationsScope::nearest(context)) return scope->localizations();
  throw std::logic_error("AppLocalizations::of called with a context outside every AppLocalizationsScope");
}

// ------------------------------------------------------------------ global texts

namespace {

struct GlobalContext {
  QMutex mutex;
  // Does not own the object; QPointer turns null when the object is destroyed, which globalL10n
  // treats like no context.
  QPointer<QObject> context;
};

GlobalContext& globalContext() {
  static GlobalContext global;
  return global;
}

}  // namespace

void setGlobalL10nContext(QObject* context) {
  GlobalContext& global = globalContext();
  QMutexLocker lock(&global.mutex);
  global.context = context;
}

std::optional<AppLocalizations> globalL10n() {
  {
    GlobalContext& global = globalContext();
    QMutexLocker lock(&global.mutex);
    if (AppLocalizationsScope* scope = AppLocalizationsScope::nearest(global.context.data())) {
      // Copied into the result while the lock is held, so the caller does not depend on the scope
      // afterwards.
      return scope->localizations();
    }
  }
  // Runs after the lock is released. The exception for an unsupported system language becomes an
  // empty result here.
  try {
    return lookupAppLocalizations(AppLocale::system());
  } catch (const AppLocalizationsError&) {
    return std::nullopt;
  }
}

}  // namespace app
