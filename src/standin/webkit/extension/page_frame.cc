/*
 * Presents one WebKit frame as the engine interface's frame and survives that frame's end.
 * WebKit's object is watched, not owned: its finalisation reaches OnWebKitFrameGone, which has the
 * host release the script context and then call Invalidate. Name and navigation go through the
 * live context's window object, so they do nothing, or give an empty result, when no document is
 * live.
 */
#include "standin/webkit/extension/page_frame.h"

#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"
#include "standin/webkit/extension/page_browser.h"
#include "standin/webkit/extension/web_host.h"

namespace webkit_extension {

PageFrame::PageFrame(PageBrowser& browser, WebKitFrame* frame, std::int64_t parent)
    : browser_(&browser),
      frame_(frame),
      id_(static_cast<std::int64_t>(webkit_frame_get_id(frame))),
      parent_(parent) {
  // A weak reference does not keep WebKit's frame alive. Its callback gets a bare pointer to this
  // object, so the watch has to be taken off before this object is destroyed.
  g_object_weak_ref(G_OBJECT(frame_), &PageFrame::OnWebKitFrameGone, this);
}

PageFrame::~PageFrame() {
  // Null here means the watch has already fired or been removed by Invalidate; removing it a
  // second time would be an error to GObject.
  if (frame_) g_object_weak_unref(G_OBJECT(frame_), &PageFrame::OnWebKitFrameGone, this);
}

CefString PageFrame::GetName() {
  CefRefPtr<FrameContext> context = LiveContext();
  if (!context) return CefString();
  JSContextRef ctx = context->js();
  script::JsString key("name");
  JSValueRef name = JSObjectGetProperty(ctx, context->global(), key.get(), nullptr);
  // A value that is not a string gives an empty name and is not converted.
  return name && JSValueIsString(ctx, name) ? CefString(script::ValueToU16(ctx, name))
                                            : CefString();
}

CefString PageFrame::GetURL() {
  const char* uri = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
  return CefString(uri ? uri : "");
}

CefRefPtr<CefFrame> PageFrame::GetParent() {
  // The parent is looked up by id on each call, so no pointer to it is kept that could outlive it.
  // The main frame's parent id of 0 gives null.
  return valid() && parent_ ? browser_->FindFrame(parent_) : nullptr;
}

CefRefPtr<CefBrowser> PageFrame::GetBrowser() { return browser(); }

void PageFrame::LoadURL(const CefString& url) {
  CefRefPtr<FrameContext> context = LiveContext();
  if (!context) return;
  JSContextRef ctx = context->js();
  script::JsString locationKey("location");
  JSValueRef location = JSObjectGetProperty(ctx, context->global(), locationKey.get(), nullptr);
  // Each lookup below may fail or meet something the page has put in its place; the load is then
  // dropped without a report.
  if (!location || !JSValueIsObject(ctx, location)) return;
  script::JsString assignKey("assign");
  JSObjectRef object = JSValueToObject(ctx, location, nullptr);
  JSValueRef assign = JSObjectGetProperty(ctx, object, assignKey.get(), nullptr);
  if (!assign || !JSValueIsObject(ctx, assign)) return;
  JSObjectRef function = JSValueToObject(ctx, assign, nullptr);
  if (!JSObjectIsFunction(ctx, function)) return;
  // The location object is passed as the receiver, because assign works only when called on a
  // Location.
  context->CallFunction(function, object, {script::MakeString(ctx, url)});
}

void PageFrame::Invalidate() {
  // The watch must come off while the pointer is still known. After this the frame is no longer
  // valid, so browser() gives null.
  if (frame_) g_object_weak_unref(G_OBJECT(frame_), &PageFrame::OnWebKitFrameGone, this);
  frame_ = nullptr;
  MarkGone();
}

void PageFrame::OnWebKitFrameGone(gpointer data, GObject*) {
  auto* self = static_cast<PageFrame*>(data);
  // Cleared first, because WebKit's object is already going: FrameGone ends in Invalidate, which
  // must not touch it again. A handler told of the context's release meanwhile gets an empty URL
  // from this frame.
  self->frame_ = nullptr;
  // FrameGone takes the frame out of its browser, which may drop the last other reference while
  // the frame is still in use.
  CefRefPtr<PageFrame> keep(self);
  WebHost::Instance().FrameGone(*self);
}

}  // namespace webkit_extension
