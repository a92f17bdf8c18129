// The script extension that reports each document's HTML and URL to the browser process
// when its DOM is ready.
#pragma once

#include "engine/cef_string.h"

// The name it is registered under and the exact script text that defines
// `InitDomEventListener`; the host matches the query it sends by its method name
// "external._OnDOMContentLoaded".
extern const char16_t kDomReadyExtensionName[];
extern const char16_t kDomReadyScript[];

// Where the code that starts the listener in each frame claims to come from, so the engine's
// error reports name it.
extern const char16_t kDomReadyScriptUrl[];

// Makes `InitDomEventListener` exist in every context created afterwards. A failure is not
// reported: the frames then only lack the DOM-ready report.
void RegisterDomReadyExtension();
