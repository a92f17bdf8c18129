// A browser without pages that keeps every process message sent through it.
#pragma once

#include <string>
#include <vector>

#include "engine/cef_browser.h"
#include "engine/cef_process_message.h"

// Answers frame queries as a browser with no frames and stores messages in the order sent, for a
// test to inspect or clear.
class FakeBrowser : public CefRefCounted<CefBrowser> {
 public:
  int GetIdentifier() override { return 7; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(std::int64_t) override { return nullptr; }
  std::size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) override { identifiers.clear(); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    // A message for another process is not kept although the call returns true, so a wrong target
    // shows as an empty `sent`.
    if (target == PID_BROWSER) sent.push_back(message);
    return true;
  }

  std::vector<CefRefPtr<CefProcessMessage>> sent;
};
