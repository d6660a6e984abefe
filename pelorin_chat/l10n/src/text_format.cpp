// Joining the pieces of a text with its arguments, plural choices by the CLDR
// rules of ICU, and the configured web sites that end the invitation texts.

#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <memory>
#include <string>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {
namespace {

// Builds a finished text from the pieces of a key. formatText finds the run of pieces and
// appendPieces writes them in order; a plural piece first selects a form and then runs that form's
// pieces through appendPieces again. The form is selected in two steps: ICU names the category for
// the count, and chooseForm fits it to the forms the text really has. The web hosts and the cache
// of ICU rules are shared between calls, each behind its own mutex.
struct WebHosts {
  QMutex mutex;
  QString product = QStringLiteral("localhost");
  QString companion = QStringLiteral("localhost");
};

WebHosts& webHosts() {
  static WebHosts hosts;
  return hosts;
}

QString siteAddress(l10n_detail::WebSite which) {
  WebHosts& hosts = webHosts();
  QMutexLocker lock(&hosts.mutex);
  return QStringLiteral("https://") + (which == l10n_detail::WebSite::product ? hosts.product : hosts.companion);
}

}  // namespace

// Hosts are read when a text is formatted, so texts built earlier keep the old address. Until the
// first call both hosts are localhost.
void setL10nWebHosts(const QString& productWebHost, const QString& companionWebHost) {
  WebHosts& hosts = webHosts();
  QMutexLocker lock(&hosts.mutex);
  hosts.product = productWebHost;
  hosts.companion = companionWebHost;
}

QString l10nCompanionWebSite() { return siteAddress(l10n_detail::WebSite::companion); }

namespace l10n_detail {
namespace {

QStringView view(std::u16string_view text) { return QStringView(text.data(), qsizetype(text.size())); }

// The enum value is the bit position: a text with the forms one and other has the mask 2 + 32 =
// 34.
constexpr unsigned bit(PluralCategory category) { return 1u << unsigned(category); }

PluralCategory categoryOfKeyword(std::u16string_view keyword) {
  static constexpr std::pair<std::u16string_view, PluralCategory> kKeywords[] = {
      {u"zero", PluralCategory::zero}, {u"one", PluralCategory::one},   {u"two", PluralCategory::two},
      {u"few", PluralCategory::few},   {u"many", PluralCategory::many},
  };
  for (const auto& [name, category] : kKeywords) {
    if (name == keyword) return category;
  }
  return PluralCategory::other;
}

// Declared ahead because appendPlural and appendPieces call each other.
void appendPieces(QString& out, const LanguageData& language, const Piece* pieces, int count,
                  std::initializer_list<Arg> args);

void appendPlural(QString& out, const LanguageData& language, const Piece& piece, std::initializer_list<Arg> args) {
  // A missing argument counts as 0, and so does a text argument, whose number() stays 0.
  const int count = piece.index < args.size() ? args.begin()[piece.index].number() : 0;
  const PluralForm* forms = language.forms + piece.formFirst;
  unsigned available = 0;
  for (int i = 0; i < piece.formCount; ++i) available |= bit(forms[i].category);
  const PluralCategory chosen = chooseForm(count, pluralCategory(language.code, count), available);
  // chooseForm may answer other without that form being present, and then nothing is written.
  // Plural data therefore needs an other form.
  for (int i = 0; i < piece.formCount; ++i) {
    if (forms[i].category == chosen) {
      // The arguments are passed on so that the form can insert the count itself.
      appendPieces(out, language, language.pieces + forms[i].first, forms[i].count, args);
      return;
    }
  }
}

void appendPieces(QString& out, const LanguageData& language, const Piece* pieces, int count,
                  std::initializer_list<Arg> args) {
  for (int i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    switch (piece.kind) {
      case PieceKind::literal:
        out += view(piece.text);
        break;
      case PieceKind::argument:
        // An argument that was not passed leaves a gap in the text instead of failing.
        if (piece.index < args.size()) {
          const Arg& value = args.begin()[piece.index];
          // Plain ASCII digits without grouping, the same in every language.
          if (value.isNumber()) out += QString::number(value.number());
          else out += value.text();
        }
        break;
      case PieceKind::plural:
        appendPlural(out, language, piece, args);
        break;
      case PieceKind::site:
        out += siteAddress(static_cast<WebSite>(piece.index));
        break;
    }
  }
}

}  // namespace

QString formatText(const LanguageData& language, int key, std::initializer_list<Arg> args) {
  // A key outside the table gives a null QString.
  if (key < 0 || key >= language.textCount) return {};
  const TextEntry& entry = language.texts[key];
  QString out;
  appendPieces(out, language, language.pieces + entry.first, entry.count, args);
  return out;
}

PluralCategory pluralCategory(std::u16string_view languageCode, int count) {
  // Rules are built once per language; ICU objects are not cheap to create.
  static QMutex mutex;
  // std::less<> lets find() take the view without building a string first.
  static std::map<std::u16string, std::unique_ptr<icu::PluralRules>, std::less<>> cache;
  QMutexLocker lock(&mutex);
  auto it = cache.find(languageCode);
  if (it == cache.end()) {
    const std::string name(languageCode.begin(), languageCode.end());  // ASCII codes
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(name.c_str()), status));
    // The null pointer is cached too, so a failing language is not tried again on each call.
    if (U_FAILURE(status)) rules.reset();
    it = cache.emplace(std::u16string(languageCode), std::move(rules)).first;
  }
  if (!it->second) return count == 1 ? PluralCategory::one : PluralCategory::other;
  const icu::UnicodeString keyword = it->second->select(int32_t(count));
  // The view points into keyword's buffer, so keyword has to be a named local that outlives the
  // call.
  return categoryOfKeyword(std::u16string_view(keyword.getBuffer(), size_t(keyword.length())));
}

PluralCategory chooseForm(int count, PluralCategory category, unsigned available) {
  const auto has = [available](PluralCategory c) { return (available & bit(c)) != 0; };
  // Exact counts come before the category, so 1 takes the one form whatever category ICU gave.
  if (count == 1 && has(PluralCategory::one)) return PluralCategory::one;
  if (count == 2 && has(PluralCategory::two)) return PluralCategory::two;
  // Other counts follow the category: 21 in Russian is one and takes the one form, although the
  // count is not 1.
  switch (category) {
    case PluralCategory::one:
      return has(PluralCategory::one) ? PluralCategory::one : PluralCategory::other;
    case PluralCategory::two:
      if (has(PluralCategory::two)) return PluralCategory::two;
      // Arabic 2 is category two; with only few and other available, it takes few.
      return has(PluralCategory::few) ? PluralCategory::few : PluralCategory::other;
    case PluralCategory::few:
      return has(PluralCategory::few) ? PluralCategory::few : PluralCategory::other;
    case PluralCategory::many:
      return has(PluralCategory::many) ? PluralCategory::many : PluralCategory::other;
    case PluralCategory::zero:
    case PluralCategory::other:
      break;
  }
  return PluralCategory::other;
}

}  // namespace l10n_detail
}  // namespace app
