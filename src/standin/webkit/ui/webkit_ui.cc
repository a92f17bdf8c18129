/*
 * Relays frames between the host's channel and one web view per browser id, on the main loop. Host
 * frames enter through OnHostFrame and are led by browser id to a view in views_; what pages send
 * returns through OnPageFrame. Evals and idle rounds travel under ids drawn from lastRequest_,
 * which evals_ and idleWaits_ lead back to the host's own. Page answers, navigation reports and
 * closing pages lead to Settle, which finishes idle waits, closed views and quitting. The proxy's
 * callbacks come from its own thread and only queue work for the main loop.
 */
#include "standin/webkit/ui/webkit_ui.h"

#include <cstdio>
#include <functional>
#include <utility>

#include "standin/webkit/ui/peer_process.h"

namespace webkit_ui {
namespace {

CefRefPtr<CefListValue> IntArgument(int value) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, value);
  return args;
}

}  // namespace

// What the memory proxy reports from its thread, for the main loop.
struct WebKitUi::ProxyReport {
  WebKitUi* ui;
  // Expires with the UI, so a report still queued by then is dropped and `ui` is not followed.
  std::weak_ptr<bool> alive;
  std::string text;
};

// An https host the proxy is about to serve, whose tunnel waits until the engine trusts the
// run's certificate for it.
struct WebKitUi::TunnelRequest {
  WebKitUi* ui;
  std::weak_ptr<bool> alive;
  std::string host;
  std::function<void()> open;
};

namespace {

// What the timer of a closing view carries. `view` is only compared with the entries of closing_,
// and `alive` is read before `ui` is used.
struct GraceOfView {
  WebKitUi* ui;
  BrowserView* view;
  std::shared_ptr<bool> alive;
};

}  // namespace

std::unique_ptr<WebKitUi> WebKitUi::Start(int channelFd, const std::string& executableDirectory,
                                          std::string* error) {
  std::unique_ptr<ExtensionFolder> extensions = ExtensionFolder::Create(executableDirectory, error);
  if (!extensions) return nullptr;
  // From here on a failed step destroys a half-built UI, which is why the destructor checks
  // context_ and the source ids first.
  std::unique_ptr<WebKitUi> ui(new WebKitUi(std::move(extensions)));
  WebKitUi* self = ui.get();
  std::weak_ptr<bool> alive = ui->alive_;
  // The proxy reports from its own thread; the host hears of it on the main loop.
  MemoryProxy::Callbacks callbacks;
  // Only the engine processes this UI started are the run's; any other process, of this user or
  // another, is a stranger to it.
  callbacks.admits = &HeldByOwnDescendant;
  // Runs on the proxy's thread, so it only copies what the main loop will need. The destroy notify
  // frees the report, whether or not it was delivered.
  callbacks.onMissing = [self, alive](const std::string& key) {
    auto* report =
        new ProxyReport{self, alive,
                        "no resource was served for " + key + "; it loads as an empty document"};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* report = static_cast<ProxyReport*>(data);
          if (report->alive.lock()) report->ui->ReportError(report->text);
          return G_SOURCE_REMOVE;
        },
        report, [](gpointer data) { delete static_cast<ProxyReport*>(data); });
  };
  callbacks.beforeTunnel = [self, alive](const std::string& host, std::function<void()> open) {
    auto* tunnel = new TunnelRequest{self, alive, host, std::move(open)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* tunnel = static_cast<TunnelRequest*>(data);
          // With the UI gone, `open` is not called and the tunnel stays unopened.
          if (!tunnel->alive.lock()) return G_SOURCE_REMOVE;
          // Trust has to come before `open`: the handshake that follows shows the engine the
          // certificate.
          tunnel->ui->TrustRunCertificateFor(tunnel->host);
          tunnel->open();
          return G_SOURCE_REMOVE;
        },
        tunnel, [](gpointer data) { delete static_cast<TunnelRequest*>(data); });
  };
  // Started before the web context is made, because the context's network settings need the
  // proxy's address.
  ui->proxy_ = MemoryProxy::Start(ui->store_, std::move(callbacks), error);
  if (!ui->proxy_) return nullptr;

  // Nothing of a run stays on disk: no cookies, caches or storage under the home directory.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new(ui->proxy_->uri().c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy);
  webkit_network_proxy_settings_free(proxy);
  ui->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Every load asks the store afresh, so a page the host gives again is the one that loads.
  webkit_web_context_set_cache_model(ui->context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Emitted when a web process is about to start, so it is connected before a view can cause one.
  g_signal_connect(ui->context_, "initialize-web-extensions",
                   G_CALLBACK(&WebKitUi::OnInitializeWebExtensions), self);

  ui->viewEvents_.onPageFrame = [self](int browser, wire::Frame& frame) {
    self->OnPageFrame(browser, frame);
  };
  ui->viewEvents_.onCancelled = [self](int browser, const std::string& frame,
                                       const std::string& url) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetInt(0, browser);
    args->SetString(1, frame);
    args->SetString(2, url);
    self->SendToHost(wire::FrameKind::kCancelled, args);
  };
  // Counted before Settle runs, so that an idle wait whose round was under way sees a changed
  // count and does not take the round for a quiet one.
  ui->viewEvents_.onSettled = [self] {
    ++self->navigations_;
    self->Settle();
  };
  ui->viewEvents_.onError = [self](const std::string& text) { self->ReportError(text); };

  // Attached last, when the context, the store and the view callbacks that a host frame relies on
  // are in place.
  ui->host_ = std::make_unique<webkit_common::MainLoopChannel>(
      [self](wire::Frame& frame) { self->OnHostFrame(frame); }, [self] { self->Stop(); },
      kChannelReadPriority);
  ui->host_->Attach(channelFd);
  return ui;
}

