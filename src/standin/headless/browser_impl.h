// Browsers and frames of the renderer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/cef_browser.h"
#include "standin/script/script_frame.h"

namespace headless {

class PageContext;
class FrameImpl;
class RendererCore;

// One browser as the renderer sees it. It holds its main frame by reference, and that frame holds
// its children, while a map of plain pointers beside them answers lookups by identifier.
class BrowserImpl final : public CefRefCounted<CefBrowser> {
 public:
  BrowserImpl(RendererCore& core, int id);

  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFrame(std::int64_t identifier) override;
  std::size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) override;
  bool SendProcessMessage(CefProcessId targetProcess,
                          CefRefPtr<CefProcessMessage> message) override;

  // Null once Close has run, so a caller loads it once into a local and tests that, as
  // SendProcessMessage does, rather than calling twice.
  RendererCore* core() const { return core_.load(std::memory_order_acquire); }
  FrameImpl& mainFrame() const { return *main_; }
  FrameImpl* FindFrame(std::int64_t identifier) const;
  void AddFrame(FrameImpl& frame);
  // Takes the frame out of the lookup and nothing else; its parent's list and its validity are
  // left to the caller.
  void RemoveFrame(std::int64_t identifier) { frames_.erase(identifier); }
  // The browser has closed: its frames are gone and nothing is sent any more.
  void Close();

 private:
  std::atomic<RendererCore*> core_;
  int id_;
  CefRefPtr<FrameImpl> main_;
  // Not owning: an entry has to be erased before its frame is destroyed, or FindFrame would hand
  // out a dangling pointer.
  std::unordered_map<std::int64_t, FrameImpl*> frames_;
};

// A frame of the page tree. Its browser pointer is plain, so browser() gives it out only while the
// frame is valid, which ends with Invalidate.
class FrameImpl final : public script::ScriptFrame<PageContext> {
 public:
  FrameImpl(BrowserImpl& browser, FrameImpl* parent, std::int64_t id, std::string name);

  bool IsMain() override { return parent_ == nullptr; }
  std::int64_t GetIdentifier() override { return id_; }
  CefString GetName() override { return CefString(name_); }
  CefString GetURL() override { return CefString(url_); }
  CefRefPtr<CefFrame> GetParent() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;

  BrowserImpl* browser() const { return valid() ? browser_ : nullptr; }
  FrameImpl* parent() const { return parent_; }
  void SetUrl(std::string url) { url_ = std::move(url); }
  std::vector<CefRefPtr<FrameImpl>>& children() { return children_; }
  // The frame has gone (removed or its browser closed).
  void Invalidate();

 private:
  BrowserImpl* browser_;
  FrameImpl* parent_;
  std::int64_t id_;
  std::string name_;
  std::string url_;
  std::vector<CefRefPtr<FrameImpl>> children_;
};

}  // namespace headless
