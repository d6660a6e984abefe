// Pure rules of the kit: theme tokens, time labels, error descriptions,
// search highlight, placement and tile rows.
#include <gtest/gtest.h>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/error_description.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/time_labels.h"

using namespace kit;
using namespace std::chrono_literals;

// Checks the kit's plain calculations by calling them with fixed input and comparing the returned
// values, with no window or event loop. The time rules take the current moment as an argument, so
// results do not depend on the day the tests run. There is no fixture and no state passed between
// tests, so each can run alone. Many cases sit right on a limit, where a changed comparison or
// rounding shows first.
TEST(Theme, BreakpointBottomPaddingAndLerp) {
  EXPECT_TRUE(twoPaneLayoutForWidth(600));
  EXPECT_FALSE(twoPaneLayoutForWidth(599.9));
  // NaN compares false with everything, so a width that is not a number must fall to the
  // single-pane side.
  EXPECT_FALSE(twoPaneLayoutForWidth(std::nan("")));
  // The padding has a floor of 12: 0 is raised to 12, while 30 is kept and nothing is added to it.
  EXPECT_EQ(effectiveBottomPadding(0), 12);
  EXPECT_EQ(effectiveBottomPadding(30), 30);
  EXPECT_EQ(effectiveBottomPadding(12), 12);
  const AppKitTheme& dark = AppKitTheme::darkSet();
  const AppKitTheme& light = AppKitTheme::lightSet();
  EXPECT_EQ(dark.background.rgba(), 0xFF010102u);
  EXPECT_EQ(light.background.rgba(), 0xFFF1F1F3u);
  // With no other set to blend with, the theme returns itself. At 0 and 1 the result must equal an
  // end exactly, with no rounding drift.
  EXPECT_EQ(dark.lerp(std::nullopt, 0.5), dark);
  EXPECT_EQ(dark.lerp(light, 0), dark);
  EXPECT_EQ(dark.lerp(light, 1), light);
  EXPECT_EQ(dark.lerp(light, 0.5).item.rgba(), lerpColor(dark.item, light.item, 0.5).rgba());
}

TEST(Theme, BubbleColours) {
  // One step of tolerance per channel allows for rounding in the colour calculation.
  EXPECT_NEAR(BubbleColors::outgoingBubble(Brightness::dark).red(), 0x23, 1);
  EXPECT_NEAR(BubbleColors::outgoingBubble(Brightness::light).blue(), 0xFE, 1);
  // Text on a white bubble is slightly see-through, 222 of 255, while on a dark bubble it is plain
  // opaque white.
  EXPECT_EQ(BubbleColors::bubbleTextColor(Qt::white).alpha(), 222);
  EXPECT_EQ(BubbleColors::bubbleTextColor(QColor(0x20, 0x30, 0x50)), QColor(Qt::white));
}

