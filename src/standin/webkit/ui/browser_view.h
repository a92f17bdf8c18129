// One of the host's browsers: a web view in a window of its own off screen, the channel to the
// page inside it, and the navigation policy asked of that page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "standin/webkit/common/main_loop_channel.h"
#include "standin/webkit/ui/page_store.h"

namespace webkit_ui {

// The UI reads its channels, the host's and each page's, below the engine's own work: what the
// engine has to tell (a navigation a page started, a load that began) is handled before the
// next frame, so no frame overtakes it.
inline constexpr int kChannelReadPriority = G_PRIORITY_DEFAULT_IDLE;

// What the UI hears from its views.
struct ViewEvents {
  // A frame the page sent over its channel.
  std::function<void(int browser, wire::Frame& frame)> onPageFrame;
  // The page vetoed a navigation; `frame` is "main" or the sub-frame's name.
  std::function<void(int browser, const std::string& frame, const std::string& url)> onCancelled;
  // A navigation moved on (decided, started, committed, finished), or the page's channel ended.
  std::function<void()> onSettled;
  // What the host should hear as an error.
  std::function<void(const std::string& text)> onError;
};

class BrowserView {
 public:
  // Empty, with `error` set, when no channel for the page can be made.
  static std::unique_ptr<BrowserView> Create(int id, WebKitWebContext* context, PageStore& store,
                                             const ViewEvents& events, std::string* error);
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  int id() const { return id_; }
  WebKitWebView* view() const { return view_; }

  // A main-frame navigation by the host to a page it gives.
  void Load(const std::string& url, const std::string& html);
  // A frame for the page; the socket keeps it until the page takes its channel.
  bool SendToPage(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // True while the page may still answer over its channel.
  bool PageConnected() const { return page_ && !page_->Closed(); }
  // A load or a policy decision of this view has not ended yet, or a navigation it let through
  // has not brought its document yet.
  bool NavigationPending() const;
  // A frame of the page reported its "load" event: the document of the oldest navigation let
  // through has arrived.
  void DocumentLoaded();
  // How long a navigation let through counts as pending without its document: one that never
  // brings one (replaced by another, or no document at all) holds idle up to this long.
  static constexpr gint64 kDocumentWaitMs = 2000;

 private:
  struct HeldDecision;

  BrowserView(int id, PageStore& store, const ViewEvents& events);
  // Hands the page its end of the channel; sent once, before anything else the page is asked.
  void OfferChannel();

  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnPolicyAnswer(GObject* view, GAsyncResult* result, gpointer held);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  void Decide(HeldDecision& held, bool cancel);
  static gboolean OnDocumentWaitCheck(gpointer self);

  int id_;
  PageStore& store_;
  ViewEvents events_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<webkit_common::MainLoopChannel> page_;
  int pageEnd_ = -1;        // the page's end of the channel until it is sent
  bool loadAsked_ = false;  // the host's load has not finished yet
  std::set<HeldDecision*> held_;
  // When each navigation let through and not yet loaded stops counting (monotonic time, µs),
  // oldest first. A sub-frame's load is not the view's: only its document's "load" event,
  // which the page reports, says it has arrived.
  std::deque<gint64> awaitingDocuments_;
  guint documentWaitSource_ = 0;
};

}  // namespace webkit_ui
