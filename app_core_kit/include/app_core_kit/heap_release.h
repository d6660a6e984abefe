#pragma once
// Gives the heap's free pages back to the system. What a closed screen freed
// stays resident inside the allocator: each thread's arena keeps up to its
// trim threshold at its top, and whole pages between blocks still in use are
// never returned on their own. Linux (glibc) only; elsewhere nothing is done.

namespace app {

// Blocks while every arena is trimmed (a few milliseconds): for workers and tests.
void releaseFreedHeapNow();
// The same on a worker of the global thread pool, a second from now (so that
// what the closing screen leaves to deleteLater is freed first).
void releaseFreedHeapSoon();

}  // namespace app