TEST(TimeLabels, ClockDuration) {
  // Hours appear only from 3600 seconds and are not padded, while minutes and seconds have two
  // digits. 43389 is 12 × 3600 + 3 × 60 + 9, so it reads 12:03:09.
  const std::pair<qint64, const char*> cases[] = {{0, "00:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {36000, "10:00:00"},
                                                  {247, "04:07"}, {43389, "12:03:09"}};
  for (auto [secs, text] : cases) EXPECT_EQ(formatClockDuration(std::chrono::seconds(secs)), text) << secs;
}

TEST(TimeLabels, ChatListTimeAcrossTheWeek) {
  const QDateTime monday(QDate(2024, 3, 4), QTime(10, 0));  // a Monday
  const QDateTime sunday(QDate(2024, 3, 10), QTime(10, 0));
  // Only one day earlier, but Sunday belongs to the previous week, as weeks start on Monday, so
  // the full date is shown.
  EXPECT_EQ(formatChatListItemTime(QDateTime(QDate(2024, 3, 3), QTime(9, 30)), monday, "en"), "03.03.24");
  // Six days earlier yet still in the same week, so the weekday is enough.
  EXPECT_EQ(formatChatListItemTime(QDateTime(QDate(2024, 3, 4), QTime(9, 5)), sunday, "en"), "Mon");
  EXPECT_EQ(formatChatListItemTime(QDateTime(QDate(2024, 3, 4), QTime(9, 5)), sunday, "ru"), "пн");
  EXPECT_EQ(formatChatListItemTime(QDateTime(QDate(2024, 3, 4), QTime(7, 5)), monday, "en"), "07:05");
  EXPECT_EQ(formatChatListItemTime(QDateTime(QDate(2024, 3, 5), QTime(7, 5)), monday, "en"), "05.03.24");  // tomorrow
  EXPECT_EQ(formatChatListItemTime(QDateTime(QDate(2005, 1, 2), QTime(7, 5)), monday, "en"), "02.01.05");
  EXPECT_EQ(formatChatListItemDateTime(QDateTime(QDate(2024, 3, 4), QTime(7, 5)), monday, "en"), "07:05");
  // This variant adds the time after the weekday; for the same day it shows the time alone, as
  // above.
  EXPECT_EQ(formatChatListItemDateTime(QDateTime(QDate(2024, 3, 4), QTime(14, 5)), sunday, "en"), "Mon 14:05");
}

TEST(TimeLabels, SectionDatesUseCalendarDays) {
  // The pair crosses a year boundary, so comparing day numbers within the year would miss it.
  EXPECT_EQ(sectionDateLabel(QDate(2024, 12, 31), QDate(2025, 1, 1), "Today", "Yesterday"), "Yesterday");
  EXPECT_EQ(sectionDateLabel(QDate(2025, 1, 1), QDate(2025, 1, 1), "Today", "Yesterday"), "Today");
  EXPECT_EQ(sectionDateLabel(QDate(2024, 3, 5), QDate(2025, 1, 1), "Today", "Yesterday"), "05.03.2024");
  // The day after a 23-hour daylight-saving day is still "yesterday"'s neighbour.
  EXPECT_EQ(sectionDateLabel(QDate(2024, 3, 31), QDate(2024, 4, 1), "Today", "Yesterday"), "Yesterday");
  // In much of Europe this day lasts 25 hours, so counting elapsed hours could go wrong here too.
  EXPECT_EQ(sectionDateLabel(QDate(2024, 10, 27), QDate(2024, 10, 28), "Today", "Yesterday"), "Yesterday");
}

TEST(ErrorDescriptionRules, SanitizeDetail) {
  QStringList ten;
  for (int i = 1; i <= 10; ++i) ten << QStringLiteral("line %1").arg(i);
  const QString cut = sanitizeErrorDetail(ten.join('\n'));
  // Ten lines are cut to eight, which leaves seven line breaks, and the ellipsis joins the eighth
  // line instead of adding a ninth.
  EXPECT_EQ(cut.count('\n'), 7);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("line 8…")));
  EXPECT_EQ(sanitizeErrorDetail("first\n\n   \nsecond"), "first\nsecond");
  // Only the file name survives from a path, so folder and user names do not reach the screen.
  EXPECT_EQ(sanitizeErrorDetail("cannot open 'C:\\Users\\me\\data\\file.db' now"), "cannot open '…/file.db' now");
  // Everything from the first stack frame on is dropped.
  EXPECT_EQ(sanitizeErrorDetail("failed\n#0 main (file.dart:1)\n#1 x"), "failed");
  // The page is reduced to its title, with entities decoded, on a line of its own.
  EXPECT_EQ(sanitizeErrorDetail("Bad gateway <html><title>502 &amp; Co</title></html>"), "Bad gateway\n502 & Co");
  // 600 characters are kept and the ellipsis makes 601.
  EXPECT_EQ(sanitizeErrorDetail(QString(700, 'x')).size(), 601);
}

