// What the web process does for JavaScriptCore's collector: protections that values dropped off
// the main thread applied on it, a full collection when the host asks for one, and the user data
// of collected objects given back after every turn of the extension's own work and, for what
// WebKit collects by itself as pages go, within about a second.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <glib.h>

#include <atomic>
#include <unordered_map>

#include "standin/script/native_objects.h"
#include "standin/webkit/extension/frame_context.h"

namespace webkit_extension {

class Collector {
 public:
  // The host's contexts and native objects, used on the main thread only.
  Collector(const std::unordered_map<JSGlobalContextRef, FrameContext*>& contexts,
            script::NativeObjects& nativeObjects)
      : contexts_(contexts), nativeObjects_(nativeObjects) {}
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Starts the housekeeping that gives back what WebKit's own collections found.
  void StartHousekeeping();
  // From any thread: a value was released off the main thread; its context drops the protection
  // on the main loop's next turn.
  void NoteDeferredUnprotect();
  // The protections dropped off the main thread, then the user data of what was collected.
  void AfterWork();
  // A full collection now, and the user data of what it collected released.
  void CollectNow();

 private:
  void ApplyDeferredUnprotects();
  static gboolean OnHousekeeping(gpointer self);

  const std::unordered_map<JSGlobalContextRef, FrameContext*>& contexts_;
  script::NativeObjects& nativeObjects_;
  std::atomic<bool> deferredUnprotects_{false};
};

}  // namespace webkit_extension
