/*
 * Wraps this process's id in the record that hello sends along.
 */
#include "hv_ipc/activation.h"

#include <QCoreApplication>

namespace app {

HvClientActivation HvIpcActivation::selfInfo() { return {QCoreApplication::applicationPid()}; }

}  // namespace app