TEST(ErrorDescriptionRules, HttpAndKinds) {
  EXPECT_EQ(describeHttpResponse(404).kind, ErrorKind::rejected);
  EXPECT_EQ(describeHttpResponse(404).summary, "HTTP 404");
  EXPECT_EQ(describeHttpResponse(302).kind, ErrorKind::serverUnavailable);
  EXPECT_EQ(describeHttpResponse(204).kind, ErrorKind::unknown);
  // The same status 404 changes kind when the body is an HTML page instead of an API answer.
  EXPECT_EQ(describeHttpResponse(404, "<html><body>x</body></html>").kind, ErrorKind::serverUnavailable);
  EXPECT_EQ(describeHttpResponse(503, "<!DOCTYPE html><title>Down</title>").summary, "HTTP 503\nDown");
  // 1500 ms is not a whole number of seconds, so it stays in milliseconds; 30000 ms becomes 30s.
  EXPECT_EQ(describeError(ErrorFacts{ErrorFacts::Type::timeout, "", "TimeoutException", 1500}).summary, "timeout 1500ms");
  EXPECT_EQ(describeError(ErrorFacts{ErrorFacts::Type::timeout, "", "TimeoutException", 30000}).summary, "timeout 30s");
  EXPECT_EQ(describeError(ErrorFacts{ErrorFacts::Type::socket, "", "", {}, ""}).summary, "socket error");
  EXPECT_EQ(describeError(ErrorFacts{ErrorFacts::Type::socket, "refused", "", {}, "os says no"}).summary,
            "refused (os says no)");
  // The status is picked out of the message text and decides both the kind and the details.
  const auto http = describeError(ErrorFacts{ErrorFacts::Type::http, "Got HTTP 500 from server", "HttpException"});
  EXPECT_EQ(http.kind, ErrorKind::serverUnavailable);
  EXPECT_EQ(http.details, "HTTP 500");
  // With an empty message the text comes from the next field, less its "ClientException: " prefix.
  EXPECT_EQ(describeError(ErrorFacts{ErrorFacts::Type::clientException, "", "ClientException: Failed host lookup"}).summary,
            "Failed host lookup");
  EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("boom"))).toString(),
            "ErrorDescription(unknown, boom)");
}

TEST(ErrorSheetRules, RoutingTextAndReport) {
  // The code names the camera and the message the microphone; both are read and combined into one
  // result.
  EXPECT_EQ(mediaPermissionDeniedFromError("CAMERA_ACCESS_DENIED", "user did not allow microphone"),
            MediaPermissionResult::bothDenied);
  EXPECT_EQ(mediaPermissionDeniedFromError("", "did not allow camera"), MediaPermissionResult::cameraDenied);
  EXPECT_FALSE(mediaPermissionDeniedFromError("", "other").has_value());
  ApiErrorSource timeout{ApiErrorSource::Kind::system, 0, "", ApiErrorSource::SystemType::connectionTimeout};
  EXPECT_TRUE(isNetworkRelated(timeout, ""));
  // With a default source the text alone decides, whatever its letter case.
  EXPECT_TRUE(isNetworkRelated({}, "Socket said: CONNECTION error"));
  EXPECT_FALSE(isNetworkRelated({}, "Wrong PIN"));

  ApiErrorSheetRequest r;
  r.message = "caller text";
  r.methodName = "GetChatList";
  // The source's own message wins over the caller's text set above.
  r.source = {ApiErrorSource::Kind::business, 17, "Server says no"};
  EXPECT_EQ(errorSheetText(r).text, "Server says no");
  EXPECT_EQ(errorReport(r, FeedbackTexts()), "Method: GetChatList\nError: code 17\n\nServer says no\n");
  ApiErrorSheetRequest plain;
  EXPECT_EQ(errorSheetText(plain).text, "Unknown error");
  // A title stands in for the text when no message is given, ahead of the generic wording.
  plain.title = "Title only";
  EXPECT_EQ(errorSheetText(plain).text, "Title only");
}

TEST(OfflineDiagnosticsRules, ReasonAndLines) {
  const FeedbackTexts t;
  OfflineDiagnostics system{OfflineDiagnostics::Trigger::system, 0, QDateTime(QDate(2024, 1, 1), QTime(9, 8, 7))};
  EXPECT_EQ(offlineReason(system, t), t.noInternetReasonSystem);
  // No interfaces and no last error are given, so their lines are left out instead of being shown
  // empty.
  EXPECT_EQ(offlineDetailLines(system, t), QStringList{"Offline since 09:08:07"});
  OfflineDiagnostics symptoms{OfflineDiagnostics::Trigger::symptoms, 2, system.offlineSince,
                              {ConnectionKind::wifi, ConnectionKind::vpn}, "timeout"};
  EXPECT_TRUE(offlineReason(symptoms, t).contains("but 2 consecutive"));
  EXPECT_EQ(offlineDetailLines(symptoms, t),
            (QStringList{"Offline since 09:08:07", "Active interfaces: Wi-Fi, VPN", "Last error: timeout"}));
}

