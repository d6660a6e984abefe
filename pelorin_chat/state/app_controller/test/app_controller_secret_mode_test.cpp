// The secret-mode switch of a chat: the set in the state, no write for the
// same state, the companion's file cache dropped when the last chat leaves.
#include <gtest/gtest.h>

#include "app_controller_fixture.h"
#include "hv_link_fake.h"

namespace app::test {
namespace {

TEST_F(AppControllerTest, SecretModeSwitchChangesTheSetOnceAndDropsTheFileCacheWithTheLastChat) {
  FakeHvLink hv;
  deps.hv = &hv;
  const QStringList& drops = hv.drops;
  start(signedIn());
  int published = 0;
  QObject::connect(controller.get(), &AppController::stateChanged, [&published] { ++published; });

  runTask(controller->setChatHvEncryption("a", true));
  runTask(controller->setChatHvEncryption("b", true));
  runTask(controller->setChatHvEncryption("b", true));  // already on: nothing
  EXPECT_EQ(published, 2);
  EXPECT_EQ(data().hvEncryptedChatIds, (QSet<QString>{"a", "b"}));
  settle();
  EXPECT_TRUE(savedDocument().hvEncryptedChatIds.isEmpty());  // held in the state only

  runTask(controller->setChatHvEncryption("a", false));
  EXPECT_TRUE(drops.isEmpty());  // "b" is still in secret mode
  runTask(controller->setChatHvEncryption("b", false));
  EXPECT_EQ(drops, QStringList{"lock off"});
  EXPECT_TRUE(data().hvEncryptedChatIds.isEmpty());
  controller.reset();  // before the link it uses
}

}  // namespace
}  // namespace app::test
