// What a view shows, written as a PNG file: the host's screenshot of a page.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace webkit_ui {

// Asks WebKit for the view's visible area and writes it to `path` (replacing what is there);
// `done` runs on the main loop afterwards, with an empty `why` on success.
void SaveSnapshot(WebKitWebView* view, const std::string& path,
                  std::function<void(const std::string& why)> done);

}  // namespace webkit_ui
