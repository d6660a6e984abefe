// The call-end tone choice: "end_03" removes the preference and "none" is
// stored; an empty or unknown key is "end_03"; the stored choice is read
// once; every tone is compiled in.
#include <gtest/gtest.h>

#include <QFile>

#include "services/calls/call_end_sound_service.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using app::CallEndSoundService;

// Checks how the chosen tone moves between the service and the preference store, with a counter on
// the changed signal to tell real changes from repeated ones. The tests also write to the store
// behind the service's back, which shows when it reads. These two overloads run a task to its end,
// so each step is complete before the next check.
void await(QCoro::Task<> task) { testing_support::runTask(std::move(task)); }
QString await(QCoro::Task<QString> task) { return testing_support::runTask(std::move(task)); }

class CallEndSoundTest : public ::testing::Test {
 protected:
  CallEndSoundTest() {
    testing_support::ensureCoreApp();
    QObject::connect(&service, &CallEndSoundService::changed, [this] { ++changes; });
  }
  std::optional<QString> stored() const { return store.getString("call_end_sound"); }

  testing_support::InMemoryPreferenceStore store;
  CallEndSoundService service{[this]() -> app::PreferenceStore& { return store; }};
  int changes = 0;
};

TEST_F(CallEndSoundTest, TheDefaultIsNeverStored) {
  await(service.set("end_01"));
  EXPECT_EQ(stored(), "end_01");
  await(service.set("end_03"));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(service.currentKey(), "end_03");
  await(service.set("none"));
  EXPECT_EQ(stored(), "none");
  EXPECT_FALSE(service.currentSound());
  // Unknown and empty keys are the default, exactly as "end_03".
  for (const char* key : {"end_09", ""}) {
    // Stores a real choice first, so there is something for the unknown key to remove.
    await(service.set("end_05"));
    await(service.set(QString::fromLatin1(key)));
    EXPECT_EQ(service.currentKey(), "end_03") << key;
    EXPECT_EQ(stored(), std::nullopt) << key;
  }
  // Three changes above and two in each of the two rounds: 3 + 4 = 7.
  EXPECT_EQ(changes, 7);
  // The current key again, once loaded: nothing.
  await(service.set("end_03"));
  EXPECT_EQ(changes, 7);
}

TEST_F(CallEndSoundTest, LoadsTheStoredChoiceOnce) {
  await(store.setString("call_end_sound", "end_02"));
  EXPECT_EQ(await(service.load()), "end_02");
  EXPECT_EQ(changes, 1);
  await(store.setString("call_end_sound", "end_04"));
  // The store now holds "end_04", but a loaded service answers from memory.
  EXPECT_EQ(await(service.load()), "end_02");
  ASSERT_TRUE(service.currentSound());
  EXPECT_EQ(service.currentSound()->asset, "assets/sounds/call-end/end_02.mp3");

  // A fresh service is needed, since the first would not read the store again.
  CallEndSoundService unknown([this]() -> app::PreferenceStore& { return store; });
  await(store.setString("call_end_sound", "ringtone"));
  EXPECT_EQ(await(unknown.load()), "end_03");
}

TEST_F(CallEndSoundTest, EveryToneIsCompiledIn) {
  ASSERT_EQ(CallEndSoundService::sounds().size(), 5);
  for (const app::CallEndSound& sound : CallEndSoundService::sounds()) {
    // The ":/" prefix opens the file from the Qt resources in the binary, not from disk.
    QFile file(QStringLiteral(":/") + sound.asset);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sound.asset.toStdString();
    EXPECT_GT(file.size(), 1000) << sound.asset.toStdString();
  }
}

}  // namespace
