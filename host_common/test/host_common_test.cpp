#include <gtest/gtest.h>

#include "engine/engine_core.h"
#include "host_common/register_plugins.h"

using namespace engine;

namespace {

TEST(RegisterPlugins, AsksForEachRegistrarOnceInListOrder) {
  QueueTaskRunner runner;
  EngineCore engine(runner, nullptr);
  host::RegisterPlugins(engine);
  EXPECT_EQ(engine.registrarRequests(), (std::vector<std::string>{"LinkwellCApi", "SpellwickCApi", "SharewellCApi"}));
}

}  // namespace
