// A renderer process served over the browser process's channel (`--ipc-fd=N`).
#pragma once

#include "engine/cef_app.h"

namespace headless {

// Serves the channel named on the process command line until the browser process closes it
// or asks the renderer to quit (0); 1 when there is no usable channel.
int RunIpcRenderer(CefRefPtr<CefApp> application);

}  // namespace headless
