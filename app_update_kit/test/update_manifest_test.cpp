// The manifest rule, the download page and the due rule, as tables of cases.
#include <gtest/gtest.h>

#include "app_update_kit/update_manifest.h"

namespace app {
namespace {

// Feeds literal JSON, page addresses and times to the pure functions behind the update check and
// compares their results, with no network or stored state. Parsing has three outcomes that the
// tests keep apart: an update, no update, and an UpdateManifestError for a document that cannot be
// trusted to say either. The later tests cover the stored form of the localized notes, the address
// of the download page and the decision whether a check is due. Most are tables whose loop prints
// the failing case.
const QUrl kDefaultPage(QStringLiteral("https://downloads.example/download"));
const QString kSha = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Defaults to a running build of 650 without the beta opt-in, so the entries of build 700 below
// count as newer.
std::optional<UpdateInfo> parse(const char* text, bool includeBeta = false, qint64 current = 650) {
  return parseUpdateManifest(QByteArray(text), current, includeBeta, kDefaultPage);
}

// Stable 700 and beta 705 (or the beta's build given) in the current layout.
QByteArray twoEntries(int betaBuild) {
  // Each arg() call replaces the lowest numbered marker left, so the hash goes to %1 and the build
  // to %2. The beta artifact has just an address, while the stable one also has size and hash.
  return QStringLiteral(R"({"page":"https://site.example/get",
    "version":"1.7","build":700,"artifacts":{"windows":{"url":"https://site.example/s.exe","size":10,"sha256":"%1"}},
    "beta":{"version":"1.8b","build":%2,"artifacts":{"windows":{"url":"https://site.example/b.exe"}}}})")
      .arg(kSha)
      .arg(betaBuild)
      .toUtf8();
}

// The higher build wins once beta is allowed: 705 beats 700, 640 loses to it, and at an equal 700
// the stable entry is kept.
TEST(UpdateManifest, StableAndBetaByTheOptIn) {
  struct Case {
    int betaBuild;
    bool includeBeta;
    qint64 build;
    bool beta;
  } cases[] = {{705, false, 700, false}, {705, true, 705, true}, {700, true, 700, false}, {640, true, 700, false}};
  for (const Case& c : cases) {
    const auto update = parseUpdateManifest(twoEntries(c.betaBuild), 650, c.includeBeta, kDefaultPage);
    ASSERT_TRUE(update) << c.betaBuild;
    EXPECT_EQ(update->build, c.build) << c.betaBuild << c.includeBeta;
    EXPECT_EQ(update->beta, c.beta) << c.betaBuild << c.includeBeta;
    EXPECT_EQ(update->page, QUrl(QStringLiteral("https://site.example/get")));
  }
  const auto stable = parseUpdateManifest(twoEntries(705), 650, false, kDefaultPage);
  EXPECT_EQ(stable->url, QUrl(QStringLiteral("https://site.example/s.exe")));
  EXPECT_EQ(stable->size, 10);
  EXPECT_EQ(stable->sha256, kSha);
  // Nothing above the current build: no update.
  EXPECT_FALSE(parseUpdateManifest(twoEntries(705), 700, false, kDefaultPage));
  // The comparison is strict: a running build of 705 is not offered beta 705.
  EXPECT_FALSE(parseUpdateManifest(twoEntries(705), 705, true, kDefaultPage));
}

TEST(UpdateManifest, LayoutsAndFields) {
  // "artifacts" without "windows": no entry; the older layout reads everything from "windows".
  EXPECT_FALSE(parse(R"({"version":"1.7","build":700,"artifacts":{"mac":{}}})"));
  // In this layout the version, build and artifact fields sit together in "windows". No page is
  // given, so the default one is expected.
  const auto older = parse(R"({"windows":{"version":"1.6","build":660,"url":"https://s.example/o.exe","size":5}})");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->version, QStringLiteral("1.6"));
  EXPECT_EQ(older->build, 660);
  EXPECT_EQ(older->size, 5);
  EXPECT_EQ(older->page, kDefaultPage);
  // Version and build are required with their types.
  EXPECT_FALSE(parse(R"({"version":7,"build":700,"artifacts":{"windows":{}}})"));
  // A build written as a string means no entry, not an error, unlike a wrongly typed artifact
  // field.
  EXPECT_FALSE(parse(R"({"windows":{"version":"1.7","build":"700"}})"));

  // A value of the right type but unusable is dropped while the update itself survives. The hash
  // is trimmed and lowered, and must then be 64 hex digits: the second case has 63, the third
  // starts with "g". A size counts from 1 up, and an address must be absolute and https.
  struct Case {
    const char* artifact;
    std::optional<QString> sha256;
    std::optional<qint64> size;
    std::optional<QUrl> url;
  } cases[] = {
      {R"("sha256":"  0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF ")", kSha, {}, {}},
      {R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde")", {}, {}, {}},
      {R"("sha256":"g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")", {}, {}, {}},
      {R"("size":0)", {}, {}, {}},
      {R"("size":-3)", {}, {}, {}},
      {R"("size":1)", {}, 1, {}},
      {R"("url":"https://s.example/a.exe")", {}, {}, QUrl(QStringLiteral("https://s.example/a.exe"))},
      {R"("url":"http://s.example/a.exe")", {}, {}, {}},
      {R"("url":"a.exe")", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const QByteArray text = QStringLiteral(R"({"version":"1.7","build":700,"artifacts":{"windows":{%1}}})")
                                .arg(QString::fromUtf8(c.artifact))
                                .toUtf8();
    const auto update = parseUpdateManifest(text, 650, false, kDefaultPage);
    // Stops before the dereferences below if a bad field has cost the whole entry.
    ASSERT_TRUE(update) << c.artifact;
    EXPECT_EQ(update->sha256, c.sha256) << c.artifact;
    EXPECT_EQ(update->size, c.size) << c.artifact;
    EXPECT_EQ(update->url, c.url) << c.artifact;
  }
}

TEST(UpdateManifest, DatesNotesAndPage) {
  // "released" stands in when "date" is null, but an empty "date" still counts as present, so that
  // case gives no date although "released" is filled. A number gives no date and no error.
  struct Case {
    const char* members;
    std::optional<QString> date;
  } dates[] = {
      {R"("date":"2026-12-04")", QStringLiteral("2026-12-04")},
      {R"("released":"2026-12-01")", QStringLiteral("2026-12-01")},
      {R"("date":null,"released":"2026-12-01")", QStringLiteral("2026-12-01")},
      {R"("date":"","released":"2026-12-01")", std::nullopt},
      {R"("date":5)", std::nullopt},
  };
  for (const Case& c : dates) {
    const QByteArray text = QStringLiteral(R"({"version":"1.7","build":700,"artifacts":{"windows":{}},%1})")
                                .arg(QString::fromUtf8(c.members))
                                .toUtf8();
    EXPECT_EQ(parseUpdateManifest(text, 650, false, kDefaultPage)->date, c.date) << c.members;
  }
  const auto notes = parse(R"({"version":"1.7","build":700,"artifacts":{"windows":{}},"page":"http://plain.example/",
    "notes":["a",1,"b"],"notesByLocale":{"ru":["р",2],"fr":[3],"de":"x","en":["e"]}})");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->notes, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
  // List items that are not strings are skipped. "fr" has nothing left after that and "de" is not
  // a list, so neither locale appears in the map.
  const QMap<QString, QStringList> byLocale{{QStringLiteral("ru"), {QStringLiteral("р")}}, {QStringLiteral("en"), {QStringLiteral("e")}}};
  EXPECT_EQ(notes->notesByLocale, byLocale);
  // A page that is not https falls back to the default one.
  EXPECT_EQ(notes->page, kDefaultPage);
}

TEST(UpdateManifest, UnreadableDocumentsAreErrors) {
  // The array and the bare string are valid JSON but not objects. The others have a usable version
  // and build, yet one member of the wrong type makes the whole document an error.
  const char* unreadable[] = {
      "<html><body>Sign in to the network</body></html>",
      "[1,2]",
      "\"text\"",
      "",
      R"({"page":5,"version":"1.7","build":700,"artifacts":{"windows":{}}})",
      R"({"version":"1.7","build":700,"artifacts":{"windows":{"url":7}}})",
      R"({"version":"1.7","build":700,"artifacts":{"windows":{"size":"big"}}})",
      R"({"version":"1.7","build":700,"artifacts":{"windows":{"sha256":[]}}})",
      R"({"version":"1.7","build":700,"artifacts":{"windows":{}},"notes":"x"})",
      R"({"version":"1.7","build":700,"artifacts":{"windows":{}},"notesByLocale":[]})",
  };
  for (const char* text : unreadable) EXPECT_THROW(parse(text), UpdateManifestError) << text;
  // The beta member is read (and so judged) only with the opt-in.
  EXPECT_TRUE(parse(R"({"version":"1.7","build":700,"artifacts":{"windows":{}},"beta":3})"));
  // The same text that passed above fails here, because the opt-in makes the parser read "beta"
  // and find a number.
  EXPECT_THROW(parse(R"({"version":"1.7","build":700,"artifacts":{"windows":{}},"beta":3})", true), UpdateManifestError);
}

TEST(UpdateManifest, NotesByLocaleRoundTrip) {
  const QMap<QString, QStringList> notes{{QStringLiteral("ru"), {QStringLiteral("один"), QStringLiteral("два")}}};
  EXPECT_EQ(notesByLocaleFromJson(notesByLocaleToJson(notes)), notes);
  // Unreadable stored text gives an empty map and does not throw, unlike the manifest parser.
  EXPECT_TRUE(notesByLocaleFromJson("not json").isEmpty());
  EXPECT_TRUE(notesByLocaleFromJson("").isEmpty());
}

TEST(UpdateDownloadPage, LanguagePrefixAndInstallParameter) {
  // "ru" and "bn" get a path prefix, "en" and "de" do not. In the last case the empty path
  // segments and the trailing slash disappear, x=1 is kept, and install=msi is replaced, not
  // repeated.
  struct Case {
    const char* page;
    const char* language;
    const char* expected;
  } cases[] = {
      {"https://d.example/download", "ru", "https://d.example/ru/download?install=exe"},
      {"https://d.example/download", "en", "https://d.example/download?install=exe"},
      {"https://d.example/download", "de", "https://d.example/download?install=exe"},
      {"https://d.example//a//b/?x=1&install=msi", "bn", "https://d.example/bn/a/b?x=1&install=exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(buildDownloadPage(QUrl(QString::fromLatin1(c.page)), QString::fromLatin1(c.language)).toString(),
              QString::fromLatin1(c.expected))
        << c.page << " " << c.language;
}

// With an interval of 3600 seconds a success exactly 3600 seconds old is due and one of 3599 is
// not. A recent attempt holds the check back even when the success is old enough: 30 seconds is
// too soon, 45 is enough.
TEST(UpdateDueRule, AttemptSpacingAndInterval) {
  const QDateTime now(QDate(2026, 1, 15), QTime(12, 0));
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const std::chrono::seconds hour{3600};
  struct Case {
    std::optional<qint64> attemptSecondsAgo;
    qint64 successSecondsAgo;
    bool due;
  } cases[] = {{{}, 3600, true}, {{}, 3599, false}, {30, 7200, false}, {45, 7200, true}, {{}, 0, false}};
  for (const Case& c : cases) {
    std::optional<QDateTime> attempt;
    if (c.attemptSecondsAgo) attempt = now.addSecs(-*c.attemptSecondsAgo);
    // The last success is passed as milliseconds since the epoch and the attempt as a date. A
    // success 0 seconds ago is therefore nowMs, not the 0 that stands for no success.
    EXPECT_EQ(checkDue(attempt, nowMs - c.successSecondsAgo * 1000, now, hour), c.due) << c.successSecondsAgo;
  }
  // No success stored (0): due.
  EXPECT_TRUE(checkDue(std::nullopt, 0, now, hour));
}

}  // namespace
}  // namespace app