// A null context means the default one, which is also where the proxy's reports are queued.
WebKitUi::WebKitUi(std::unique_ptr<ExtensionFolder> extensions)
    : extensions_(std::move(extensions)), loop_(g_main_loop_new(nullptr, FALSE)) {}

// Timers of closing views go first, as they point at this object. Views are destroyed while host_
// and context_ still exist, and the reap source is removed after them, in case one was scheduled
// meanwhile.
WebKitUi::~WebKitUi() {
  *alive_ = false;
  for (Closing& closing : closing_) g_source_remove(closing.graceSource);
  closing_.clear();
  views_.clear();
  if (graceSource_) g_source_remove(graceSource_);
  if (reapSource_) g_source_remove(reapSource_);
  host_.reset();
  if (context_) g_object_unref(context_);
  proxy_.reset();
  g_main_loop_unref(loop_);
}

// Tells the host that the renderer is ready, then blocks until Stop ends the loop.
void WebKitUi::Run() {
  SendToHost(wire::FrameKind::kReady, nullptr);
  g_main_loop_run(loop_);
}

// The directory is given twice: to WebKit as the place to load extensions from, and to the
// extension itself as its start-up data.
void WebKitUi::OnInitializeWebExtensions(WebKitWebContext* context, gpointer self) {
  const std::string& directory = static_cast<WebKitUi*>(self)->extensions_->path();
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(
                                                                              directory.c_str()));
}

void WebKitUi::SendToHost(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  host_->Send(kind, std::move(args));
}

void WebKitUi::ReportError(const std::string& text) {
  std::fprintf(stderr, "tessaly-webkit: %s\n", text.c_str());
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, text);
  SendToHost(wire::FrameKind::kError, args);
}

// Once quitting has begun, further frames from the host are ignored.
void WebKitUi::OnHostFrame(wire::Frame& frame) {
  if (!quitting_) wire::DispatchRendererFrame(frame, *this);
}

// Trusts the host before the load can reach it. A browser that is not open yet is opened; if that
// fails, OpenBrowser has reported it and the load is dropped.
void WebKitUi::OnLoad(int browser, std::string url, std::string html) {
  TrustRunCertificateForUrl(url);
  if (BrowserView* view = OpenBrowser(browser)) view->Load(url, html);
}

