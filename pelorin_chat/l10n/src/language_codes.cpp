// The current form of a language code. Deprecated ISO 639 codes are replaced
// by their successors as the IANA language subtag registry gives them.

#include <QStringView>
#include <algorithm>
#include <string_view>

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {
namespace {

// Replaces an outdated language code by its successor through a binary search in a constant table,
// and gives back other codes as they were. The search relies on the rows being sorted by the old
// code, so a new row belongs at its alphabetical place, not at the end. A successor is not looked
// up again and must therefore be the final code.
struct Replacement {
  std::u16string_view deprecated;
  std::u16string_view current;
};

// Sorted by the deprecated code: 5 two-letter and 73 three-letter codes.
constexpr Replacement kReplacements[] = {
    {u"aam", u"aas"}, {u"adp", u"dz"}, {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"}, {u"bjd", u"drl"},
    {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"}, {u"coy", u"pij"},
    {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"}, {u"gfx", u"vaj"},
    {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"}, {u"ibi", u"opa"},
    {u"ilw", u"gal"}, {u"in", u"id"}, {u"iw", u"he"}, {u"jeg", u"oyb"}, {u"ji", u"yi"}, {u"jw", u"jv"},
    {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"}, {u"krm", u"bmf"}, {u"ktr", u"dtp"},
    {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"}, {u"kzj", u"dtp"}, {u"kzt", u"dtp"},
    {u"lii", u"raq"}, {u"lmm", u"rmx"}, {u"meg", u"cir"}, {u"mo", u"ro"}, {u"mst", u"mry"}, {u"mwj", u"vaj"},
    {u"myt", u"mry"}, {u"nad", u"xny"}, {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"},
    {u"oun", u"vaj"}, {u"pcr", u"adx"}, {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"},
    {u"ppr", u"lcq"}, {u"pry", u"prt"}, {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"},
    {u"tdu", u"dtp"}, {u"thc", u"tpo"}, {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"},
    {u"tlw", u"weo"}, {u"tmp", u"tyj"}, {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"},
    {u"uok", u"ema"}, {u"xba", u"cax"}, {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"},
    {u"ybd", u"rki"}, {u"yma", u"lrr"}, {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
};

// Catches a row lost or added by accident, but not a wrong order. Adding a row means raising this
// number.
static_assert(std::size(kReplacements) == 78);

}  // namespace

QString normalizedLanguageCode(QStringView code) {
  const std::u16string_view key(code.utf16(), size_t(code.size()));
  const auto* end = std::end(kReplacements);
  // Finds the first row not below the key, which need not be a match: "en" stops at "gav", and
  // "zh" runs to the end. Hence both checks below. Case counts, so "IW" comes back unchanged.
  const auto* it = std::lower_bound(std::begin(kReplacements), end, key,
                                    [](const Replacement& r, std::u16string_view k) { return r.deprecated < k; });
  if (it != end && it->deprecated == key) return QString::fromUtf16(it->current.data(), qsizetype(it->current.size()));
  return code.toString();
}

}  // namespace app
