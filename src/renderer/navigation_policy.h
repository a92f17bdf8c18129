// Which navigations a renderer refuses to load: mail links, handed to the shell, and URLs
// that begin with an entry of the configured filter (`g_urlFilter`), handed to the browser
// process in a message of its own (browser_messages.h).
#pragma once

#include <string>
#include <vector>

#include "engine/cef_browser.h"

// The entries of `g_urlFilter` in their order; empty entries are kept (a trailing separator
// adds none), so callers skip them.
std::vector<std::wstring> SplitUrlFilter(const std::wstring& separator);

// True when the navigation is cancelled because one of the two rules took it over.
bool ApplyNavigationPolicy(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request);
