/*
 * Keeps a browser's frame tree and a lookup of its frames by identifier, and passes page messages
 * and navigations on to the renderer core. The main frame is made with the browser and entered in
 * the lookup; other frames join through AddFrame. Closing drops the core first and then marks the
 * frame tree gone, after which a message gives false, a navigation does nothing and a lookup gives
 * null.
 */
#include "standin/headless/browser_impl.h"

#include "standin/headless/page_context.h"
#include "standin/headless/renderer_core.h"

namespace headless {

BrowserImpl::BrowserImpl(RendererCore& core, int id)
    : core_(&core), id_(id), main_(new FrameImpl(*this, nullptr, core.NextFrameId(), "")) {
  AddFrame(*main_);
}

void BrowserImpl::AddFrame(FrameImpl& frame) { frames_[frame.GetIdentifier()] = &frame; }

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() { return core() ? main_ : nullptr; }

FrameImpl* BrowserImpl::FindFrame(std::int64_t identifier) const {
  auto found = frames_.find(identifier);
  return found == frames_.end() ? nullptr : found->second;
}

CefRefPtr<CefFrame> BrowserImpl::GetFrame(std::int64_t identifier) { return FindFrame(identifier); }

std::size_t BrowserImpl::GetFrameCount() { return frames_.size(); }

void BrowserImpl::GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) {
  identifiers.clear();
  for (const auto& [id, frame] : frames_) identifiers.push_back(id);
}

bool BrowserImpl::SendProcessMessage(CefProcessId targetProcess,
                                     CefRefPtr<CefProcessMessage> message) {
  RendererCore* core = this->core();
  // Messages go one way, to the browser process: another target, a null message or a closed
  // browser gives false and sends nothing.
  if (!core || targetProcess != PID_BROWSER || !message) return false;
  core->outbox().ProcessMessage(id_, message->GetName(), message->GetArgumentList());
  return true;
}

void BrowserImpl::Close() {
  core_.store(nullptr, std::memory_order_release);
  main_->Invalidate();
  frames_.clear();
}

FrameImpl::FrameImpl(BrowserImpl& browser, FrameImpl* parent, std::int64_t id, std::string name)
    : browser_(&browser), parent_(parent), id_(id), name_(std::move(name)) {}

CefRefPtr<CefFrame> FrameImpl::GetParent() { return valid() ? parent_ : nullptr; }

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser(); }

void FrameImpl::LoadURL(const CefString& url) {
  RendererCore* core = valid() ? browser_->core() : nullptr;
  if (core) core->NavigateFromPage(*this, url.ToString());
}

void FrameImpl::Invalidate() {
  // Descendants are marked before the list lets go of them, because a reference held elsewhere can
  // keep a frame alive past its removal.
  for (auto& child : children_) child->Invalidate();
  children_.clear();
  MarkGone();
}

}  // namespace headless
