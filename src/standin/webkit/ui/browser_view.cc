/*
 * Runs one web view in an offscreen window and puts its navigations to the page inside before they
 * go on. Create makes a socket pair, keeps one end and sends the other to the page as its first
 * message. A navigation then goes from OnDecidePolicy, through the page's reply in OnPolicyAnswer,
 * to Decide, which cancels it or lets it through. What is still under way is kept in loadAsked_,
 * held_ and awaitingDocuments_, which NavigationPending reads together with the view's own loading
 * state. The callbacks run on the GLib main loop, so this state has no lock.
 */
#include "standin/webkit/ui/browser_view.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>

#include "engine/cef_browser.h"

namespace webkit_ui {
namespace {

// The size of the window a view draws in; pages see it as the viewport.
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

// The result travels to the page as a number in the before-navigation message. A type without a
// case here, such as WEBKIT_NAVIGATION_TYPE_OTHER, becomes NAVIGATION_OTHER.
CefNavigationType EngineNavigationType(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NAVIGATION_LINK_CLICKED;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NAVIGATION_FORM_SUBMITTED;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NAVIGATION_BACK_FORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NAVIGATION_RELOAD;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NAVIGATION_FORM_RESUBMITTED;
    default: return NAVIGATION_OTHER;
  }
}

// A load that ends because another replaced it, or because the policy stopped it, is no
// failure of the page's.
bool IsOwnInterruption(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

}  // namespace

// A navigation whose decision waits for the page's answer. It outlives its view when the view
// goes first; the answer then only lets it go.
struct BrowserView::HeldDecision {
  // Null once the view is gone: the destructor clears it, and OnPolicyAnswer checks it before it
  // touches the view.
  BrowserView* owner;
  // Holds a reference of its own, taken in OnDecidePolicy and dropped in OnPolicyAnswer, so the
  // decision stays valid while the page is asked.
  WebKitPolicyDecision* decision;
  std::string frame;
  std::string url;
};

std::unique_ptr<BrowserView> BrowserView::Create(int id, WebKitWebContext* context,
                                                 PageStore& store, const ViewEvents& events,
                                                 std::string* error) {
  int fds[2];
  if (!wire::MakeSocketPair(fds)) {
    if (error) *error = "cannot make the channel for the page of browser " + std::to_string(id);
    return nullptr;
  }
  std::unique_ptr<BrowserView> browser(new BrowserView(id, store, events));
  // The handlers below keep this raw pointer. It stays right when the unique_ptr is moved to the
  // caller, since the object itself does not move.
  BrowserView* self = browser.get();
  browser->pageEnd_ = fds[1];
  browser->page_ = std::make_unique<webkit_common::MainLoopChannel>(
      [self](wire::Frame& frame) { self->events_.onPageFrame(self->id_, frame); },
      [self] { self->events_.onSettled(); }, kChannelReadPriority);
  browser->page_->Attach(fds[0]);

  browser->view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", nullptr, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(browser->view_);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Refuses windows that a script opens without a user gesture; OnDecidePolicy ignores the
  // requests for a new window that still come.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  browser->window_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(browser->window_), kViewWidth, kViewHeight);
  // The container takes over the view's floating reference, so destroying the window also lets go
  // of the view.
  gtk_container_add(GTK_CONTAINER(browser->window_), GTK_WIDGET(browser->view_));
  gtk_widget_show_all(browser->window_);

  g_signal_connect(browser->view_, "decide-policy", G_CALLBACK(&BrowserView::OnDecidePolicy), self);
  g_signal_connect(browser->view_, "load-changed", G_CALLBACK(&BrowserView::OnLoadChanged), self);
  g_signal_connect(browser->view_, "load-failed", G_CALLBACK(&BrowserView::OnLoadFailed), self);
  g_signal_connect(browser->view_, "user-message-received", G_CALLBACK(&BrowserView::OnUserMessage),
                   self);
  g_signal_connect(browser->view_, "web-process-terminated",
                   G_CALLBACK(&BrowserView::OnWebProcessTerminated), self);
  // Sent before the caller gets the view, so no Load can put a policy question ahead of the
  // channel.
  browser->OfferChannel();
  return browser;
}

BrowserView::BrowserView(int id, PageStore& store, const ViewEvents& events)
    : id_(id), store_(store), events_(events) {}

BrowserView::~BrowserView() {
  // The objects themselves are not deleted here: each is still the data of a pending reply, and
  // OnPolicyAnswer frees it.
  for (HeldDecision* held : held_) held->owner = nullptr;
  if (documentWaitSource_) g_source_remove(documentWaitSource_);
  // Must come before the window is destroyed, because tearing down the view may emit signals that
  // would reach a half-destroyed object.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) gtk_widget_destroy(window_);
  if (pageEnd_ >= 0) close(pageEnd_);
}

void BrowserView::OfferChannel() {
  GUnixFDList* fds = g_unix_fd_list_new();
  GError* failure = nullptr;
  const bool added = g_unix_fd_list_append(fds, pageEnd_, &failure) >= 0;
  // The list holds a duplicate of the descriptor, so this one is closed whether or not the append
  // worked. If it stayed open here, the page's end would still have a holder after the page had
  // gone, and the channel would not report its end.
  close(pageEnd_);
  pageEnd_ = -1;
  if (!added) {
    events_.onError("the page of browser " + std::to_string(id_) +
                    " cannot be given its channel: " + failure->message);
    g_error_free(failure);
    g_object_unref(fds);
    return;
  }
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list("tessaly.channel", g_variant_new("(i)", id_), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

void BrowserView::Load(const std::string& url, const std::string& html) {
  // Stored before the load starts, so the document is there when the request for it arrives.
  store_.Put(url, html);
  // Counts the load as pending from this point, before WebKit has reported anything about it. A
  // finished load, a veto or the end of the web process clears it.
  loadAsked_ = true;
  const char* scheme = g_uri_peek_scheme(url.c_str());  // interned, lower case
  // http and https go through the memory proxy, so the page keeps its URL for everything it
  // loads; any other scheme has no server to stand in for, and its document is given as it is.
  if (scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"))) {
    webkit_web_view_load_uri(view_, url.c_str());
  } else {
    webkit_web_view_load_html(view_, html.c_str(), url.c_str());
  }
}

bool BrowserView::SendToPage(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  return page_->Send(kind, std::move(args));
}

// Deadlines are appended in time order with the same wait, so the last one is the latest and
// checking it alone is enough. With navigations let through at 1.0 s and 1.5 s the deadlines are
// 3.0 s and 3.5 s: at 3.2 s the answer is still true because of the second, even if the first has
// not been removed yet.
bool BrowserView::NavigationPending() const {
  return loadAsked_ || !held_.empty() || webkit_web_view_is_loading(view_) ||
         (!awaitingDocuments_.empty() && awaitingDocuments_.back() > g_get_monotonic_time());
}

void BrowserView::DocumentLoaded() {
  // Entries are matched by age, not by frame. The queue may be empty, since a document can arrive
  // after OnDocumentWaitCheck has dropped its entry.
  if (!awaitingDocuments_.empty()) awaitingDocuments_.pop_front();
}

gboolean BrowserView::OnDocumentWaitCheck(gpointer self) {
  auto* browser = static_cast<BrowserView*>(self);
  const gint64 now = g_get_monotonic_time();
  while (!browser->awaitingDocuments_.empty() && browser->awaitingDocuments_.front() <= now) {
    browser->awaitingDocuments_.pop_front();
  }
  // Zero tells Decide to start a new timer for the next navigation, and keeps the destructor from
  // removing a source that has already ended.
  if (browser->awaitingDocuments_.empty()) browser->documentWaitSource_ = 0;
  browser->events_.onSettled();
  return browser->documentWaitSource_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean BrowserView::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  // The page's answer to an idle round, which comes on the engine's own connection, behind the
  // navigations the page's work started.
  if (std::string_view(webkit_user_message_get_name(message)) != "tessaly.idle-done") {
    // Leaves a message of another name to other handlers.
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // A message with the right name but the wrong parameters is claimed and dropped, so no request
  // number is made up for it.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)"))) return TRUE;
  gint32 request = 0;
  g_variant_get(parameters, "(i)", &request);
  auto* browser = static_cast<BrowserView*>(self);
  // Rebuilt as a wire frame so that the owner gets it through the same handler as the frames from
  // the channel.
  wire::Frame frame{wire::FrameKind::kIdleDone, CefListValue::Create()};
  frame.args->SetInt(0, request);
  browser->events_.onPageFrame(browser->id_, frame);
  return TRUE;
}

gboolean BrowserView::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  // Pages open no windows of their own: the host has one view per browser.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves other decisions, such as those about a response, to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* browser = static_cast<BrowserView*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* frameName = webkit_navigation_action_get_frame_name(action);
  // The answer comes after this handler has returned, hence the extra reference. A missing or
  // empty frame name stands for the main frame.
  auto* held = new HeldDecision{browser, WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                frameName && *frameName ? frameName : "main", url ? url : ""};
  browser->held_.insert(held);
  GVariant* parameters = g_variant_new("(sib)", held->url.c_str(),
                                       static_cast<gint32>(EngineNavigationType(
                                           webkit_navigation_action_get_navigation_type(action))),
                                       webkit_navigation_action_is_redirect(action));
  // The callback takes over `held` and deletes it, whether the page replies or the send fails.
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new("tessaly.before-navigation", parameters), nullptr,
      &BrowserView::OnPolicyAnswer, held);
  // TRUE tells WebKit that the decision will be made later; until then the navigation waits.
  return TRUE;
}

void BrowserView::OnPolicyAnswer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* held = static_cast<HeldDecision*>(data);
  GError* failure = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &failure);
  // The navigation policy is the extension's: a page that cannot answer (no extension loaded,
  // its process gone, the system already shut down) gets no navigation past it, rather than
  // every navigation the policy would have stopped.
  bool cancel = true;
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      gboolean answer = FALSE;
      g_variant_get(parameters, "(b)", &answer);
      // True in the reply means cancel. A reply of any other shape leaves the default above, so
      // the navigation is stopped.
      cancel = answer;
    }
    g_object_unref(reply);
  } else {
    g_error_free(failure);
  }
  if (held->owner) {
    held->owner->Decide(*held, cancel);
  } else {
    webkit_policy_decision_ignore(held->decision);
  }
  // Released only now, because Decide still uses the decision and the strings in `held`.
  g_object_unref(held->decision);
  delete held;
}

