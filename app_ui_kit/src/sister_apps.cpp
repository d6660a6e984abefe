/*
 * Supplies names, translated texts and a pile size for promoting the sister apps. Titles can be
 * asked for by locale name, which is first reduced to a language code; subtitles expect the code
 * itself.
 */
#include "app_ui_kit/sister_apps.h"

#include <QLocale>
#include <QRegularExpression>

namespace kit {

namespace {

// Takes the first exact match, so codes must be lower case. The table must not be empty, as the
// fallback reads its front.
QString lookup(const promo_texts::Table& table, const QString& code) {
  for (const auto& [lang, text] : table) {
    if (code == QLatin1String(lang)) return QString::fromUtf16(text);
  }
  return QString::fromUtf16(table.front().second);  // "en" comes first
}

}  // namespace

QString sisterAppLogoName(SisterApp app) {
  switch (app) {
    case SisterApp::tavrel: return QStringLiteral("tavrel");
    case SisterApp::pelorin: return QStringLiteral("pelorin");
    case SisterApp::hushvaneApp: return QStringLiteral("hushvane");
    case SisterApp::crobbet: return QStringLiteral("crobbet");
  }
  return {};
}

QString SisterAppPromo::promoSubtitleFor(SisterApp app, const QString& languageCode) {
  // Indexed by the enum's numeric value, so the order here must follow SisterApp.
  static const promo_texts::Table* const tables[] = {&promo_texts::kTavrel, &promo_texts::kPelorin,
                                                     &promo_texts::kHushvaneApp, &promo_texts::kCrobbet};
  return lookup(*tables[int(app)], languageCode);
}

QString ourAppsTitleFor(const QString& languageCode) { return lookup(promo_texts::kTitle, languageCode); }

QString canonicalLanguageCode(const QString& localeName) {
  // "pt_BR" becomes "pt". A code QLocale does not know is returned as it is.
  QString code = localeName.section(QRegularExpression("[-_]"), 0, 0).toLower();
  // The locale data maps deprecated codes ("iw", "in", "ji", "jw", "mo") to
  // their preferred ones.
  const QLocale locale(code);
  if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage) {
    const QString preferred = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    if (!preferred.isEmpty()) return preferred;
  }
  return code;
}

QString ourAppsTitle(const QString& localeName) { return ourAppsTitleFor(canonicalLanguageCode(localeName)); }

QSize appLogoPileSize(int count) {
  if (count <= 0) return QSize(0, 0);
  // Three logos give 2 * 21 + 28 + 4 = 74 px.
  return QSize((count - 1) * 21 + 28 + 4, 32);
}

}  // namespace kit