TEST(SearchHighlight, RunsKeepPositionsOfTheOriginal) {
  // Cuts each run out of the original text, so a run whose position was counted in the lower-cased
  // copy would give the wrong letters.
  auto highlighted = [](const QString& text, const QString& q) {
    QStringList out;
    for (const HighlightRun& r : highlightRuns(text, q)) {
      if (r.highlighted) out << text.mid(r.start, r.length);
    }
    return out;
  };
  EXPECT_EQ(highlighted("Abcab", "ab"), (QStringList{"Ab", "ab"}));
  // Matches do not overlap: after the first two letters one is left, too short for another.
  EXPECT_EQ(highlighted("aaa", "aa"), QStringList{"aa"});
  EXPECT_TRUE(highlighted("text", "   ").isEmpty());
  // İ lower-cases to two units; the match still lands on whole characters as written.
  EXPECT_EQ(highlighted(QString::fromUtf8("İbrahim Ünal"), "brahim"), QStringList{"brahim"});
  EXPECT_EQ(highlighted(QString::fromUtf8("xİbrahim"), QString::fromUtf8("İbr")), QStringList{QString::fromUtf8("İbr")});
  EXPECT_EQ(highlighted(QString::fromUtf8("Ünal"), QString::fromUtf8("ün")), QStringList{QString::fromUtf8("Ün")});
  EXPECT_EQ(highlighted(QString::fromUtf8("ΑΘΗΝΑ"), QString::fromUtf8("θη")), QStringList{QString::fromUtf8("ΘΗ")});
}

TEST(Placement, PopupNearEdgesAndCentredCards) {
  const QRectF area(0, 0, 800, 600);
  // No button: the point itself, left edge at the point and 2 below.
  EXPECT_EQ(placePopup(area, QRectF(100, 100, 0, 0), QSizeF(200, 150)), QPointF(100, 102));
  // Near the right edge: right edges aligned; near the bottom: 2 above the button.
  EXPECT_EQ(placePopup(area, QRectF(700, 100, 80, 30), QSizeF(200, 150)), QPointF(580, 132));
  // Below the button it would end at 552 + 150 = 702, past 600, so it goes above: 520 - 2 - 150 =
  // 368.
  EXPECT_EQ(placePopup(area, QRectF(100, 520, 80, 30), QSizeF(200, 150)), QPointF(100, 368));
  // Taller than the area less 16: limited and kept 8 from the top.
  EXPECT_EQ(popupMaxSize(area), QSizeF(784, 584));
  EXPECT_EQ(placePopup(area, QRectF(100, 300, 0, 0), QSizeF(200, 584)), QPointF(100, 8));
  // Centring gives (-140, 490). Both are pulled in to keep 8 from the edges: x to 8 and y to 600 -
  // 8 - 200 = 392.
  EXPECT_EQ(placeCenteredAt(QSizeF(800, 600), QSizeF(300, 200), QPointF(10, 590)), QPointF(8, 392));
  EXPECT_EQ(placeCenteredAt(QSizeF(800, 600), QSizeF(300, 200), QPointF(400, 300)), QPointF(250, 200));
  // An anchor that relies on its caller has no position of its own, so placing it directly throws.
  EXPECT_THROW(SheetAnchor::nearCaller().place(QSizeF(1, 1), QSizeF(10, 10)), std::logic_error);
  // The point is mapped to a range from -1 to 1 on each axis, so the top right corner becomes (1,
  // -1).
  EXPECT_EQ(SheetAnchor::centered(QPointF(800, 0)).scaleAlignment(QSizeF(800, 600)), QPointF(1, -1));
}

