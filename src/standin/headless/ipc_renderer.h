// A renderer process served over the browser process's channel (`--ipc-fd=N`).
#pragma once

#include "engine/cef_app.h"

namespace headless {

// Serves the channel named on the process command line until the browser process closes it
// or asks the renderer to quit (0); 1 when there is no usable channel. When the browser process
// goes while a page keeps the renderer busy, the process ends with 1 a moment later.
int RunIpcRenderer(CefRefPtr<CefApp> application);

}  // namespace headless
