// WebKit's calls that this API version marks deprecated, in one place: what each still gives.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

namespace webkit_extension {

// The global context of the frame's current document. WebKit marks the call deprecated in
// favour of its GLib wrapper of JavaScriptCore; the script layer this back end shares with
// the stand-in engine is written on the C API, which the call still gives in this API version.
inline JSGlobalContextRef FrameGlobalContext(WebKitFrame* frame) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_frame_get_javascript_global_context(frame);
#pragma GCC diagnostic pop
}

// The page's main frame. Deprecated in this API version (frames of other sites may live in other
// processes); with every frame of a page in this process, as the web context the UI makes has
// it, the call still gives the page's main frame.
inline WebKitFrame* PageMainFrame(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
}

}  // namespace webkit_extension