void BrowserView::Decide(HeldDecision& held, bool cancel) {
  // Taken out first, so that an owner who calls NavigationPending from the events below no longer
  // counts this decision.
  held_.erase(&held);
  if (cancel) {
    webkit_policy_decision_ignore(held.decision);
    // A vetoed load never starts, so no load event will end the host's wait for it.
    loadAsked_ = false;
    events_.onCancelled(id_, held.frame, held.url);
  } else {
    webkit_policy_decision_use(held.decision);
    // The wait is in milliseconds and the clock in microseconds: 2000 * 1000 sets the deadline two
    // seconds ahead.
    awaitingDocuments_.push_back(g_get_monotonic_time() + kDocumentWaitMs * 1000);
    // One repeating timer serves the whole queue and runs until a check finds it empty.
    if (!documentWaitSource_) {
      documentWaitSource_ = g_timeout_add(kDocumentWaitMs, &BrowserView::OnDocumentWaitCheck, this);
    }
  }
  events_.onSettled();
}

void BrowserView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* browser = static_cast<BrowserView*>(self);
  if (event == WEBKIT_LOAD_FINISHED) browser->loadAsked_ = false;
  browser->events_.onSettled();
}

gboolean BrowserView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) {
  // loadAsked_ is not cleared here, because WebKit follows a failed load with
  // WEBKIT_LOAD_FINISHED, and OnLoadChanged clears it then.
  if (!IsOwnInterruption(error)) {
    static_cast<BrowserView*>(self)->events_.onError(
        std::string("the load of ") + (uri ? uri : "a page") + " failed: " + error->message);
  }
  // FALSE lets WebKit go on with its own handling of the failure.
  return FALSE;
}

void BrowserView::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                         gpointer self) {
  auto* browser = static_cast<BrowserView*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used too much memory"
                                                                         : "it was ended";
  browser->events_.onError("the web process of browser " + std::to_string(browser->id_) +
                           " ended: " + why);
  // A process that has gone finishes no load, so the host's wait is ended here.
  browser->loadAsked_ = false;
  browser->events_.onSettled();
}

}  // namespace webkit_ui
