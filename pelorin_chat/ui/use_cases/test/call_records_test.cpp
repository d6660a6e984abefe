// The call records: the pending incoming call in memory and in the store
// (age limit, sticky hint and payload, a record not accepted kept, a room
// answered once, minimal briefs), the busy record (age, removed before it is
// parsed), the brief made from push data, and no store → nothing done.
#include <gtest/gtest.h>


#include "app_core_kit/clock.h"
#include "testing/fake_clock.h"
#include "ui/use_cases/test/call_test_support.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/home/name_initials.h"
#include "ui/use_cases/call_records.h"

namespace {

using app::CallRecords;
using app::VideoRoomIncomingCallBrief;
using Json = nlohmann::json;
using testing_support::runTask;

class CallRecordsTest : public app::test::CallStateTest {
 protected:
  void SetUp() override {
    auto& env = app::videoRoomEnvironment();
    env.store = [this] { return &prefs; };
    env.clock = &clock;
  }
  void TearDown() override { app::PelorinContactLookup::instance().setContacts({}); }

  Json stored() const {
    const auto text = prefs.getString(CallRecords::kPendingKey);
    return text ? Json::parse(text->toStdString()) : Json();
  }
  // A record left by an earlier run of the interface (nothing in memory).
  void storeRecord(Json record) { runTask(prefs.setString(CallRecords::kPendingKey, QString::fromStdString(record.dump()))); }
  qint64 nowMs() const { return clock.now().toMSecsSinceEpoch(); }
  std::optional<VideoRoomIncomingCallBrief> take() { return runTask(CallRecords::takePendingAcceptedAsync()); }

  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore prefs;
};

const std::string kPayload =
    R"({"RefNo":"42","FxidFrom":"bob","Meta":[{"Name":"title","Value":"Bob B"},{"Name":"media","Value":"video"}]})";

TEST_F(CallRecordsTest, StoredRecordAnsweredUpTo30000Ms) {
  for (const qint64 age : {30000, 30001}) {
    app::resetVideoRoomState();
    storeRecord({{"roomId", 42}, {"isOwned", true}, {"payloadJson", ""}, {"accepted", true}, {"audioOnlyHint", true}, {"ts", nowMs() - age}});
    const auto brief = take();
    EXPECT_EQ(brief.has_value(), age == 30000) << age;
    EXPECT_FALSE(prefs.contains(CallRecords::kPendingKey)) << age;  // taken or stale: removed either way
    if (!brief) continue;
    // The empty payload gives the minimal brief with the hint.
    EXPECT_EQ(brief->roomId, "42");
    EXPECT_TRUE(brief->partnerId.isEmpty());
    EXPECT_FALSE(brief->partnerName);
    EXPECT_FALSE(brief->avatarUrl);
    EXPECT_TRUE(brief->roomOwnedByMe);
    EXPECT_TRUE(brief->audioOnly);
    EXPECT_EQ(brief->dateTime, clock.now());
  }
}

TEST_F(CallRecordsTest, RecordNotAcceptedStaysAndIsNotAnswered) {
  // Stored by an earlier run.
  storeRecord({{"roomId", 7}, {"isOwned", false}, {"payloadJson", kPayload}, {"accepted", false}, {"audioOnlyHint", false}, {"ts", nowMs()}});
  EXPECT_FALSE(take());
  EXPECT_TRUE(prefs.contains(CallRecords::kPendingKey));
  // In memory: the shown push, not accepted yet, stays pending.
  runTask(CallRecords::persistPendingPayload(QString::fromStdString(kPayload), 42));
  EXPECT_FALSE(take());
  ASSERT_TRUE(app::videoRoomState().pendingIncoming);
  EXPECT_EQ(stored()["roomId"], 42);
  EXPECT_EQ(stored()["accepted"], false);
  EXPECT_EQ(stored()["payloadJson"], kPayload);
}

TEST_F(CallRecordsTest, AcceptedHintIsStickyAndThePayloadKept) {
  runTask(CallRecords::persistPendingPayload(QString::fromStdString(kPayload), 42));
  runTask(CallRecords::markPendingAccepted(true, false, 42));
  runTask(CallRecords::markPendingAccepted(false, false, 42));
  EXPECT_TRUE(app::videoRoomState().pendingIncoming->audioOnlyHint);
  EXPECT_EQ(stored()["audioOnlyHint"], true);
  EXPECT_EQ(stored()["accepted"], true);
  EXPECT_EQ(stored()["payloadJson"], kPayload);
  EXPECT_FALSE(stored().contains("sticky"));

  // Taken from memory: the payload's video call joined audio only, once.
  const auto brief = take();
  ASSERT_TRUE(brief);
  EXPECT_EQ(brief->partnerName, "Bob B");
  EXPECT_EQ(brief->partnerId, "bob");
  EXPECT_TRUE(brief->audioOnly);
  EXPECT_FALSE(prefs.contains(CallRecords::kPendingKey));

  // The room was consumed: a new acceptance is cleared at once…
  runTask(CallRecords::markPendingAccepted(false, false, 42));
  EXPECT_FALSE(app::videoRoomState().pendingIncoming);
  EXPECT_FALSE(prefs.contains(CallRecords::kPendingKey));
  // …and a stored copy is dropped by the next take.
  storeRecord({{"roomId", 42}, {"payloadJson", ""}, {"accepted", true}, {"ts", nowMs()}});
  EXPECT_FALSE(take());
  EXPECT_FALSE(prefs.contains(CallRecords::kPendingKey));
}

TEST_F(CallRecordsTest, AcceptedWithoutMemoryTakesTheStoredPayloadOfItsRoom) {
  // The store was written by another writer; the acceptance reloads it first.
  prefs.beforeReload = [this] {
    if (!prefs.contains(CallRecords::kPendingKey)) {
      storeRecord({{"roomId", 42}, {"payloadJson", kPayload}, {"accepted", false}, {"audioOnlyHint", false}, {"ts", nowMs()}});
    }
  };
  runTask(CallRecords::markPendingAccepted(false, true, 42));
  EXPECT_GE(prefs.reloads, 1);
  EXPECT_EQ(stored()["payloadJson"], kPayload);
  EXPECT_EQ(stored()["isOwned"], true);
  EXPECT_EQ(app::videoRoomState().pendingIncoming->payloadJson, QString::fromStdString(kPayload));

  // Another room's record gives no payload.
  app::resetVideoRoomState();
  runTask(CallRecords::markPendingAccepted(false, false, 43));
  EXPECT_EQ(stored()["roomId"], 43);
  EXPECT_EQ(stored()["payloadJson"], "");
}

TEST_F(CallRecordsTest, ActiveRoomLeavesNoRecord) {
  runTask(CallRecords::persistPendingPayload(QString::fromStdString(kPayload), 42));
  app::videoRoomState().activeRoomId = 42;
  runTask(CallRecords::markPendingAccepted(true, false, 42));
  EXPECT_FALSE(app::videoRoomState().pendingIncoming);
  EXPECT_FALSE(prefs.contains(CallRecords::kPendingKey));
}

TEST_F(CallRecordsTest, UndecodablePayloadStillAnswersWithTheHint) {
  storeRecord({{"roomId", 5}, {"payloadJson", "{broken"}, {"accepted", true}, {"audioOnlyHint", true}, {"ts", nowMs()}});
  const auto brief = take();
  ASSERT_TRUE(brief);
  EXPECT_EQ(brief->roomId, "5");
  EXPECT_TRUE(brief->audioOnly);
  EXPECT_FALSE(brief->roomOwnedByMe);
  // A stored text that is no JSON object is nothing to answer, and a clear reports and keeps going.
  runTask(prefs.setString(CallRecords::kPendingKey, QStringLiteral("[1]")));
  EXPECT_FALSE(take());
  runTask(CallRecords::clearPendingForRoom(5));
}

TEST_F(CallRecordsTest, ClearForRoomLeavesAnotherRoomsRecord) {
  runTask(CallRecords::persistPendingPayload(QStringLiteral("{}"), 42));
  runTask(CallRecords::clearPendingForRoom(41));
  EXPECT_TRUE(app::videoRoomState().pendingIncoming);
  EXPECT_TRUE(prefs.contains(CallRecords::kPendingKey));
  runTask(CallRecords::clearPendingForRoom(42));
  EXPECT_FALSE(app::videoRoomState().pendingIncoming);
  EXPECT_FALSE(prefs.contains(CallRecords::kPendingKey));
}

TEST_F(CallRecordsTest, BusyRecords) {
  struct Case {
    Json record;  // null: a text that is no JSON
    std::optional<QString> answered;
  };
  const Case cases[] = {
      {{{"roomId", " 77 "}, {"ts", nowMs() - 30000}}, QStringLiteral("77")},
      {{{"roomId", 78}, {"ts", nowMs()}}, QStringLiteral("78")},
      {{{"roomId", 79}, {"ts", nowMs() - 30001}}, std::nullopt},
      {{{"roomId", "  "}, {"ts", nowMs()}}, std::nullopt},
      {{{"ts", nowMs()}}, std::nullopt},
      {Json(), std::nullopt},
  };
  for (const Case& k : cases) {
    const QString text = k.record.is_null() ? QStringLiteral("{not json") : QString::fromStdString(k.record.dump());
    runTask(prefs.setString(CallRecords::kBusyKey, text));
    EXPECT_EQ(runTask(CallRecords::takePendingBusyRoomIdAsync()), k.answered) << text.toStdString();
    EXPECT_FALSE(prefs.contains(CallRecords::kBusyKey)) << text.toStdString();  // read once
  }
  EXPECT_FALSE(runTask(CallRecords::takePendingBusyRoomIdAsync()));
  runTask(prefs.setString(CallRecords::kBusyKey, QStringLiteral("{}")));
  runTask(CallRecords::clearPendingBusy());
  EXPECT_FALSE(prefs.contains(CallRecords::kBusyKey));
}

TEST_F(CallRecordsTest, WithoutAStoreNothingHappens) {
  app::videoRoomEnvironment().store = [] { return static_cast<app::PreferenceStore*>(nullptr); };
  runTask(CallRecords::persistPendingPayload(QStringLiteral("{}"), 1));
  runTask(CallRecords::markPendingAccepted(true, false, 1));
  EXPECT_FALSE(runTask(CallRecords::takePendingBusyRoomIdAsync()));
  runTask(CallRecords::clearPendingBusy());
  CallRecords::clearPersistedPending();
  EXPECT_EQ(prefs.writes, 0);
  EXPECT_EQ(prefs.reloads, 0);
}

TEST_F(CallRecordsTest, FailedWriteIsSwallowed) {
  prefs.failAll = true;
  runTask(CallRecords::persistPendingPayload(QString::fromStdString(kPayload), 42));
  EXPECT_EQ(app::videoRoomState().pendingIncoming->roomId, 42);
  runTask(CallRecords::markPendingAccepted(false, false, 42));
  EXPECT_TRUE(app::videoRoomState().pendingIncoming->accepted);
  // The accepted call is still answered when its stored copy cannot be removed.
  const auto brief = take();
  ASSERT_TRUE(brief);
  EXPECT_EQ(brief->roomId, "42");
}

TEST(VideoRoomIncomingCallBrief, FromPushPayloadFallbacks) {
  app::PelorinContact bob;
  bob.id = QStringLiteral("bob");
  bob.name = QStringLiteral("Bob Contact");
  bob.avatarUrl = QStringLiteral("https://pics/bob.png");
  app::PelorinContactLookup::instance().setContacts({bob});
  const QDateTime now(QDate(2026, 1, 15), QTime(12, 0, 1, 5));

  struct Case {
    Json data;
    const char* roomId;
    const char* partnerId;
    std::optional<QString> name;
    std::optional<QString> avatar;
    bool audioOnly;
  };
  const Case cases[] = {
      {{{"refNo", "9"}, {"roomId", "8"}, {"fxidFrom", "bob"}}, "9", "bob", QStringLiteral("Bob Contact"), QStringLiteral("https://pics/bob.png"), false},
      {{{"RefNo", 12}, {"refNo", "9"}}, "12", "", std::nullopt, std::nullopt, false},
      {{{"roomId", 3}, {"FxidFrom", "bob"}, {"Meta", {{{"Name", "title"}, {"Value", "   "}}, {{"name", "media"}, {"value", "Audio "}}}}},
       "3", "bob", QStringLiteral("Bob Contact"), QStringLiteral("https://pics/bob.png"), true},
      // A later title wins; elements without a value or that are no map are skipped; the icon stands in for a contact picture.
      {{{"RefNo", "4"}, {"FxidFrom", "carol"}, {"icon", "https://pics/c.png"},
        {"Meta", {{{"Name", "title"}, {"Value", "First"}}, "x", {{"Name", "title"}, {"Value", " Carol "}}, {{"Name", "media"}, {"Value", ""}}, {{"Name", "Media"}, {"Value", "audio"}}}}},
       "4", "carol", QStringLiteral("Carol"), QStringLiteral("https://pics/c.png"), false},
      {Json::object(), "", "", std::nullopt, std::nullopt, false},
  };
  for (const Case& k : cases) {
    const auto brief = VideoRoomIncomingCallBrief::fromPushPayload(k.data, true, now);
    EXPECT_EQ(brief.roomId, k.roomId) << k.data.dump();
    EXPECT_EQ(brief.partnerId, k.partnerId) << k.data.dump();
    EXPECT_EQ(brief.partnerName, k.name) << k.data.dump();
    EXPECT_EQ(brief.avatarUrl, k.avatar) << k.data.dump();
    EXPECT_EQ(brief.audioOnly, k.audioOnly) << k.data.dump();
    EXPECT_TRUE(brief.roomOwnedByMe);
    EXPECT_EQ(brief.dateTime, now);
  }
  app::PelorinContactLookup::instance().setContacts({});

  const auto minimal = VideoRoomIncomingCallBrief::fromPushPayload(Json::object(), false, now);
  EXPECT_EQ(minimal.toJson().dump(),
            R"({"roomId":"","partnerId":"","isRoomOwnedByMe":false,"dateTime":"2026-01-15T12:00:01.005","audioOnly":false})");
  const auto full = minimal.copyWith({.partnerName = QStringLiteral("N"), .avatarUrl = QStringLiteral("u"), .audioOnly = true});
  EXPECT_EQ(full.toJson().dump(),
            R"({"roomId":"","partnerId":"","partnerName":"N","isRoomOwnedByMe":false,"dateTime":"2026-01-15T12:00:01.005","audioOnly":true,"avatarUrl":"u"})");
  EXPECT_FALSE(minimal.audioOnly);
}

}  // namespace
