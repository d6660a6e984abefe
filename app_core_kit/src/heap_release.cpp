/*
 * Hands freed heap pages back to the system through glibc's malloc_trim; with another C library it
 * does nothing.
 */
#include "app_core_kit/heap_release.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace app {

void releaseFreedHeapNow() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void releaseFreedHeapSoon() {
  // The trim runs on a pool thread, so the application's thread only starts it.
  QTimer::singleShot(std::chrono::seconds(1), QCoreApplication::instance(),
                     [] { QThreadPool::globalInstance()->start([] { releaseFreedHeapNow(); }); });
}

}  // namespace app
