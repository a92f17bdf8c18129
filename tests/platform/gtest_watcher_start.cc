// Part of every test program of the Windows build.
//
// GoogleTest's Windows build gives a thread a watcher thread of its own the first time that
// thread keeps a per-thread value: its first scoped trace, skip or failure. A program whose one
// test traces or skips therefore ends a moment after starting the watcher, and on a busy machine
// Wine is then still setting the watcher up. Ending the process stops every other thread with a
// signal, and a 32-bit thread of Wine 8 that gets it that early handles it without the segment
// register of its C library: the process dies of SIGSEGV after all its output (and has been
// seen to hang there instead). So under Wine the main thread's watcher is started before the
// tests, and the tests wait until it runs.
#include <gtest/gtest.h>

#include <atomic>

#include "wine.h"

namespace {

std::atomic<int> threadsStarted{0};

// The loader calls this for each new thread once the thread is fully set up, in that thread.
void NTAPI countThreadStart(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) ++threadsStarted;
}

class WatcherThreadStart : public testing::Environment {
 public:
  void SetUp() override {
    if (!RunningUnderWine()) return;
    const int before = threadsStarted;
    { testing::ScopedTrace startsTheWatcher(__FILE__, __LINE__, "the watcher thread"); }
    while (threadsStarted == before) Sleep(1);
  }
};

[[maybe_unused]] testing::Environment* const watcherThreadStart =
    testing::AddGlobalTestEnvironment(new WatcherThreadStart);

}  // namespace

// The C runtime's TLS directory runs every callback placed between its own in these sections.
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK gtestWatcherStartCallback = countThreadStart;
