// One session that page script opened with `cefNewSession`: it rides on the returned script
// object as user data and tells the browser process when the engine lets that object go.
#pragma once

#include <cstdint>

#include "engine/cef_base.h"
#include "engine/cef_browser.h"
#include "engine/cef_string.h"

class CefV8Session : public CefRefCounted<CefBase> {
 public:
  // `browser` may be empty (a context without a browser): the end is then only traced.
  CefV8Session(CefString name, std::uint32_t sessionId, CefRefPtr<CefBrowser> browser);

 private:
  // Writes "~CefV8Session name=… sessionID=…" to the debugger output and tells the browser
  // process (session_messages.h).
  ~CefV8Session() override;

  // Fixed at creation: renaming the script object's `name` does not change what is reported.
  const CefString name_;
  const std::uint32_t sessionId_;
  CefRefPtr<CefBrowser> browser_;
};
