/*
 * Holds the one debug output sink of the process behind a mutex. Readers leave with their own
 * shared_ptr, so a sink replaced during a call lives until that call lets go of it.
 */
#include "platform/debug_output_sink.h"

#include <mutex>

namespace platform {

namespace {

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const DebugOutputSink> sink;
};

// Never destroyed: objects torn down at exit may still write debug output.
SinkSlot& sinkSlot() {
  static SinkSlot* const slot = new SinkSlot;
  return *slot;
}

}  // namespace

std::shared_ptr<const DebugOutputSink> CurrentDebugOutputSink() {
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  return slot.sink;
}

void SetDebugOutputSink(DebugOutputSink sink) {
  std::shared_ptr<const DebugOutputSink> replacement;
  // An empty function leaves the pointer null, which removes the sink.
  if (sink) replacement = std::make_shared<const DebugOutputSink>(std::move(sink));
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  WatchDebugOutput();
  slot.sink = std::move(replacement);
}

}  // namespace platform
