// What WebKit tells the extension of its pages, turned into the host's work: a page made or gone,
// the UI's user messages to it (its channel, and each navigation to decide), and every new
// document's window object in the default script world, which is a new script context.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace webkit_extension {

class WebHost;

// For the life of the web process.
void ConnectPageSignals(WebKitWebExtension* extension, WebHost& host);

}  // namespace webkit_extension
