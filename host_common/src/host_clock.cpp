#include "host_common/host_clock.h"

#include <thread>

namespace host {

void SteadyHostClock::SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace host
