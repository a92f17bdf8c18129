// Where the process's debug output (OutputDebugString) goes in the web process: a kDebugOutput
// frame over the channel of the page whose code is running, or else of the first page that has
// a channel, or else of the first open page, whose channel keeps it until it comes.
#pragma once

#include <string_view>

namespace webkit_extension {

class WebHost;

// From any thread; sent from the main thread.
void SendDebugOutput(WebHost& host, std::string_view text);

}  // namespace webkit_extension
