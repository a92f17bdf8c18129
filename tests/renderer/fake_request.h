// A navigation request that only knows its URL.
#pragma once

#include "engine/cef_browser.h"

class FakeRequest : public CefRefCounted<CefRequest> {
 public:
  explicit FakeRequest(CefString url) : url_(std::move(url)) {}
  CefString GetURL() override { return url_; }
  CefString GetMethod() override { return u"GET"; }

 private:
  CefString url_;
};