void WebKitUi::OnResource(std::string url, std::string html) {
  TrustRunCertificateForUrl(url);
  store_.Put(url, std::move(html));
}

void WebKitUi::OnIdle(int request, bool collectGarbage) {
  StartIdle(request, collectGarbage ? wire::FrameKind::kCollectGarbage : wire::FrameKind::kIdle);
}

void WebKitUi::OnNotTaken(wire::FrameKind kind) {
  ReportError("dropped a frame of kind " + std::to_string(static_cast<int>(kind)) +
              ": a renderer does not take frames of this kind");
}

void WebKitUi::TrustRunCertificateFor(const std::string& host) {
  // `insert` tells whether the host is new, so the engine is told once for each. The context is
  // tested first, so that without one the host is not marked as trusted.
  if (!context_ || !trustedHosts_.insert(host).second) return;
  webkit_web_context_allow_tls_certificate_for_host(context_, proxy_->certificate(), host.c_str());
}

void WebKitUi::TrustRunCertificateForUrl(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());  // interned, lower case
  if (!scheme || !g_str_equal(scheme, "https")) return;
  const std::string host = PageStore::HostOf(url);
  if (!host.empty()) TrustRunCertificateFor(host);
}

// Opening an id that is already open returns the existing view.
BrowserView* WebKitUi::OpenBrowser(int id) {
  auto found = views_.find(id);
  if (found != views_.end()) return found->second.get();
  std::string error;
  std::unique_ptr<BrowserView> view =
      BrowserView::Create(id, context_, store_, viewEvents_, &error);
  if (!view) {
    ReportError(error);
    return nullptr;
  }
  return views_.emplace(id, std::move(view)).first->second.get();
}

// The view leaves views_ at once, so the id can be opened again while the old page still winds
// down in closing_. A view with no connected page, or one that cannot be told, is destroyed on
// return.
void WebKitUi::CloseBrowser(int id) {
  auto found = views_.find(id);
  if (found == views_.end()) return;
  std::unique_ptr<BrowserView> view = std::move(found->second);
  views_.erase(found);
  // The page releases the browser first and reports what that releases; its view goes after.
  if (!view->PageConnected() ||
      !view->SendToPage(wire::FrameKind::kCloseBrowser, IntArgument(id))) {
    return;
  }
  // Bounds the wait for the page: if it has not closed its channel within kPageGraceMs, EndClosing
  // destroys the view anyway.
  auto* grace = new GraceOfView{this, view.get(), alive_};
  const guint source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPageGraceMs,
      [](gpointer data) -> gboolean {
        auto* over = static_cast<GraceOfView*>(data);
        if (*over->alive) over->ui->EndClosing(over->view);
        return G_SOURCE_REMOVE;
      },
      grace, [](gpointer data) { delete static_cast<GraceOfView*>(data); });
  closing_.push_back(Closing{std::move(view), source});
}

void WebKitUi::EndClosing(BrowserView* view) {
  for (auto it = closing_.begin(); it != closing_.end(); ++it) {
    if (it->view.get() != view) continue;
    // Taken out of closing_ before it is destroyed, so that a callback during its destruction
    // finds the list without it.
    std::unique_ptr<BrowserView> ending = std::move(it->view);
    closing_.erase(it);
    ending.reset();
    ForgetUnanswerable();
    Settle();
    return;
  }
}

void WebKitUi::OnMessage(int browser, wire::Frame& frame) {
  auto found = views_.find(browser);
  if (found == views_.end()) {
    return ReportError("a message for browser " + std::to_string(browser) +
                       ", which is not open, was dropped");
  }
  found->second->SendToPage(wire::FrameKind::kMessage, frame.args);
}

void WebKitUi::OnScreenshot(int request, int browser, std::string path) {
  // Captured by value, as the snapshot calls it after this method has returned. An empty `why`
  // means success, and the same text fills the reply's third field.
  const auto answer = [this, request](const std::string& why) {
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, request);
    reply->SetBool(1, why.empty());
    reply->SetString(2, why);
    SendToHost(wire::FrameKind::kScreenshotDone, reply);
  };
  auto found = views_.find(browser);
  if (found == views_.end()) return answer("browser " + std::to_string(browser) + " has no view");
  SaveSnapshot(found->second->view(), path, answer);
}

