// One client of the memory proxy, served on the proxy's thread without ever blocking it: a slow or
// silent client holds one bounded buffer and nothing else. A CONNECT turns the connection into
// TLS with the run's certificate, inside which requests name https URLs.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "standin/webkit/ui/page_store.h"

namespace webkit_ui {

// What every connection of one proxy shares; it outlives them.
struct ProxyTerms {
  const PageStore* store = nullptr;
  GTlsCertificate* certificate = nullptr;
  // Told of a URL the store does not hold; it is served as an empty document.
  std::function<void(const std::string& key)> onMissing;
  // Told of the host a tunnel is asked for; the tunnel opens once `open` is called (from any
  // thread), so that the engine trusts the certificate for that host before it sees it.
  std::function<void(const std::string& host, std::function<void()> open)> beforeTunnel;
};

class ProxyConnection : public std::enable_shared_from_this<ProxyConnection> {
 public:
  // Runs on the thread whose default main context is the proxy's; `onClosed` is told once.
  ProxyConnection(const ProxyTerms& terms, GSocketConnection* connection,
                  std::function<void()> onClosed);
  ~ProxyConnection();
  ProxyConnection(const ProxyConnection&) = delete;
  ProxyConnection& operator=(const ProxyConnection&) = delete;

  void Start();
  // Ends the exchange where it stands; what is pending is cancelled.
  void Close();

  // The request head is read up to this size; browsers send a few hundred bytes, and servers
  // refuse heads past 8 to 64 KiB.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  // A connection that moves no byte for this long is dropped.
  static constexpr guint kIdleSeconds = 30;

 private:
  struct Request {
    std::string method;
    std::string target;
    std::size_t bodyBytes = 0;
  };
  static std::optional<Request> ParseHead(std::string_view head);

  template <void (ProxyConnection::*Step)(GObject*, GAsyncResult*)>
  static void Resume(GObject* source, GAsyncResult* result, gpointer held);
  gpointer Hold();
  void Touch();
  GInputStream* input() const;
  GOutputStream* output() const;

  void ReadHead();
  void OnHeadRead(GObject* source, GAsyncResult* result);
  void OnHead(std::size_t headEnd);
  void DiscardBody();
  void OnBodyRead(GObject* source, GAsyncResult* result);
  void Serve();
  void Reply(std::string reply);
  void Answer(const char* status, const char* type, const std::string& body, bool withBody);
  void OnReplied(GObject* source, GAsyncResult* result);
  void OnStreamClosed(GObject* source, GAsyncResult* result);
  std::function<void()> OpenerFromAnyThread();
  void OpenTunnel();
  void OnTunnelOpened(GObject* source, GAsyncResult* result);
  void OnHandshake(GObject* source, GAsyncResult* result);

  const ProxyTerms& terms_;
  std::function<void()> onClosed_;
  GSocketConnection* socket_;
  GIOStream* stream_;  // the socket, or the TLS connection over it inside a tunnel
  GCancellable* cancellable_;
  GSource* idleTimer_ = nullptr;
  bool closed_ = false;
  bool tunnelOpened_ = false;
  std::string tunnelAuthority_;  // host[:port] the CONNECT named
  std::string head_;
  char buffer_[4096];
  std::size_t bodyLeft_ = 0;
  std::string method_;
  std::string url_;
  std::string reply_;
};

}  // namespace webkit_ui