TEST(Menus, DangerDividers) {
  auto kinds = [](const QList<MenuEntry>& entries) {
    QString s;
    for (const MenuEntry& e : entries) s += e.isDivider() ? '|' : (e.danger ? 'D' : 'n');
    return s;
  };
  const auto n = AppBottomSheetMenuItem(Icon::edit, "Edit", nullptr);
  const auto d = AppBottomSheetMenuItem(Icon::deleteIcon, "Delete", nullptr, true);
  // A divider is added before the first dangerous entry, and the one already there is not doubled.
  EXPECT_EQ(kinds(withDangerDividers({n, d, plainMenuDivider(), d})), "n|D|D");
  // A divider goes in only where a normal entry precedes a dangerous one, not at the start of the
  // menu or after the dangerous entry.
  EXPECT_EQ(kinds(withDangerDividers({d, n})), "Dn");
  EXPECT_EQ(kinds(withDangerDividers({n, d, d})), "n|DD");
}

TEST(Tiles, BalancedRowsAndCollapsedCounts) {
  // The remainder goes to the first rows, so lengths differ by at most one.
  EXPECT_EQ(BalancedTileRows::splitEvenly(7, 3), (QList<int>{3, 2, 2}));
  EXPECT_TRUE(BalancedTileRows::splitEvenly(0, 2).isEmpty());
  const QList<qreal> seven(7, 104);
  // Five fit per row (5 × 104 + 4 × 8 = 552): balanced 4 + 3 instead of 5 + 2.
  EXPECT_EQ(BalancedTileRows::rowsFor(seven, 560), (QList<int>{4, 3}));
  // Balanced rows that would be too wide keep the greedy rows.
  EXPECT_EQ(BalancedTileRows::rowsFor({300, 300, 10}, 320), (QList<int>{1, 2}));
  EXPECT_EQ(AppBottomSheetTileRows::tilesPerRow(350, 7), 3);
  // At least one tile goes in a row, even when the width is too small for it.
  EXPECT_EQ(AppBottomSheetTileRows::tilesPerRow(10, 7), 1);
}

TEST(Panels, PlaceholderAndFab) {
  const PlaceholderLayout tall = placeholderLayout(600, 800, 56, 22);
  // Logo, text height and two gaps fill the height: 288 + 56 + 2 × 228 = 800.
  EXPECT_EQ(tall.logo, 288);
  EXPECT_EQ(tall.gap, 228);
  const PlaceholderLayout low = placeholderLayout(600, 200, 56, 22);
  // In a low area the logo shrinks to what is left after the text and two gaps of 22: 200 - 56 -
  // 44 = 100.
  EXPECT_EQ(low.logo, 144 - 44);
  // At height 40 not even the text fits, so both results stop at 0 instead of going negative.
  EXPECT_EQ(placeholderLayout(600, 40, 56, 22).logo, 0);
  EXPECT_EQ(placeholderLayout(600, 40, 56, 22).gap, 0);
  // The button keeps 16 from the right edge and 16 above the content's bottom at 744: x = 400 - 16
  // - 56 = 328 and y = 744 - 16 - 56 = 672.
  EXPECT_EQ(symmetricEndFloatFabOffset({400, 800}, 744, {56, 56}, 0), QPointF(328, 800 - 72 - 56));
  EXPECT_EQ(symmetricEndFloatFabOffset({400, 800}, 800, {56, 56}, 0), QPointF(328, 800 - 16 - 56));
}

TEST(ChoiceFilter, TrimmedCaseInsensitive) {
  // Values start at 1 so that they differ from the positions, which are what the filter returns.
  const QList<ChoiceItem> items{{"Alpha Beta", 1}, {"beta", 2}, {"Gamma", 3}};
  EXPECT_EQ(filterChoiceItems(items, "  BETA "), (QList<int>{0, 1}));
  EXPECT_EQ(filterChoiceItems(items, ""), (QList<int>{0, 1, 2}));
  // The markers are removed and the text splits into "a ", "b" and " c".
  EXPECT_EQ(boldMarkupSpans("a **b** c").size(), 3);
  EXPECT_TRUE(boldMarkupSpans("a **b** c")[1].bold);
  // Two markers with nothing between them do not make bold text, so the whole string stays one
  // plain span.
  EXPECT_EQ(boldMarkupSpans("lone ****").size(), 1);
  EXPECT_FALSE(boldMarkupSpans("lone ****")[0].bold);
}
