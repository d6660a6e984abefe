// The new-message sound catalogue and the service: the stored key's reading
// ("default" stays, a catalogue key gives its entry, anything else the
// "siskin_clear" one), one read per run, and every entry's asset compiled in.
#include <gtest/gtest.h>

#include <QFile>

#include "data/sounds/notification_sound_service.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using app::NotificationSoundService;

// Runs a task to its end and hands back its result, so the tests read like plain calls.
template <class T>
T await(QCoro::Task<T> task) {
  return testing_support::runTask(std::move(task));
}
void await(QCoro::Task<> task) { testing_support::runTask(std::move(task)); }

TEST(NotificationSounds, CatalogueEntriesAndTheirAssets) {
  const QList<app::NotificationSound>& sounds = NotificationSoundService::catalogue();
  // Has to hold before first() is used, which needs a list that is not empty.
  ASSERT_EQ(sounds.size(), 26);
  EXPECT_EQ(sounds.first().key, "pelorin_signature");
  EXPECT_EQ(sounds.first().soundFile, "snd_brand_signature.wav");
  EXPECT_EQ(sounds.first().asset, "assets/sounds/new-message/05_pelorin_signature.wav");
  const std::optional<app::NotificationSound> bell = NotificationSoundService::soundByKey("sig_bell");
  ASSERT_TRUE(bell);
  EXPECT_EQ(bell->resourceName, "snd_sig_bell");
  EXPECT_EQ(bell->soundFile, "snd_sig_bell.wav");
  EXPECT_EQ(bell->asset, "assets/sounds/new-message/sig_bell.wav");
  EXPECT_FALSE(NotificationSoundService::soundByKey("default"));
  // A set drops repeats, so reaching 26 at the end proves that no key occurs twice.
  QSet<QString> keys;
  for (const app::NotificationSound& sound : sounds) {
    keys << sound.key;
    // The ":/" prefix opens the file from the resources compiled into the program, not from the
    // disk.
    QFile asset(QStringLiteral(":/") + sound.asset);
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly)) << sound.asset.toStdString();
    // A WAV file starts with these four bytes, so an empty or mistaken file is caught as well.
    EXPECT_EQ(asset.read(4), "RIFF") << sound.asset.toStdString();
  }
  EXPECT_EQ(keys.size(), 26);
}

TEST(NotificationSounds, StoredKeysReadAsTheCatalogueAllows) {
  testing_support::ensureCoreApp();
  // A missing stored value means that nothing is written to the store; a missing entry means that
  // the key has no sound in the catalogue.
  struct Case {
    std::optional<QString> stored;
    QString key;
    std::optional<QString> entry;
  };
  // "SIG_BELL" differs from a catalogue key by case alone and still counts as unknown.
  const Case cases[] = {
      {std::nullopt, "siskin_clear", QString("siskin_clear")},
      {QString(""), "siskin_clear", QString("siskin_clear")},
      {QString("default"), "default", std::nullopt},
      {QString("sig_bell"), "sig_bell", QString("sig_bell")},
      {QString("SIG_BELL"), "siskin_clear", QString("siskin_clear")},
      {QString("ringtone_7"), "siskin_clear", QString("siskin_clear")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)").toStdString());
    // A new store for each row, so the row without a value cannot see the key of an earlier one.
    // It is declared before the service, whose lambda refers to it.
    testing_support::InMemoryPreferenceStore store;
    if (c.stored) await(store.setString("new_message_sound", *c.stored));
    NotificationSoundService service([&store]() -> app::PreferenceStore& { return store; });
    // Before load the service reports the default key, whatever the store holds.
    EXPECT_EQ(service.currentKey(), "siskin_clear");
    EXPECT_EQ(await(service.load()), c.key);
    EXPECT_TRUE(service.loaded());
    // Goes to the store directly, without the service's remembered key.
    const std::optional<app::NotificationSound> sound = await(NotificationSoundService::readCurrentSoundFromPrefs(store));
    EXPECT_EQ(sound ? std::optional<QString>(sound->key) : std::nullopt, c.entry);
  }
}

TEST(NotificationSounds, LoadsOncePerRun) {
  testing_support::ensureCoreApp();
  testing_support::InMemoryPreferenceStore store;
  await(store.setString("new_message_sound", "sig_harp"));
  NotificationSoundService service([&store]() -> app::PreferenceStore& { return store; });
  EXPECT_EQ(await(service.load()), "sig_harp");
  await(store.setString("new_message_sound", "sig_flute"));
  // The store now says "sig_flute", but the first load has already fixed the key for this service.
  EXPECT_EQ(await(service.load()), "sig_harp");
}

}  // namespace
