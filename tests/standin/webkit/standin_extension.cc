// A throwaway web-process extension for the UI process's tests: it takes the page's channel and
// answers it as little as the UI needs, with none of the system's renderer code. It reports the
// main frame's load, answers idle and garbage-collection rounds, runs eval in the main frame,
// echoes process messages back under "echo:" + their name, vetoes every navigation to a URL
// containing "blocked", and closes its channel on quit or when its browser closes.
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>
#include <vector>

#include "standin/wire/protocol.h"

namespace {

struct Page {
  WebKitWebPage* page;
  int browser = 0;
  std::unique_ptr<wire::Channel> channel;
  guint source = 0;
  std::vector<wire::Frame> unsent;  // what the page had to say before its channel came
};

void Send(Page& page, wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  wire::Frame frame{kind, args ? args : CefListValue::Create()};
  if (page.channel) {
    page.channel->Send(frame);
  } else {
    page.unsent.push_back(frame);
  }
}

void CloseChannel(Page& page) {
  if (page.source) g_source_remove(page.source);
  page.source = 0;
  page.channel.reset();
}

std::string EvalInMainFrame(WebKitWebPage* webPage, const std::string& code, bool* ok) {
  // The stand-in only needs the main frame, which this call, old but present, gives at once.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(webPage);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* value = jsc_context_evaluate(context, code.c_str(), -1);
  std::string text;
  if (JSCException* exception = jsc_context_get_exception(context)) {
    *ok = false;
    text = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
  } else {
    *ok = true;
    char* json = jsc_value_to_json(value, 0);
    text = json ? json : "null";
    g_free(json);
  }
  g_object_unref(value);
  g_object_unref(context);
  return text;
}

void Handle(Page& page, wire::Frame& frame) {
  const CefRefPtr<CefListValue>& args = frame.args;
  switch (frame.kind) {
    case wire::FrameKind::kIdle:
    case wire::FrameKind::kCollectGarbage: {
      // Answered at low priority, after what the engine itself has due (a navigation that
      // script scheduled), and on the engine's own connection, behind the navigations it
      // started, as the real extension answers.
      auto* answer = new std::pair<Page*, int>(&page, args->GetInt(0));
      g_idle_add_full(
          G_PRIORITY_LOW,
          [](gpointer data) -> gboolean {
            auto [page, request] = *static_cast<std::pair<Page*, int>*>(data);
            webkit_web_page_send_message_to_view(
                page->page,
                webkit_user_message_new("tessaly.idle-done", g_variant_new("(i)", request)),
                nullptr, nullptr, nullptr);
            return G_SOURCE_REMOVE;
          },
          answer, [](gpointer data) { delete static_cast<std::pair<Page*, int>*>(data); });
      return;
    }
    case wire::FrameKind::kEval: {
      bool ok = false;
      const std::string text = EvalInMainFrame(page.page, args->GetString(3).ToString(), &ok);
      CefRefPtr<CefListValue> result = CefListValue::Create();
      result->SetInt(0, args->GetInt(0));
      result->SetBool(1, ok);
      result->SetString(2, text);
      return Send(page, wire::FrameKind::kEvalResult, result);
    }
    case wire::FrameKind::kMessage: {
      CefRefPtr<CefListValue> echo = CefListValue::Create();
      echo->SetInt(0, args->GetInt(0));
      echo->SetString(1, "echo:" + args->GetString(1).ToString());
      echo->SetList(2, args->GetList(2)->Copy());
      return Send(page, wire::FrameKind::kRendererMessage, echo);
    }
    case wire::FrameKind::kQuit:
    case wire::FrameKind::kCloseBrowser: return CloseChannel(page);
    default: return;
  }
}

gboolean OnChannelReadable(gint, GIOCondition, gpointer data) {
  auto* page = static_cast<Page*>(data);
  page->channel->ReadAvailable();
  while (page->channel) {
    std::optional<wire::Frame> frame = page->channel->NextFrame();
    if (!frame) break;
    Handle(*page, *frame);
  }
  if (page->channel && !page->channel->Closed()) return G_SOURCE_CONTINUE;
  page->source = 0;
  page->channel.reset();
  return G_SOURCE_REMOVE;
}

gboolean OnUserMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  auto* page = static_cast<Page*>(data);
  const std::string name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (name == "tessaly.channel") {
    g_variant_get(parameters, "(i)", &page->browser);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    page->channel = std::make_unique<wire::Channel>(fd);
    page->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 &OnChannelReadable, page);
    for (wire::Frame& frame : page->unsent) page->channel->Send(frame);
    page->unsent.clear();
    return TRUE;
  }
  if (name == "tessaly.before-navigation") {
    const char* url = nullptr;
    gint32 type = 0;
    gboolean redirect = FALSE;
    g_variant_get(parameters, "(&sib)", &url, &type, &redirect);
    const bool cancel = std::string(url).find("blocked") != std::string::npos;
    webkit_user_message_send_reply(message, webkit_user_message_new("tessaly.before-navigation",
                                                                    g_variant_new("(b)", cancel)));
    return TRUE;
  }
  return FALSE;
}

void OnDocumentLoaded(WebKitWebPage* webPage, gpointer data) {
  auto* page = static_cast<Page*>(data);
  CefRefPtr<CefListValue> loaded = CefListValue::Create();
  loaded->SetInt(0, page->browser);
  loaded->SetString(1, "main");
  loaded->SetString(2, webkit_web_page_get_uri(webPage));
  loaded->SetBool(3, true);
  Send(*page, wire::FrameKind::kLoaded, loaded);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* webPage, gpointer) {
  // The page lives as long as the web process; so does its record.
  auto* page = new Page{webPage, 0, nullptr, 0, {}};
  g_signal_connect(webPage, "user-message-received", G_CALLBACK(&OnUserMessage), page);
  g_signal_connect(webPage, "document-loaded", G_CALLBACK(&OnDocumentLoaded), page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant*) {
  g_signal_connect(extension, "page-created", G_CALLBACK(&OnPageCreated), nullptr);
}