// An eval that has no connected page is answered with a failure right away, so the host is not
// left waiting.
void WebKitUi::OnEval(const wire::EvalRequest& eval, wire::Frame& frame) {
  auto found = views_.find(eval.browser);
  if (found == views_.end() || !found->second->PageConnected()) {
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, eval.request);
    reply->SetBool(1, false);
    reply->SetString(2, "no document in browser " + std::to_string(eval.browser) + ", frame " +
                            eval.frame);
    return SendToHost(wire::FrameKind::kEvalResult, reply);
  }
  // The host's id is swapped for one of our own, shared with the idle rounds so that the two
  // cannot clash. If the host asks with 7 and lastRequest_ is 3, the page gets 4, and OnPageFrame
  // turns 4 back into 7.
  const int own = ++lastRequest_;
  evals_[own] = ForwardedEval{eval.request, eval.browser};
  frame.args->SetInt(0, own);
  found->second->SendToPage(wire::FrameKind::kEval, frame.args);
}

// Settle is called at once because with no page connected there is no answer to wait for.
void WebKitUi::StartIdle(int hostRequest, wire::FrameKind kind) {
  idleWaits_.push_back(IdleWait{hostRequest, kind, {}});
  SendIdleRound(idleWaits_.back(), kind);
  Settle();
}

// Notes the navigation count before sending, so that one reported during the round shows up as a
// difference. Only pages that took the frame are waited for.
void WebKitUi::SendIdleRound(IdleWait& wait, wire::FrameKind kind) {
  wait.roundNavigations = navigations_;
  for (auto& [id, view] : views_) {
    if (!view->PageConnected()) continue;
    const int own = ++lastRequest_;
    if (view->SendToPage(kind, IntArgument(own))) wait.awaiting.emplace(own, id);
  }
}

void WebKitUi::OnPageFrame(int browser, wire::Frame& frame) {
  // The decoder has checked the page's frames as it checks the host's: a request id is there.
  const CefRefPtr<CefListValue>& args = frame.args;
  switch (frame.kind) {
    // The UI is the host's renderer, ready once of its own.
    case wire::FrameKind::kReady: return;
    case wire::FrameKind::kIdleDone:
      // Own ids are not reused between rounds, so erasing the id from each wait touches at most
      // the one that sent it.
      for (IdleWait& wait : idleWaits_) wait.awaiting.erase(args->GetInt(0));
      return Settle();
    case wire::FrameKind::kLoaded: {
      auto view = views_.find(browser);
      if (view != views_.end()) view->second->DocumentLoaded();
      SendToHost(frame.kind, args);
      return Settle();
    }
    case wire::FrameKind::kEvalResult: {
      auto found = evals_.find(args->GetInt(0));
      // No entry means that the eval was already answered, as ForgetUnanswerable does, so a late
      // result is dropped and the host does not get two.
      if (found == evals_.end()) return;
      args->SetInt(0, found->second.hostRequest);
      evals_.erase(found);
      return SendToHost(frame.kind, args);
    }
    default: return SendToHost(frame.kind, args);
  }
}

// Looks at views_ only: a browser that is closing does not hold up an idle answer.
bool WebKitUi::AnyNavigationPending() const {
  for (const auto& [id, view] : views_) {
    if (view->NavigationPending()) return true;
  }
  return false;
}

