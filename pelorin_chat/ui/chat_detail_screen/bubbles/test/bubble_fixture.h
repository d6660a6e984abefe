/*
 * Builds messages and the surroundings needed to lay them out. bubbleMessage fills in a complete
 * delivered message and then lets a tweak change it, usually by setting one of the meta strings
 * made by the helpers below it. A test that lays out or paints rows derives from BubbleTestBase,
 * whose environment and texts go to the row, and LaidBubble can hold a row with its result.
 */
#pragma once
// Messages of every bubble form for the bubble tests and screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <memory>

#include "app_ui_kit/theme.h"
#include "models/chat_message.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/timeline/timeline_row.h"

namespace app::test {

// Bubbles laid out 1000 px wide in the light theme with English texts.
class BubbleTestBase : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv, so they are static, and the object is left
  // alive for later suites in the same process.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "bubbles";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  kit::ThemeData theme = kit::ThemeData::light();
  // Holds a pointer to the theme member, so it must not outlive the fixture.
  TimelineRowEnvironment env{1000, 1, 0, &theme};
  std::shared_ptr<const AppLocalizations> texts =
      std::make_shared<const AppLocalizations>(lookupAppLocalizations(AppLocale::fromName(u"en")));
};

// A bubble row with its layout.
struct LaidBubble {
  std::unique_ptr<MessageBubbleRow> row;
  std::shared_ptr<const TimelineRowLayout> layout;
  // Needs the layout to be set, as it is dereferenced unchecked.
  const MessageBubbleGeometry& g() const { return bubbleGeometry(*layout); }
};

inline ChatMessage bubbleMessage(const QString& id, const QString& text, bool own = false,
                                 const std::function<void(ChatMessageFields&)>& tweak = {}) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c1";
  f.userId = own ? "me" : "u-dana";
  f.senderName = own ? "Alice" : "Dana Wright";
  f.text = text;
  f.isMe = own;
  f.sentAt = DateTime::utc(1'767'000'000'000'000LL);
  f.updatedAt = f.sentAt;
  f.state = ChatMessageState::delivered;
  // Runs last, so a tweak can override any default above, even those that follow from "own".
  if (tweak) tweak(f);
  return ChatMessage(f);
}

inline QString imageMeta(int w = 800, int h = 600) {
  return QStringLiteral(R"({"upload_id":7,"content_type":"image/jpeg","filename":"beach.jpg","filesize":204800,"width":%1,"height":%2})")
      .arg(w)
      .arg(h);
}
inline QString fileMeta(const QString& name = "report.pdf") {
  // The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
  return QStringLiteral(R"({"upload_id":8,"content_type":"application/pdf","filename":"%1","filesize":1258291})").arg(name);
}
// The map tests seed their tiles around these same coordinates; moving one without the other
// leaves the map without tiles.
inline QString locationMeta(const QString& name = "Harbour café") {
  return QStringLiteral(R"({"type":"location","latitude":52.5,"longitude":13.4,"accuracy":5,"name":"%1"})").arg(name);
}
inline QString contactMeta() { return QStringLiteral(R"({"type":"contact","user_name":"Sam Lee","user_id":12})"); }

inline MessageReaction reaction(const QString& symbol, const QString& user) {
  return *MessageReaction::fromParts(std::nullopt, std::nullopt, symbol, symbol, user, DateTime::utc(0), DateTime::utc(0));
}

}  // namespace app::test
