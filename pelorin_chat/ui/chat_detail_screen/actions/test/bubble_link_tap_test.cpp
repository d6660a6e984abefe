// A click on a link in a bubble's text reaches the app's link guard with the
// link's target: a web address opens, a file: target written by hand asks
// first and stays closed when refused; elsewhere on the bubble a click is a
// message tap. Mentions, card links and shared contacts are pills that open
// the user's sheet.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/actions/bubble_text_selection.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/links/link_guard.h"

namespace app::test {
namespace {

constexpr char kDocument[] = R"json({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "pelorinContacts": [{"id": "u1", "name": "Uma"}], "phoneContacts": [],
  "chats": [{"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}],
  "messages": [
    {"id": "l1", "chatId": "p", "userId": "u1", "text": "**Read** https://x.example/a then [notes](file:///etc/passwd)", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"}
  ]
})json";

QCoro::Task<bool> refuse(QStringList* calls, QString target) {
  *calls << "ask " + target;
  co_return false;
}

class BubbleLinkTapTest : public ChatScreenTest {
 protected:
  BubbleLinkTapTest() {
    LinkGuard::instance().setPorts({[this](const QUrl& u) { calls << "open " + u.toString(); },
                                    [this](const QUrl& u) { calls << "deep " + u.toString(); },
                                    [this](QString target) { return refuse(&calls, std::move(target)); }});
  }
  ~BubbleLinkTapTest() override { LinkGuard::instance().setPorts({}); }

  // The first viewport point over each link of a message's bubble.
  static QMap<QString, QPoint> linkPoints(ChatDetailScreen* s, const QString& id) {
    TimelineViewport* v = s->viewport();
    v->ensureLayout();
    const QString key = "msg-" + id;
    const std::optional<QRectF> row = v->rowRect(key);
    QMap<QString, QPoint> out;
    if (!row) return out;
    const auto [r, layout] = v->builtRow(key);
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(r);
    const QRectF box = bubbleGeometry(*layout).bubble;
    for (qreal y = box.top(); y < box.bottom(); y += 2)
      for (qreal x = box.left(); x < box.right(); x += 2) {
        const BubbleHit hit = bubble->hitAt({x, y}, *layout);
        if (hit.link && !out.contains(hit.link->target)) out.insert(hit.link->target, (row->topLeft() + QPointF(x, y)).toPoint());
      }
    return out;
  }
  void click(ChatDetailScreen* s, QPoint at) {
    QTest::mousePress(s->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(s->viewport(), Qt::LeftButton, {}, at);
    settle();
  }
  QStringList calls;
};

TEST_F(BubbleLinkTapTest, AClickOnALinkReachesTheGuard) {
  startFromJson(kDocument);
  ChatDetailScreen* screen = open("p");
  window->resize(900, 800);
  pumpFrame();
  pumpFrame();
  const QMap<QString, QPoint> links = linkPoints(screen, "l1");
  ASSERT_EQ(links.keys(), QStringList({"file:///etc/passwd", "https://x.example/a"}));

  click(screen, links["https://x.example/a"]);
  EXPECT_EQ(calls, QStringList({"open https://x.example/a"}));
  calls.clear();
  click(screen, links["file:///etc/passwd"]);
  EXPECT_EQ(calls, QStringList({"ask file:///etc/passwd"}));
}

// Mentions of a contact and of a user the server names, and a card link of
// another user the server names.
constexpr char kPillDocument[] = R"json({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "pelorinContacts": [{"id": "umaUserIdxxxxxxxxxx001", "name": "Uma"}], "phoneContacts": [],
  "chats": [{"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "umaUserIdxxxxxxxxxx001"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}],
  "messages": [
    {"id": "l1", "chatId": "p", "userId": "umaUserIdxxxxxxxxxx001", "text": "Ask @umaUserIdxxxxxxxxxx001 or @zedUserIdxxxxxxxxxx002 about https://pelorin.example/card?user-id=cardUser77", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"},
    {"id": "l2", "chatId": "p", "userId": "umaUserIdxxxxxxxxxx001", "text": "plain 👋 text", "sentAt": "2026-01-15T10:01:00.000Z", "state": "Read"}
  ]
})json";

TEST_F(BubbleLinkTapTest, MentionsAndCardLinksArePillsThatOpenTheUserSheet) {
  QStringList asked;
  api.findUserOp.answer = [&asked](const QString& search) {
    asked << search;
    vcapp::UserInfo u;
    u.id = search;
    u.name = search == "cardUser77" ? "Carla Card" : "Zed Zimmer";
    return vcapp::FindUserResponse{.info = u, .requested = search};
  };
  appBarPorts.openTitleSheet = [this](QWidget*, TitleSheetRequest r) {
    calls << QString("sheet %1 %2").arg(int(r.kind)).arg(r.id);
  };
  startFromJson(kPillDocument);
  ChatDetailScreen* screen = open("p");
  window->resize(900, 800);
  pumpFrame();
  pumpFrame();
  // The look-ups answered and the bubble was built again with the names.
  EXPECT_EQ(asked, QStringList({"zedUserIdxxxxxxxxxx002", "cardUser77"}));
  const QMap<QString, QPoint> pills = linkPoints(screen, "l1");
  ASSERT_EQ(pills.keys(), QStringList({"cardUser77", "umaUserIdxxxxxxxxxx001", "zedUserIdxxxxxxxxxx002"}));
  // Each pill shows its user's name: the contact's, then the server's.
  TimelineViewport* v = screen->viewport();
  const auto [row, layout] = v->builtRow("msg-l1");
  const QPointF rowAt = v->rowRect("msg-l1")->topLeft();
  QStringList names;
  for (const QPoint& at : pills) names << dynamic_cast<const MessageBubbleRow*>(row)->hitAt(at - rowAt, *layout).link->label;
  EXPECT_EQ(names, QStringList({"Carla Card", "Uma", "Zed Zimmer"}));

  // The pointer is the clicking hand over a pill, the arrow beside it.
  QTest::mouseMove(v, pills["zedUserIdxxxxxxxxxx002"]);
  EXPECT_EQ(v->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(v, QPoint(2, 2));
  EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);

  click(screen, pills["zedUserIdxxxxxxxxxx002"]);
  click(screen, pills["cardUser77"]);
  EXPECT_EQ(calls, QStringList({QString("sheet %1 zedUserIdxxxxxxxxxx002").arg(int(TitleSheetRequest::Kind::userSheet)),
                                QString("sheet %1 cardUser77").arg(int(TitleSheetRequest::Kind::userSheet))}));
}

TEST_F(BubbleLinkTapTest, ADragAcrossAPillSelectsTheBubblesTextAsPlainText) {
  api.findUserOp.answer = [](const QString& search) {
    vcapp::UserInfo u;
    u.id = search;
    u.name = "Zed Zimmer";
    return vcapp::FindUserResponse{.info = u, .requested = search};
  };
  startFromJson(kPillDocument);
  ChatDetailScreen* screen = open("p");
  window->resize(900, 800);
  pumpFrame();
  pumpFrame();
  const QMap<QString, QPoint> pills = linkPoints(screen, "l1");
  ASSERT_TRUE(pills.contains("umaUserIdxxxxxxxxxx001"));
  TimelineViewport* v = screen->viewport();
  const QRectF bubble = bubbleGeometry(*v->builtRow("msg-l1").second).bubble.translated(v->rowRect("msg-l1")->topLeft());
  // From the text's start (left of "Ask") to past Uma's pill: pressed, dragged, released.
  const QPoint uma = pills["umaUserIdxxxxxxxxxx001"];
  const auto [row, layout] = v->builtRow("msg-l1");
  const QPointF rowAt = v->rowRect("msg-l1")->topLeft();
  int right = uma.x();  // the pill's last point
  for (;; ++right) {
    const BubbleHit hit = dynamic_cast<const MessageBubbleRow*>(row)->hitAt(QPointF(right + 1, uma.y()) - rowAt, *layout);
    if (!hit.link || hit.link->target != "umaUserIdxxxxxxxxxx001") break;
  }
  const QPoint start(int(bubble.left()) + 6, uma.y());
  const auto drag = [v](QPoint from, QPoint to) {
    QTest::mousePress(v, Qt::LeftButton, {}, from);
    for (int x = from.x(); x < to.x(); x += 10) QTest::mouseMove(v, QPoint(x, to.y()));
    QTest::mouseMove(v, to);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
  };
  drag(start, QPoint(right + 1, uma.y()));
  settle();
  ChatMessageActionsPart& actions = screen->acting().actions();
  EXPECT_EQ(actions.bubbleSelectedText(), "Ask @Uma");
  EXPECT_EQ(actions.bubbleSelectedMessageId(), std::optional<QString>("l1"));
  // The copy keys put it on the clipboard as plain text; other keys and Ctrl+Shift+C do not.
  QGuiApplication::clipboard()->setText("before");
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(v, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Ask @Uma");
  QGuiApplication::clipboard()->setText("before");
  QTest::keyClick(v, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Ask @Uma");
  // A plain text reads its emoji back (they are laid out as stand-ins); the
  // new press dropped the first selection.
  const QRectF plain = bubbleGeometry(*v->builtRow("msg-l2").second).bubble.translated(v->rowRect("msg-l2")->topLeft());
  const int y = int(bubbleGeometry(*v->builtRow("msg-l2").second).timeRow.translated(v->rowRect("msg-l2")->topLeft()).top()) - 8;
  drag(QPoint(int(plain.left()) + 2, y), QPoint(int(plain.right()) - 2, y));
  settle();
  EXPECT_EQ(actions.bubbleSelectedText(), "plain 👋 text");
  EXPECT_EQ(actions.bubbleSelectedMessageId(), std::optional<QString>("l2"));
  EXPECT_TRUE(calls.isEmpty());  // the drag opened nothing
  // Esc takes the selection away.
  EXPECT_TRUE(screen->acting().handleEsc());
  EXPECT_FALSE(screen->acting().textSelection().hasSelection());
  EXPECT_EQ(actions.bubbleSelectedText(), "");
  // Without a selection the copy key copies nothing.
  QGuiApplication::clipboard()->setText("before");
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// Two shared contacts: one the server names (an app contact), one it does not.
constexpr char kContactDocument[] = R"json({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "pelorinContacts": [{"id": "umaUserIdxxxxxxxxxx001", "name": "Uma"}], "phoneContacts": [],
  "chats": [{"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "umaUserIdxxxxxxxxxx001"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}],
  "messages": [
    {"id": "k1", "chatId": "p", "userId": "umaUserIdxxxxxxxxxx001", "text": "", "meta": "{\"type\":\"contact\",\"data\":{\"user_id\":77,\"user_name\":\"Stored Uma\"}}", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"},
    {"id": "k2", "chatId": "p", "userId": "umaUserIdxxxxxxxxxx001", "text": "", "meta": "{\"type\":\"contact\",\"data\":{\"user_id\":78,\"user_name\":\"Stored Vic\"}}", "sentAt": "2026-01-15T10:01:00.000Z", "state": "Read"}
  ]
})json";

TEST_F(BubbleLinkTapTest, ASharedContactIsAPillThatOpensTheUserSheet) {
  QList<qint64> asked;
  api.findUserByIdOp.answer = [&asked](const qint64& id) -> vcapp::FindUserByIdResponse {
    asked << id;
    if (id != 77) return {};  // no such user
    vcapp::UserInfo u;
    u.id = "umaUserIdxxxxxxxxxx001";
    u.name = "Uma on the server";
    return vcapp::FindUserByIdResponse{.info = u};
  };
  QList<bool> withoutApp;
  appBarPorts.openTitleSheet = [this, &withoutApp](QWidget*, TitleSheetRequest r) {
    calls << QString("sheet %1 %2").arg(int(r.kind)).arg(r.id);
    withoutApp << bool(r.onUserWithoutApp);
  };
  startFromJson(kContactDocument);
  ChatDetailScreen* screen = open("p");
  window->resize(900, 800);
  pumpFrame();
  pumpFrame();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, QList<qint64>({77, 78}));  // one look-up each
  TimelineViewport* v = screen->viewport();
  v->ensureLayout();
  const auto pillOf = [v](const char* id) {
    const QString key = QString("msg-") + id;
    const auto [row, layout] = v->builtRow(key);
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
    const QRectF tile = bubbleGeometry(*layout).contactTile;
    const QPointF rowAt = v->rowRect(key)->topLeft();
    return std::make_pair(QString(bubble->hitAt(tile.center(), *layout).tileTap ? "tap" : "none"),
                          (tile.center() + rowAt).toPoint());
  };
  const auto [uma, umaAt] = pillOf("k1");
  const auto [vic, vicAt] = pillOf("k2");
  EXPECT_EQ(uma, "tap");
  EXPECT_EQ(vic, "tap");
  // The app contact's name once the record arrived; the stored name without one.
  const auto titleOf = [v](const char* id) {
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(v->builtRow(QString("msg-") + id).first);
    return bubble ? resolveContactTile(*bubble->facts().contact, bubble->inputs().userPills.get()).title : QString();
  };
  EXPECT_EQ(titleOf("k1"), "Uma");
  EXPECT_EQ(titleOf("k2"), "Stored Vic");

  QTest::mouseMove(v, umaAt);
  EXPECT_EQ(v->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(v, QPoint(2, 2));
  EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
  click(screen, umaAt);
  click(screen, vicAt);
  EXPECT_EQ(calls, QStringList({QString("sheet %1 umaUserIdxxxxxxxxxx001").arg(int(TitleSheetRequest::Kind::userSheet)),
                                QString("sheet %1 78").arg(int(TitleSheetRequest::Kind::userSheetByInternalId))}));
  EXPECT_EQ(withoutApp, QList<bool>({true, true}));  // the chat offers its invitation
}

}  // namespace
}  // namespace app::test
