// How documents come and go: navigations, loading a document into a frame (context, scripts,
// sub-frames, events) and releasing it.
//
// Loading is synchronous and in document order: the whole document is parsed first; then
// each inline script runs and each sub-frame loads completely (its own scripts,
// "DOMContentLoaded" and "load") where its element stands; then the document's
// "DOMContentLoaded" fires, then its "load". So a parent's "load" always follows its
// sub-frames' "load". A page-initiated navigation asks OnBeforeNavigation at once and loads in
// a later task, as browsers do.
#include <string>

#include "standin/core/navigation_request.h"
#include "standin/headless/ascii_case.h"
#include "standin/headless/browser_impl.h"
#include "standin/headless/page_bindings.h"
#include "standin/headless/page_context.h"
#include "standin/headless/renderer_core.h"
#include "standin/headless/url.h"
#include "standin/script/js_string.h"
#include "standin/script/script_call_scope.h"
#include "standin/script/script_operations.h"

namespace headless {

namespace {

// A missing or empty type counts as script. The comparison ignores case but takes the whole value,
// so "Text/JavaScript" runs and "text/javascript; charset=utf-8" does not. A "module" is accepted
// here and then run like the others.
bool IsScriptType(const std::string* type) {
  if (!type || type->empty()) return true;
  std::string lower = AsciiLowercase(*type);
  return lower == "text/javascript" || lower == "application/javascript" || lower == "module" ||
         lower == "text/ecmascript" || lower == "application/ecmascript";
}

}  // namespace

std::string RendererCore::ResourceKey(std::string_view url) {
  std::string key = CanonicalizeUrl(url);
  std::size_t fragment = key.find('#');
  if (fragment != std::string::npos) key.resize(fragment);
  return key;
}

// The two about: pages have no resource and give an empty document without an error. Another URL
// that is not in resources_ is reported, but the load goes on with empty text, so callers need no
// failure path.
std::string RendererCore::ResourceFor(const std::string& url) {
  std::string key = ResourceKey(url);
  if (key == "about:blank" || key == "about:srcdoc") return {};
  auto found = resources_.find(key);
  if (found != resources_.end()) return found->second;
  outbox_->Error("no resource was served for " + key + "; it loads as an empty document");
  return {};
}

bool RendererCore::AllowNavigation(FrameImpl& frame, const std::string& url) {
  CefRefPtr<FrameImpl> keep(&frame);
  BrowserImpl* browser = frame.browser();
  if (!browser) return false;
  if (handler_) {
    CefRefPtr<CefRequest> request(new engine::NavigationRequest(url));
    bool cancel = handler_->OnBeforeNavigation(browser, keep, request, NAVIGATION_OTHER, false);
    if (!frame.IsValid()) return false;
    if (cancel) {
      outbox_->Cancelled(browser->GetIdentifier(), frame.GetIdentifier(), url);
      return false;
    }
  }
  return true;
}

bool RendererCore::Load(int browserId, std::string_view url, std::string_view html) {
  script::ScriptCallScope turn(group_);
  OpenBrowser(browserId);
  FrameImpl& frame = FindBrowser(browserId)->mainFrame();
  std::string canonical = CanonicalizeUrl(url);
  if (!AllowNavigation(frame, canonical)) return false;
  Commit(frame, canonical, html);
  return true;
}

void RendererCore::NavigateFromPage(FrameImpl& frame, std::string_view url) {
  if (!frame.IsValid()) return;
  // Relative URLs resolve against the document's own URL while there is a context, and otherwise
  // against the frame's.
  std::string base = frame.context() ? frame.context()->url() : frame.GetURL().ToString();
  std::string target = ResolveUrl(base, url);
  if (!AllowNavigation(frame, target)) return;
  CefRefPtr<FrameImpl> keep(&frame);
  // Commit releases the context whose script may be calling right now, so it waits for a task.
  // `keep` holds the frame until then, but the frame can be invalidated meanwhile and is checked
  // again.
  tasks_.Post(MakeTask([this, keep, target] {
    if (keep->IsValid()) Commit(*keep, target, ResourceFor(target));
  }));
}

void RendererCore::Commit(FrameImpl& frame, const std::string& url, std::string_view html) {
  CefRefPtr<FrameImpl> keep(&frame);
  // The old document goes before SetUrl, so release handlers still see the frame with its old URL.
  // Such a handler can invalidate the frame, hence the check after it.
  ReleaseDocument(frame);
  if (!frame.IsValid()) return;
  frame.SetUrl(url);
  CefRefPtr<PageContext> context = CreateContext(frame, url, dom::Document::Parse(html));
  // Extensions and OnContextCreated have run by now and may have released the new context.
  if (context->IsValid()) RunDocument(*context);
}

CefRefPtr<PageContext> RendererCore::CreateContext(FrameImpl& frame, const std::string& url,
                                                   std::unique_ptr<dom::Document> document) {
  CefRefPtr<BrowserImpl> browser(frame.browser());
  CefRefPtr<PageContext> context(
      new PageContext(*this, browser, CefRefPtr<FrameImpl>(&frame), url, std::move(document)));
  // contexts_ is handed the plain pointer, so ReleaseContext must erase the entry before the
  // context goes.
  contexts_[context->js()] = context.get();
  contextCreated_ = true;
  // The order matters: the frame has its context before any script runs, the bindings are
  // installed before the extensions that may use them, and the extensions run before
  // OnContextCreated and the page's own scripts.
  frame.SetContext(context);
  bindings_->Install(*context);
  for (const Extension& extension : extensions_) {
    context->RunScript(extension.code, extension.name, 1);
  }
  // As in a browser, the context is entered while its handlers run, so they can make values.
  if (handler_ && context->IsValid()) {
    PushContext(*context, true);
    handler_->OnContextCreated(browser, CefRefPtr<FrameImpl>(&frame), context);
    PopContext();
  }
  return context;
}

// Runs the scripts and sub-frames in document order, then fires the events. Each step can run page
// code or handlers that release the context, so validity is tested again between steps and the
// rest is dropped once it is gone.
void RendererCore::RunDocument(PageContext& context) {
  CefRefPtr<PageContext> keep(&context);
  dom::Document& document = context.document();
  CefString documentUrl(context.url());
  // A snapshot: what scripts add to the tree later does not run or load. Scripts may take
  // elements of it out of the tree, which must stay until the loop is done with them.
  dom::PinnedNodes snapshot(document, document.ElementsByTagName(document.root(), "*"));
  for (dom::Node* element : snapshot.nodes()) {
    if (!context.IsValid()) return;
    if (element->name() == "script") {
      if (!IsScriptType(element->GetAttribute("type"))) continue;
      const std::string* src = element->GetAttribute("src");
      // A `src` attribute wins over inline text, which is then ignored. If nothing was served for
      // it, an empty script runs.
      if (src) {
        std::string scriptUrl = ResolveUrl(context.url(), *src);
        context.RunScript(CefString(ResourceFor(scriptUrl)), CefString(scriptUrl), 1);
      } else {
        // Inline code begins at its first child node, so that node's line keeps reported lines in
        // step with the document. An empty element has no child and gives its own line.
        int line =
            element->children().empty() ? element->line() : element->children().front()->line();
        context.RunScript(CefString(dom::TextContent(*element)), documentUrl, line);
      }
    } else if (element->name() == "iframe") {
      LoadSubFrame(*context.frame(), *element);
    }
  }
  if (!context.IsValid()) return;
  context.SetReadyState("interactive");
  DispatchEvent(context, EventTarget::kDocument, "DOMContentLoaded");
  DispatchEvent(context, EventTarget::kWindow, "DOMContentLoaded");
  if (!context.IsValid()) return;
  context.SetReadyState("complete");
  DispatchEvent(context, EventTarget::kWindow, "load");
  if (!context.IsValid()) return;
  // Reached when the context outlived its "load" handlers; a document released earlier is not
  // reported as loaded.
  outbox_->Loaded(context.browser()->GetIdentifier(), context.frame()->GetIdentifier(),
                  context.url(), context.frame()->IsMain());
}

// Why a sub-frame at this place must not load, if it must not: a browser holds only so many
// frames (each has a script context of its own), frames nest only so deep, and a document may
// not load itself into its own sub-frames, which would never end.
std::string RendererCore::RefuseSubFrame(FrameImpl& parent, const std::string& url) {
  // LoadSubFrame has already added the new frame, so the count includes it and exactly kMaxFrames
  // is still allowed.
  if (parent.browser()->GetFrameCount() > kMaxFrames) {
    return "a browser holds at most " + std::to_string(kMaxFrames) + " frames";
  }
  // Counts the new frame as 1 and adds one for each ancestor: an iframe in the main frame has
  // depth 2. If the limit were 3, its child would still load and its grandchild would be refused.
  int depth = 1;
  for (FrameImpl* ancestor = &parent; ancestor; ancestor = ancestor->parent()) {
    if (++depth > kMaxFrameDepth)
      return "frames nest deeper than " + std::to_string(kMaxFrameDepth);
    // Blank and srcdoc frames may nest in one another, as their shared URL says nothing about
    // their content. Elsewhere the fragment is ignored, so a page cannot embed itself as "page#a".
    if (url != "about:srcdoc" && url != "about:blank" &&
        ResourceKey(ancestor->GetURL().ToString()) == ResourceKey(url)) {
      return "it would load its own ancestor";
    }
  }
  return {};
}

void RendererCore::LoadSubFrame(FrameImpl& parent, dom::Node& iframe) {
  BrowserImpl* browser = parent.browser();
  if (!browser) return;
  const std::string* name = iframe.GetAttribute("name");
  CefRefPtr<FrameImpl> child(new FrameImpl(*browser, &parent, NextFrameId(), name ? *name : ""));
  // The child joins its parent and the browser before any check, so a refused or cancelled
  // sub-frame still exists, without a document.
  parent.children().push_back(child);
  browser->AddFrame(*child);

  const std::string* srcdoc = iframe.GetAttribute("srcdoc");
  const std::string* src = iframe.GetAttribute("src");
  // `srcdoc` counts by being present, even when empty, and wins over `src`. An empty `src` is
  // treated like a missing one and gives about:blank.
  std::string url = srcdoc                 ? "about:srcdoc"
                    : src && !src->empty() ? ResolveUrl(parent.GetURL().ToString(), *src)
                                           : "about:blank";
  std::string refusal = RefuseSubFrame(parent, url);
  if (!refusal.empty()) {
    outbox_->Error("the sub-frame " + url + " was not loaded: " + refusal);
    return;
  }
  if (!AllowNavigation(*child, url)) return;
  Commit(*child, url, srcdoc ? *srcdoc : ResourceFor(url));
}

void RendererCore::DispatchEvent(PageContext& context, EventTarget target,
                                 const std::string& type) {
  CefRefPtr<PageContext> keep(&context);
  script::ContextRef ctx = context.js();
  bool windowLoad = target == EventTarget::kWindow && type == "load";
  std::vector<script::ObjectRef> listeners = context.Listeners(target, type);
  script::ObjectRef handlerProperty = nullptr;
  if (windowLoad) {
    script::ValueRef onload = script::GetProperty(ctx, context.global(), "onload");
    if (script::IsFunction(ctx, onload)) {
      handlerProperty = const_cast<script::ObjectRef>(onload);
    }
  }
  if (listeners.empty() && !handlerProperty) return;

  script::ObjectRef targetObject = target == EventTarget::kDocument
                                       ? bindings_->Wrap(context, context.document().root())
                                       : context.global();
  script::ObjectRef event = script::MakeObject(ctx, nullptr, nullptr);
  script::SetProperty(ctx, event, "type", script::MakeString(ctx, std::string_view(type)));
  script::SetProperty(ctx, event, "target", targetObject);
  std::vector<script::ValueRef> arguments{event};
  for (script::ObjectRef listener : listeners) {
    if (!context.IsValid()) return;
    if (!context.HasListener(target, type, listener)) continue;
    context.CallFunction(listener, targetObject, arguments);
  }
  if (handlerProperty && context.IsValid()) {
    context.CallFunction(handlerProperty, targetObject, arguments);
  }
}

void RendererCore::ReleaseDocument(FrameImpl& frame) {
  CefRefPtr<FrameImpl> keep(&frame);
  std::vector<CefRefPtr<FrameImpl>> children;
  // Swapping empties the frame's own list first, so handlers that run during the release cannot
  // change the vector being walked. Children are released before the parent's context, deepest
  // first.
  children.swap(frame.children());
  for (auto& child : children) {
    ReleaseDocument(*child);
    if (BrowserImpl* browser = child->browser()) browser->RemoveFrame(child->GetIdentifier());
    child->Invalidate();
  }
  if (PageContext* found = frame.context()) {
    CefRefPtr<PageContext> context(found);
    ReleaseContext(*context);
    frame.SetContext(nullptr);
  }
}

void RendererCore::ReleaseContext(PageContext& context) {
  if (!context.IsValid()) return;
  CefRefPtr<PageContext> keep(&context);
  // The handler runs while the context is still valid and entered. It may cause the context to be
  // released itself, so validity is tested again before the entry, keyed by js(), is erased.
  if (handler_) {
    PushContext(context, true);
    handler_->OnContextReleased(context.browser(), context.frame(), keep);
    PopContext();
  }
  if (!context.IsValid()) return;
  contexts_.erase(context.js());
  context.Invalidate();
}

}  // namespace headless
