#pragma once
// The maker's other desktop apps promoted in the settings: the catalogue, the
// one-sentence promo texts and the section title in eighteen languages, with
// the English text for any other language.

#include <QSize>
#include <QString>
#include <array>
#include <utility>

namespace kit {

// The order matters: the text tables are chosen by position.
enum class SisterApp { tavrel, pelorin, hushvaneApp, crobbet };

// The logo's file name in the kit's assets, without extension.
QString sisterAppLogoName(SisterApp app);

struct SisterAppPromo {
  static QString promoSubtitleFor(SisterApp app, const QString& languageCode);
};
QString ourAppsTitleFor(const QString& languageCode);
// The title for a locale name ("iw", "he_IL", "pt-BR"): a deprecated language
// code counts as its preferred one ("iw" is "he").
QString ourAppsTitle(const QString& localeName);
// The canonical language code of a locale name.
QString canonicalLanguageCode(const QString& localeName);

// The pile of overlapping 32 px logo chips, 21 px apart: its size for n logos.
QSize appLogoPileSize(int count);

namespace promo_texts {
using Table = std::array<std::pair<const char*, const char16_t*>, 18>;
extern const Table kTitle, kTavrel, kPelorin, kHushvaneApp, kCrobbet;
}  // namespace promo_texts

}  // namespace kit
