// The request a navigation policy decision is asked about: the URL WebKit is about to load,
// canonical as WebKit made it.
#pragma once

#include <string>
#include <utility>

#include "engine/cef_browser.h"

namespace webkit_extension {

class NavigationRequest final : public CefRefCounted<CefRequest> {
 public:
  explicit NavigationRequest(std::string url) : url_(std::move(url)) {}
  CefString GetURL() override { return CefString(url_); }
  CefString GetMethod() override { return CefString("GET"); }

 private:
  std::string url_;
};

}  // namespace webkit_extension
