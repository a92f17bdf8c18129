// Pages: browsers, their frames, and navigation requests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_process_message.h"
#include "engine/cef_string.h"

class CefFrame;
class CefV8Context;

class CefBrowser : public virtual CefBase {
 public:
  // Unique among the browsers of the host; the host chooses it.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(std::int64_t identifier) = 0;
  virtual std::size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) = 0;
  // Sends a message to the browser process; the message must not be used afterwards.
  virtual bool SendProcessMessage(CefProcessId targetProcess,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};

class CefFrame : public virtual CefBase {
 public:
  // False once the frame has gone away.
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  // Unique among all frames of the renderer process.
  virtual std::int64_t GetIdentifier() = 0;
  virtual CefString GetName() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Empty when the frame has no document context.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
  // Runs code in the frame's document; errors go to the console. `scriptUrl` and `startLine`
  // name the code in error reports.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl,
                                 int startLine) = 0;
  // Starts a page-initiated navigation of this frame.
  virtual void LoadURL(const CefString& url) = 0;
};

class CefRequest : public virtual CefBase {
 public:
  // Normalised as browsers do: no tabs or line breaks, no leading or trailing controls or blanks.
  virtual CefString GetURL() = 0;
  virtual CefString GetMethod() = 0;
};

class CefDOMNode : public virtual CefBase {
 public:
  virtual bool IsElement() = 0;
  virtual CefString GetElementTagName() = 0;
};

enum CefNavigationType {
  NAVIGATION_LINK_CLICKED = 0,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};
