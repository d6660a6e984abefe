#pragma once
// What the application tells the companion about its own process (sent with hello).

#include "hv_ipc/protocol.h"

namespace app {

struct HvIpcActivation {
  // The current process.
  static HvClientActivation selfInfo();
};

}  // namespace app
