// What a frame's document reports to the browser process without the system asking: its console
// calls, the errors its script did not catch, and its "load" event; and what it has queued, its
// timeouts, which keep the renderer from being idle. WebKit tells an extension none of these
// (its console signal stays silent for ephemeral sessions), so each new context gets a small
// wrapper before any page script runs.
#pragma once

#include "standin/webkit/extension/frame_context.h"

namespace webkit_extension {

void InstallPageReporting(FrameContext& context);

}  // namespace webkit_extension
