#include "page_driver.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

namespace webkit_test {

namespace {

struct HeldDecision {
  WebKitPolicyDecision* decision;
  std::string url;
  std::vector<Decision>* decisions;
};

void OnInitializeExtensions(WebKitWebContext* context, gpointer directory) {
  webkit_web_context_set_web_extensions_directory(context, static_cast<const char*>(directory));
}

}  // namespace

PageDriver::PageDriver(const std::filesystem::path& extensionsDirectory, int browser)
    : browser_(browser), extensionsDirectory_(extensionsDirectory.string()) {
  context_ = webkit_web_context_new_ephemeral();
  g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions),
                   extensionsDirectory_.data());
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
  window_ = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&PageDriver::OnDecidePolicy), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(&PageDriver::OnUserMessage), this);

  int fds[2];
  if (!wire::MakeSocketPair(fds)) return;
  channel_ = std::make_unique<wire::Channel>(fds[0]);
  watch_ = g_unix_fd_add(fds[0], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                         &PageDriver::OnReadable, this);
  GUnixFDList* list = g_unix_fd_list_new();
  g_unix_fd_list_append(list, fds[1], nullptr);
  close(fds[1]);
  webkit_web_view_send_message_to_page(
      view_,
      webkit_user_message_new_with_fd_list("tessaly.channel", g_variant_new("(i)", browser_), list),
      nullptr, nullptr, nullptr);
  g_object_unref(list);
}

PageDriver::~PageDriver() {
  if (watch_) g_source_remove(watch_);
  if (window_) gtk_widget_destroy(window_);
  if (context_) g_object_unref(context_);
  channel_.reset();
  // What the view's teardown still posts runs now, not in the next test's loop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void PageDriver::LoadHtml(const std::string& html, const std::string& url) {
  webkit_web_view_load_html(view_, html.c_str(), url.c_str());
}

bool PageDriver::Send(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  return channel_ && channel_->Send(wire::Frame{kind, args ? args : CefListValue::Create()});
}

bool PageDriver::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

std::optional<wire::Frame> PageDriver::WaitFor(wire::FrameKind kind, std::size_t from,
                                               int timeoutMs) {
  std::optional<wire::Frame> found;
  RunUntil(
      [&] {
        for (std::size_t i = from; i < frames_.size(); ++i) {
          if (frames_[i].kind == kind) {
            found = frames_[i];
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

gboolean PageDriver::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  // The answer to an idle round comes on the engine's own connection; it is kept with the
  // channel's frames as the frame it stands for.
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (std::string_view(webkit_user_message_get_name(message)) != "tessaly.idle-done" ||
      !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)"))) {
    return FALSE;
  }
  gint32 request = 0;
  g_variant_get(parameters, "(i)", &request);
  wire::Frame frame{wire::FrameKind::kIdleDone, CefListValue::Create()};
  frame.args->SetInt(0, request);
  static_cast<PageDriver*>(self)->frames_.push_back(frame);
  return TRUE;
}

bool PageDriver::Idle(wire::FrameKind kind) {
  const int request = nextRequest_++;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  if (!Send(kind, args)) return false;
  return RunUntil([&] {
    for (const wire::Frame& frame : frames_) {
      if (frame.kind == wire::FrameKind::kIdleDone && frame.args->GetInt(0) == request) {
        return true;
      }
    }
    return false;
  });
}

bool PageDriver::LoadAndSettle(const std::string& html, const std::string& url) {
  const std::size_t from = frames_.size();
  LoadHtml(html, url);
  const bool loaded = RunUntil([&] {
    for (std::size_t i = from; i < frames_.size(); ++i) {
      if (frames_[i].kind == wire::FrameKind::kLoaded && frames_[i].args->GetBool(3)) return true;
    }
    return false;
  });
  return loaded && Idle();
}

std::pair<bool, std::string> PageDriver::Eval(const std::string& code, const std::string& frame) {
  const int request = nextRequest_++;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  args->SetInt(1, browser_);
  args->SetString(2, frame);
  args->SetString(3, code);
  Send(wire::FrameKind::kEval, args);
  std::pair<bool, std::string> result{false, "no answer"};
  RunUntil([&] {
    for (const wire::Frame& sent : frames_) {
      if (sent.kind == wire::FrameKind::kEvalResult && sent.args->GetInt(0) == request) {
        result = {sent.args->GetBool(1), sent.args->GetString(2).ToString()};
        return true;
      }
    }
    return false;
  });
  return result;
}

std::vector<CefRefPtr<CefListValue>> PageDriver::Messages(const std::string& name) const {
  std::vector<CefRefPtr<CefListValue>> messages;
  for (const wire::Frame& frame : frames_) {
    if (frame.kind == wire::FrameKind::kRendererMessage &&
        frame.args->GetString(1).ToString() == name) {
      messages.push_back(frame.args->GetList(2));
    }
  }
  return messages;
}

std::vector<std::string> PageDriver::ConsoleLines() const {
  std::vector<std::string> lines;
  for (const wire::Frame& frame : frames_) {
    if (frame.kind == wire::FrameKind::kConsole) {
      lines.push_back(frame.args->GetString(2).ToString() + ": " +
                      frame.args->GetString(3).ToString());
    }
  }
  return lines;
}

gboolean PageDriver::OnReadable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PageDriver*>(data);
  self->channel_->ReadAvailable();
  while (std::optional<wire::Frame> frame = self->channel_->NextFrame()) {
    self->frames_.push_back(std::move(*frame));
  }
  if (!self->channel_->Closed()) return G_SOURCE_CONTINUE;
  self->watch_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean PageDriver::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* self = static_cast<PageDriver*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto* held = new HeldDecision{WEBKIT_POLICY_DECISION(g_object_ref(decision)), uri ? uri : "",
                                &self->decisions_};
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new("tessaly.before-navigation",
                              g_variant_new("(sib)", held->url.c_str(), 5,
                                            webkit_navigation_action_is_redirect(action))),
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* held = static_cast<HeldDecision*>(data);
        WebKitUserMessage* reply =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        gboolean cancel = FALSE;
        if (reply) {
          g_variant_get(webkit_user_message_get_parameters(reply), "(b)", &cancel);
          g_object_unref(reply);
        }
        held->decisions->push_back({held->url, cancel != FALSE});
        if (cancel) {
          webkit_policy_decision_ignore(held->decision);
        } else {
          webkit_policy_decision_use(held->decision);
        }
        g_object_unref(held->decision);
        delete held;
      },
      held);
  return TRUE;
}

}  // namespace webkit_test
