/*
 * Keeps the frames of one web page by WebKit's frame id and carries the page's messages to the UI
 * process. FrameFor makes a frame object when it first meets an id, works out its parent at that
 * moment, and returns the same object on later calls. What the channel receives, and the end of
 * its stream, go to the WebHost singleton. Close ends all of this by shutting the channel and
 * invalidating the frames.
 */
#include "standin/webkit/extension/page_browser.h"

#include <algorithm>
#include <utility>

#include "standin/webkit/extension/web_host.h"
#include "standin/webkit/extension/webkit_js.h"

namespace webkit_extension {

namespace {

// `window.parent` of the frame's document, or null when it has none of its own.
JSValueRef ParentWindow(JSGlobalContextRef ctx) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSStringRef key = JSStringCreateWithUTF8CString("parent");
  JSValueRef parent = JSObjectGetProperty(ctx, global, key, nullptr);
  JSStringRelease(key);
  // A top-level window is its own parent, so a strict match with the global object means there is
  // none.
  if (!parent || !JSValueIsObject(ctx, parent) || JSValueIsStrictEqual(ctx, parent, global)) {
    return nullptr;
  }
  return parent;
}

}  // namespace

// Both handlers capture a bare `this`: the channel is a member and removes its main loop sources
// when destroyed, so neither runs after the page object.
PageBrowser::PageBrowser(WebKitWebPage* page)
    : page_(page),
      channel_([this](wire::Frame& frame) { WebHost::Instance().OnPageFrame(*this, frame); },
               [this] { WebHost::Instance().OnChannelClosed(*this); }, G_PRIORITY_DEFAULT) {}

PageBrowser::~PageBrowser() {
  for (auto& [id, frame] : frames_) frame->Invalidate();
}

CefRefPtr<CefFrame> PageBrowser::GetMainFrame() {
  if (closed_ || !page_) return nullptr;
  WebKitFrame* main = PageMainFrame(page_);
  return main ? &FrameFor(main) : nullptr;
}

CefRefPtr<CefFrame> PageBrowser::GetFrame(std::int64_t identifier) { return FindFrame(identifier); }

void PageBrowser::GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) {
  identifiers.clear();
  for (const auto& [id, frame] : frames_) identifiers.push_back(id);
}

bool PageBrowser::SendProcessMessage(CefProcessId targetProcess,
                                     CefRefPtr<CefProcessMessage> message) {
  if (closed_ || targetProcess != PID_BROWSER || !message) return false;
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetInt(0, id_);
  frame->SetString(1, message->GetName());
  frame->SetList(2, message->GetArgumentList());
  channel_.Send(wire::FrameKind::kRendererMessage, frame);
  return true;
}

PageFrame& PageBrowser::FrameFor(WebKitFrame* frame) {
  const auto id = static_cast<std::int64_t>(webkit_frame_get_id(frame));
  auto found = frames_.find(id);
  if (found != frames_.end()) return *found->second;
  // ParentOf runs before the new frame enters frames_, so it searches only the frames met earlier.
  CefRefPtr<PageFrame> made(new PageFrame(*this, frame, ParentOf(frame)));
  frames_.emplace(id, made);
  return *made;
}

std::int64_t PageBrowser::ParentOf(WebKitFrame* frame) const {
  if (webkit_frame_is_main_frame(frame)) return 0;
  JSGlobalContextRef ctx = FrameGlobalContext(frame);
  JSValueRef parent = ctx ? ParentWindow(ctx) : nullptr;
  if (!parent) return 0;
  for (const auto& [id, known] : frames_) {
    WebKitFrame* candidate = known->webkit();
    if (!candidate || candidate == frame) continue;
    // The parent is recognised by identity: its global object is the very object the child sees as
    // `window.parent`.
    JSGlobalContextRef candidateContext = FrameGlobalContext(candidate);
    if (candidateContext &&
        JSValueIsStrictEqual(ctx, parent, JSContextGetGlobalObject(candidateContext))) {
      return id;
    }
  }
  // A parent not seen yet has had no script context: the main frame holds the frame then.
  WebKitFrame* main = page_ ? PageMainFrame(page_) : nullptr;
  return main ? static_cast<std::int64_t>(webkit_frame_get_id(main)) : 0;
}

PageFrame* PageBrowser::FindFrame(std::int64_t identifier) const {
  auto found = frames_.find(identifier);
  return found == frames_.end() ? nullptr : found->second.get();
}

std::vector<CefRefPtr<PageFrame>> PageBrowser::FramesInnermostFirst() const {
  std::vector<std::pair<int, CefRefPtr<PageFrame>>> byDepth;
  for (const auto& [id, frame] : frames_) {
    int depth = 0;
    // The bound ends the walk should parent links form a loop: with 3 frames known, depth stops at
    // 4.
    for (CefRefPtr<CefFrame> up = frame->GetParent(); up && depth <= int(frames_.size());
         up = up->GetParent()) {
      ++depth;
    }
    byDepth.emplace_back(depth, frame);
  }
  // Deepest first: a main frame at 0, its child at 1 and a grandchild at 2 come out as 2, 1, 0.
  // Equal depths keep the map's ascending id order.
  std::stable_sort(byDepth.begin(), byDepth.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<CefRefPtr<PageFrame>> ordered;
  for (auto& [depth, frame] : byDepth) ordered.push_back(std::move(frame));
  return ordered;
}

void PageBrowser::Close() {
  // Set first, so GetMainFrame already gives null and SendProcessMessage refuses while the frames
  // are being invalidated.
  closed_ = true;
  channel_.Close();
  for (auto& [id, frame] : frames_) frame->Invalidate();
  frames_.clear();
}

}  // namespace webkit_extension
