// The request a navigation policy decision is asked about, as every renderer engine of the
// stand-in makes it: the URL about to load, canonical as the engine wrote it, fetched with GET.
#pragma once

#include <string>
#include <utility>

#include "engine/cef_browser.h"

namespace engine {

class NavigationRequest final : public CefRefCounted<CefRequest> {
 public:
  explicit NavigationRequest(std::string url) : url_(std::move(url)) {}
  CefString GetURL() override { return CefString(url_); }
  CefString GetMethod() override { return CefString("GET"); }

 private:
  std::string url_;
};

}  // namespace engine
