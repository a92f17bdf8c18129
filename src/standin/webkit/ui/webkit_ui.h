// The WebKit UI process as the host's renderer: it answers the host's channel by driving one
// web view per browser, serves the host's pages from memory, and relays frames between the
// host and the pages' extension.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/webkit/ui/browser_view.h"
#include "standin/webkit/ui/extension_folder.h"
#include "standin/webkit/ui/memory_proxy.h"
#include "standin/webkit/ui/page_store.h"
#include "standin/webkit/ui/view_snapshot.h"
#include "standin/wire/renderer_frame_handler.h"

namespace webkit_ui {

class WebKitUi final : private wire::RendererFrameHandler {
 public:
  // GTK must be initialised. The web-process extensions are the libraries beside the
  // executable (see ExtensionFolder), in `executableDirectory`. Empty, with `error` set, when
  // the web context cannot be set up.
  static std::unique_ptr<WebKitUi> Start(int channelFd, const std::string& executableDirectory,
                                         std::string* error);
  ~WebKitUi();
  WebKitUi(const WebKitUi&) = delete;
  WebKitUi& operator=(const WebKitUi&) = delete;

  // Serves the host until it closes the channel or asks to quit, or Stop is called.
  void Run();
  // Ends Run at once, as when the host's channel closes.
  void Stop();

  // How long the pages may take to let go after kQuit or kCloseBrowser before their views go
  // anyway: enough for the extension to report what it releases.
  static constexpr guint kPageGraceMs = 2000;

 private:
  // A kIdle or kCollectGarbage of the host's, answered once every page has answered the
  // round sent for it and no view waits for a navigation.
  struct IdleWait {
    int hostRequest;
    wire::FrameKind kind;
    std::map<int, int> awaiting;         // own request -> browser
    std::uint64_t roundNavigations = 0;  // navigations_ when the last round was sent
    int quietRounds = 0;                 // rounds answered in a row with no navigation during them
  };
  static constexpr int kQuietRoundsForIdle = 2;
  // A view whose page was told its browser closes; it goes once the page has closed its
  // channel, or when its grace is over.
  struct Closing {
    std::unique_ptr<BrowserView> view;
    guint graceSource;
  };
  struct ForwardedEval {
    int hostRequest;
    int browser;
  };

  explicit WebKitUi(std::unique_ptr<ExtensionFolder> extensions);
  static void OnInitializeWebExtensions(WebKitWebContext* context, gpointer self);
  struct ProxyReport;
  struct TunnelRequest;
  // Tells the engine that the proxy's certificate is the one to expect from `host`; the page
  // store's https hosts are trusted when they are given, others when their tunnel is asked for.
  void TrustRunCertificateFor(const std::string& host);
  void TrustRunCertificateForUrl(const std::string& url);
  static gboolean OnQuitGraceOver(gpointer self);
  static gboolean OnReapClosed(gpointer self);
  void EndClosing(BrowserView* view);

  void OnHostFrame(wire::Frame& frame);
  void OnPageFrame(int browser, wire::Frame& frame);
  void SendToHost(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  void ReportError(const std::string& text);
  BrowserView* OpenBrowser(int id);
  void CloseBrowser(int id);
  // The host's frames.
  void OnOpenBrowser(int browser) override { OpenBrowser(browser); }
  void OnCloseBrowser(int browser) override { CloseBrowser(browser); }
  void OnLoad(int browser, std::string url, std::string html) override;
  void OnResource(std::string url, std::string html) override;
  void OnMessage(int browser, wire::Frame& frame) override;
  void OnEval(const wire::EvalRequest& eval, wire::Frame& frame) override;
  void OnScreenshot(int request, int browser, std::string path) override;
  void OnIdle(int request, bool collectGarbage) override;
  void OnQuit() override { Quit(); }
  void OnNotTaken(wire::FrameKind kind) override;
  void StartIdle(int hostRequest, wire::FrameKind kind);
  void SendIdleRound(IdleWait& wait, wire::FrameKind kind);
  // Answers the idle waits that are done, in the order the host asked; also ends the pages'
  // grace once none is left to wait for.
  void Settle();
  bool AnyNavigationPending() const;
  // Forgets what a page whose channel closed can no longer answer.
  void ForgetUnanswerable();
  void Quit();

  std::unique_ptr<ExtensionFolder> extensions_;
  PageStore store_;
  std::unique_ptr<MemoryProxy> proxy_;
  std::set<std::string> trustedHosts_;
  WebKitWebContext* context_ = nullptr;
  ViewEvents viewEvents_;
  std::unique_ptr<webkit_common::MainLoopChannel> host_;
  std::map<int, std::unique_ptr<BrowserView>> views_;
  std::vector<Closing> closing_;
  std::vector<IdleWait> idleWaits_;
  std::map<int, ForwardedEval> evals_;  // own request -> the host's
  int lastRequest_ = 0;
  std::uint64_t navigations_ = 0;  // what the views reported of their navigations so far
  GMainLoop* loop_ = nullptr;
  bool quitting_ = false;
  guint graceSource_ = 0;
  guint reapSource_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit_ui
