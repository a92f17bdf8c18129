/*
 * Turns WebKit's signals into calls on the WebHost, whose pointer each callback receives as its
 * data. A created page is added to the host first and then watched for user messages and for its
 * end. One user message brings the page's channel and browser id, which is when the handler learns
 * of the browser; another asks whether a navigation may go on and always gets a reply. A cleared
 * window object starts a new script context. Callbacks that may run the handler finish with the
 * host's AfterWork.
 */
#include "standin/webkit/extension/page_signals.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "standin/core/navigation_request.h"
#include "standin/webkit/extension/problem_report.h"
#include "standin/webkit/extension/web_host.h"

namespace webkit_extension {

namespace {

// Names are compared whole, so the UI process must send exactly these. The navigation reply
// carries the same name as its question.
constexpr char kChannelMessage[] = "tessaly.channel";
constexpr char kBeforeNavigationMessage[] = "tessaly.before-navigation";

// "(i)" with the host's browser id, and the page's end of its channel in the descriptor list.
void TakeChannel(WebHost& host, PageBrowser& browser, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  // The type is checked before unpacking, because g_variant_get requires a value that fits its
  // format string.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    ReportProblem("a channel message without (browser id) and one descriptor was ignored");
    return;
  }
  gint32 id = 0;
  g_variant_get(parameters, "(i)", &id);
  GError* error = nullptr;
  // This returns a duplicate that the caller owns, so each path below must either close it or hand
  // it on.
  const int fd = g_unix_fd_list_get(fds, 0, &error);
  if (fd < 0) {
    ReportProblem(std::string("the page's channel cannot be taken: ") + error->message);
    g_error_free(error);
    return;
  }
  // A page takes one channel in its life: a closed page or one already attached keeps its state,
  // and the new descriptor is closed here so that it does not leak.
  if (!browser.IsOpen() || browser.channel().Attached()) {
    ReportProblem("a second channel for browser " + std::to_string(id) + " was refused");
    close(fd);
    return;
  }
  // The id goes in before the channel, since PageDispatch compares arriving messages with it. The
  // handler is told last, when the browser has both its id and a channel to send on.
  browser.SetIdentifier(id);
  browser.channel().Attach(fd);
  if (CefRenderProcessHandler* handler = host.handler()) handler->OnBrowserCreated(&browser);
}

// "(sib)": the URL, the navigation type and whether it is a redirect; the reply "(b)" is true to
// cancel. A question that cannot be read lets the navigation go on.
void DecideNavigation(WebHost& host, PageBrowser& browser, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  bool cancel = false;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sib)"))) {
    const char* url = nullptr;
    gint32 type = NAVIGATION_OTHER;
    gboolean redirect = FALSE;
    // The "&s" borrows the URL from the parameters without copying it, so it is not freed here and
    // is good only while the message lives.
    g_variant_get(parameters, "(&sib)", &url, &type, &redirect);
    // The number comes from another process. Values outside the enumeration become
    // NAVIGATION_OTHER before the cast below.
    if (type < NAVIGATION_LINK_CLICKED || type > NAVIGATION_OTHER) type = NAVIGATION_OTHER;
    CefRefPtr<CefFrame> main = browser.GetMainFrame();
    CefRenderProcessHandler* handler = host.handler();
    // With no handler, a closed page or no main frame, nobody is asked and cancel stays false.
    if (handler && browser.IsOpen() && main) {
      cancel = handler->OnBeforeNavigation(&browser, main, new engine::NavigationRequest(url),
                                           static_cast<CefNavigationType>(type), redirect);
    }
  } else {
    ReportProblem("a navigation question without (url, type, redirect) was answered: go on");
  }
  // Sent on both paths, as the UI process holds the navigation until it is answered.
  webkit_user_message_send_reply(message, webkit_user_message_new(kBeforeNavigationMessage,
                                                                  g_variant_new("(b)", cancel)));
}

gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  auto& host = *static_cast<WebHost*>(data);
  // Held for the whole call, because a handler may close the page while its message is being
  // handled.
  CefRefPtr<PageBrowser> browser = host.BrowserOf(page);
  const char* name = webkit_user_message_get_name(message);
  if (!browser || !name) return FALSE;
  if (std::strcmp(name, kChannelMessage) == 0) {
    TakeChannel(host, *browser, message);
  } else if (std::strcmp(name, kBeforeNavigationMessage) == 0) {
    DecideNavigation(host, *browser, message);
  } else {
    // FALSE tells WebKit that the message was not handled here; TRUE claims it.
    return FALSE;
  }
  host.AfterWork();
  return TRUE;
}

void OnPageGone(gpointer data, GObject* page) {
  // The page is already being destroyed, so its pointer serves as a map key and must not be used
  // as a live object.
  static_cast<WebHost*>(data)->RemovePage(reinterpret_cast<WebKitWebPage*>(page));
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  // Added before the signals are connected, so BrowserOf finds the page from its first message on.
  static_cast<WebHost*>(data)->AddPage(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(&OnUserMessage), data);
  g_object_weak_ref(G_OBJECT(page), &OnPageGone, data);
}

void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer data) {
  auto& host = *static_cast<WebHost*>(data);
  CefRefPtr<PageBrowser> browser = host.BrowserOf(page);
  if (!browser || !browser->IsOpen()) return;
  // FrameFor gives the frame object for WebKit's frame, and CreateContext releases that frame's
  // previous context before making the new one.
  host.CreateContext(*browser, browser->FrameFor(frame));
  host.AfterWork();
}

}  // namespace

void ConnectPageSignals(WebKitWebExtension* extension, WebHost& host) {
  g_signal_connect(extension, "page-created", G_CALLBACK(&OnPageCreated), &host);
  // The default world is the one the page's own scripts run in, so the contexts made from it share
  // the page's globals.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(&OnWindowObjectCleared), &host);
}

}  // namespace webkit_extension
