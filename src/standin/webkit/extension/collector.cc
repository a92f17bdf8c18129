#include "standin/webkit/extension/collector.h"

#include <cstring>

// Exported by JavaScriptCore: a full collection that finishes before it returns
// (JSGarbageCollect only schedules one).
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace webkit_extension {

namespace {

// Objects collected without a request (WebKit collects as the page goes) still give their user
// data back within about this long.
constexpr guint kHousekeepingSeconds = 1;

// The collector scans the stack conservatively; stale copies of pointers left below the
// current frame by earlier, deeper calls would keep dropped objects alive.
[[gnu::noinline]] void ScrubStack() {
  char area[32 * 1024];
  std::memset(area, 0, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

}  // namespace

void Collector::StartHousekeeping() {
  g_timeout_add_seconds(kHousekeepingSeconds, &Collector::OnHousekeeping, this);
}

void Collector::NoteDeferredUnprotect() {
  if (deferredUnprotects_.exchange(true, std::memory_order_acq_rel)) return;
  g_idle_add(
      [](gpointer self) -> gboolean {
        static_cast<Collector*>(self)->ApplyDeferredUnprotects();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Collector::AfterWork() {
  ApplyDeferredUnprotects();
  nativeObjects_.ReleaseCollected();
}

void Collector::CollectNow() {
  if (!contexts_.empty()) {
    ScrubStack();
    JSSynchronousGarbageCollectForDebugging(contexts_.begin()->first);
  }
  nativeObjects_.ReleaseCollected();
}

void Collector::ApplyDeferredUnprotects() {
  if (!deferredUnprotects_.exchange(false, std::memory_order_acq_rel)) return;
  for (const auto& [js, context] : contexts_) context->ApplyDeferredUnprotects();
}

gboolean Collector::OnHousekeeping(gpointer self) {
  static_cast<Collector*>(self)->AfterWork();
  return G_SOURCE_CONTINUE;
}

}  // namespace webkit_extension
