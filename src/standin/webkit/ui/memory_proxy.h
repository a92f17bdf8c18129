// An HTTP proxy on the loopback interface that serves the page store: the engine's network
// process sends every http and https request to it, so pages from memory load under their own
// URLs. It runs on a thread and main context of its own, where no client can hold up another,
// and serves only the clients its caller admits.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "standin/webkit/ui/page_store.h"
#include "standin/webkit/ui/proxy_connection.h"

namespace webkit_ui {

class MemoryProxy {
 public:
  // Told, on the proxy's thread, of a URL the store does not hold; it is served as an empty
  // document, as the headless engine does.
  using MissingHandler = std::function<void(const std::string& key)>;
  // Told, on the proxy's thread, of the host of an https request before its tunnel opens; the
  // tunnel opens once `open` is called, from any thread.
  using TunnelHandler = std::function<void(const std::string& host, std::function<void()> open)>;

  struct Callbacks {
    // Whether a client may be served, asked on the proxy's thread as it connects; one that may
    // not is closed unread. Unset admits every client.
    std::function<bool(GSocketConnection*)> admits;
    MissingHandler onMissing;
    TunnelHandler beforeTunnel;
  };

  // Empty, with `error` set, when no loopback port could be opened or no certificate made.
  static std::unique_ptr<MemoryProxy> Start(const PageStore& store, Callbacks callbacks,
                                            std::string* error);
  ~MemoryProxy();
  MemoryProxy(const MemoryProxy&) = delete;
  MemoryProxy& operator=(const MemoryProxy&) = delete;

  // The proxy's address for the engine's proxy settings: http://127.0.0.1:PORT.
  const std::string& uri() const { return uri_; }
  // What https pages are served with; the engine must be told to trust it for each host.
  GTlsCertificate* certificate() const { return terms_.certificate; }

  // Connections open at once; past it, the one open longest goes. The engine's own connections
  // end within moments, so only clients that hold theirs open stand to lose them.
  static constexpr std::size_t kMaxConnections = 256;

 private:
  MemoryProxy() = default;
  bool Listen(std::string* error);
  static gboolean OnIncoming(GSocketService* service, GSocketConnection* connection,
                             GObject* source, gpointer self);
  void Accept(GSocketConnection* connection);
  void Shut();

  ProxyTerms terms_;
  std::function<bool(GSocketConnection*)> admits_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GSocketService* service_ = nullptr;
  std::thread thread_;
  // By the order they came in, so the oldest is the first; touched on the proxy's thread only.
  std::map<std::uint64_t, std::shared_ptr<ProxyConnection>> connections_;
  std::uint64_t lastConnection_ = 0;
  std::string uri_;
};

}  // namespace webkit_ui