// A browser counts as answerable while it is in views_ with its page connected. Idle rounds simply
// stop waiting for the others, but each eval lost this way gets a failure reply, because the host
// expects a result.
void WebKitUi::ForgetUnanswerable() {
  const auto answerable = [this](int browser) {
    auto found = views_.find(browser);
    return found != views_.end() && found->second->PageConnected();
  };
  for (IdleWait& wait : idleWaits_) {
    std::erase_if(wait.awaiting, [&](const auto& entry) { return !answerable(entry.second); });
  }
  for (auto it = evals_.begin(); it != evals_.end();) {
    if (answerable(it->second.browser)) {
      ++it;
      continue;
    }
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, it->second.hostRequest);
    reply->SetBool(1, false);
    reply->SetString(2, "the page of browser " + std::to_string(it->second.browser) +
                            " went before the eval ended");
    SendToHost(wire::FrameKind::kEvalResult, reply);
    it = evals_.erase(it);
  }
}

void WebKitUi::Settle() {
  // Views go on a turn of their own: this may run inside one of their callbacks.
  bool anyGone = false;
  for (const Closing& closing : closing_) anyGone = anyGone || !closing.view->PageConnected();
  // At most one reap is queued at a time; OnReapClosed clears the id when it runs.
  if (anyGone && !reapSource_) reapSource_ = g_idle_add(&WebKitUi::OnReapClosed, this);
  ForgetUnanswerable();
  // While quitting, idle waits are no longer answered: the loop ends as soon as no view in views_
  // has a connected page.
  if (quitting_) {
    bool anyConnected = false;
    for (const auto& [id, view] : views_) anyConnected = anyConnected || view->PageConnected();
    if (!anyConnected) Stop();
    return;
  }
  // Only the front wait is looked at, which keeps the host's order. With one page and no
  // navigation, the first answer makes quietRounds 1, so another round goes out, and the second
  // makes it 2, so the host hears. With no page connected, both rounds are empty and the loop
  // passes straight through.
  while (!idleWaits_.empty() && idleWaits_.front().awaiting.empty()) {
    IdleWait& wait = idleWaits_.front();
    if (AnyNavigationPending()) {
      wait.quietRounds = 0;
      return;
    }
    // A navigation reaches this process on the engine's own connection, which a page's answer
    // on the channel may overtake, and a load starts a moment after its decision; so the host
    // hears that the renderer is idle only after rounds in a row in which nothing of the kind
    // happened, and what new documents queued has run.
    wait.quietRounds = wait.roundNavigations == navigations_ ? wait.quietRounds + 1 : 0;
    if (wait.quietRounds < kQuietRoundsForIdle) {
      // Follow-up rounds are plain kIdle even for a kCollectGarbage wait, so the collection is
      // asked for once. If a page took the frame, the loop ends until it answers.
      SendIdleRound(wait, wire::FrameKind::kIdle);
      continue;
    }
    SendToHost(wire::FrameKind::kIdleDone, IntArgument(wait.hostRequest));
    idleWaits_.erase(idleWaits_.begin());
  }
}

// The flag is set first, so that Settle takes its quitting branch; with no page connected it ends
// the loop without waiting for the grace.
void WebKitUi::Quit() {
  quitting_ = true;
  for (auto& [id, view] : views_) {
    if (view->PageConnected()) view->SendToPage(wire::FrameKind::kQuit, CefListValue::Create());
  }
  graceSource_ = g_timeout_add(kPageGraceMs, &WebKitUi::OnQuitGraceOver, this);
  Settle();
}

// Destroys the closing views whose pages have let go. Their grace timers are removed with them, as
// they would otherwise fire for a view that is gone; the rest keep waiting.
gboolean WebKitUi::OnReapClosed(gpointer self) {
  auto* ui = static_cast<WebKitUi*>(self);
  ui->reapSource_ = 0;
  std::erase_if(ui->closing_, [](const Closing& closing) {
    if (closing.view->PageConnected()) return false;
    g_source_remove(closing.graceSource);
    return true;
  });
  return G_SOURCE_REMOVE;
}

gboolean WebKitUi::OnQuitGraceOver(gpointer self) {
  auto* ui = static_cast<WebKitUi*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared to keep the destructor from
  // removing it again.
  ui->graceSource_ = 0;
  ui->Stop();
  return G_SOURCE_REMOVE;
}

void WebKitUi::Stop() { g_main_loop_quit(loop_); }

}  // namespace webkit_ui
