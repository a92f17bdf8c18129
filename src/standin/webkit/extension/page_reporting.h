// What a frame's document reports to the browser process without the system asking: its console
// calls, the errors its script did not catch, and its "load" event; and what it has queued, its
// timeouts, which keep the renderer from being idle. WebKit tells an extension none of these
// (its console signal stays silent for ephemeral sessions), so each new context gets a small
// wrapper before any page script runs.
#pragma once

#include <string_view>

#include "standin/script/script_exception.h"
#include "standin/webkit/extension/frame_context.h"

namespace webkit_extension {

void InstallPageReporting(FrameContext& context);

// A console call of the page, or an error it did not catch, sent to the browser process over
// the page's channel; nothing once the page has closed.
void ReportConsole(FrameContext& context, std::string_view level, std::string_view text);
void ReportPageError(FrameContext& context, const script::PageError& error);

}  // namespace webkit_extension
