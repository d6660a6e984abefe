/*
 * Builds the surroundings that a picker test needs and lets the test drive them by hand. A stage
 * creates the application first, then the store, the dataset and the services that read the store
 * through one access function, and at last a shown window whose navigator holds an empty page.
 * Tests open sheets or screens from that page, call settle() to let the posted work run, and look
 * up the active screen. The services borrow the stage's store, so they must not outlive it.
 */
#pragma once
// A themed window with a navigator, a small emoji table and the emoji
// services over a store in memory, for the picker's tests.

#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "ui/emoji_picker/emoji_picker_screen.h"

namespace app::test {

// QApplication keeps references to argc and argv, so they are static and last as long as the
// process. An application that already exists is reused, but reduced motion is set on each call.
inline void ensureWidgetsApp() {
  static int argc = 1;
  static char name[] = "emoji_picker_test";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
  kit::Motion::setReduced(true);
}

// category, emoji, name, tone, en, ru, es, fr, pt
inline const char kPickerTable[] =
    "smileys\t\xF0\x9F\x98\x80\tGrinning Face\t0\tface | grin | grinning face\t\t\t\t\n"
    "smileys\t\xF0\x9F\x94\xA5\tFire\t0\tfire | flame\t\t\t\t\n"
    "smileys\t\xF0\x9F\x91\x8D\tThumbs Up\t1\t+1 | hand | thumb | up\t\t\t\t\n"
    "animals\t\xF0\x9F\x90\xB6\tDog Face\t0\tdog | face | pet\t\t\t\t\n"
    "foods\t\xF0\x9F\x8D\x8E\tRed Apple\t0\tapple | fruit | red\t\t\t\t\n"
    "symbols\t\xE2\x9C\xA8\tSparkles\t0\tsparkle | star\t\t\t\t\n";

// Members are built in the order of declaration and destroyed in reverse, so the store and the
// access function must stay above the services that use them.
struct PickerStage {
  bool app = (ensureWidgetsApp(), true);  // before any widget
  testing_support::InMemoryPreferenceStore store;
  testing_support::FakeClock clock;
  // The minus one drops the literal's closing zero byte, which would otherwise be read as part of
  // the table.
  std::unique_ptr<EmojiDataset> dataset = EmojiDataset::fromTable(QByteArrayView(kPickerTable, sizeof kPickerTable - 1));
  // The function captures this, so a copied or moved stage would still reach the old stage's
  // store.
  PreferenceStoreAccess access = [this]() -> PreferenceStore& { return store; };
  RecentEmojisService recent{access};
  std::unique_ptr<SkinToneService> tones = std::make_unique<SkinToneService>(access);
  std::unique_ptr<PickerModeService> modes = std::make_unique<PickerModeService>(access);
  QWidget window;
  kit::Navigator* nav = nullptr;
  QWidget* page = nullptr;

  explicit PickerStage(bool dark = false, QSize size = QSize(480, 640)) {
    ensureWidgetsApp();
    kit::ThemeData::install(&window, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    window.resize(size);
    nav = new kit::Navigator(&window);
    nav->setGeometry(window.rect());
    // The page pointer is set when the route runs its builder, not at the push itself.
    nav->push(new kit::PageRoute([this](QWidget*) { return page = new QWidget; }));
    window.show();
    QCoreApplication::processEvents();
  }
  // These are borrowed pointers; after restart() call this again, since the earlier skinTone and
  // modes pointers are then dangling.
  EmojiPickerDeps deps() {
    return {.dataset = dataset.get(), .recent = &recent, .skinTone = tones.get(), .modes = modes.get(), .clock = &clock};
  }
  // A restart: services that have read nothing yet, over the same store.
  void restart() {
    tones = std::make_unique<SkinToneService>(access);
    modes = std::make_unique<PickerModeService>(access);
  }
  EmojiPickerScreen* screen() const {
    for (EmojiPickerScreen* s : window.findChildren<EmojiPickerScreen*>()) {
      if (kit::Route* r = kit::Route::of(s); r && r->isActive()) return s;
    }
    return nullptr;
  }
  // Handling one event can post another, so a single pass may not be enough.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace app::test
