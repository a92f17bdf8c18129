/*
 * Runs an HTTP proxy on a thread of its own. Start makes the certificate, context and loop, and
 * waits on a promise until the new thread has tried to listen; the thread then runs the loop until
 * the destructor quits it. A client that passes the caller's test in Accept becomes a
 * ProxyConnection, kept in a map until it closes and its callback erases it. The map has no lock,
 * because the proxy's thread alone touches it. On its way out the thread calls Shut, which closes
 * what is open and drains the context.
 */
#include "standin/webkit/ui/memory_proxy.h"

#include <future>
#include <vector>

#include "standin/webkit/ui/run_certificate.h"

namespace webkit_ui {
namespace {

constexpr int kListenBacklog = 1024;

}  // namespace

// The store is kept by address, not copied, so it must outlive the proxy.
std::unique_ptr<MemoryProxy> MemoryProxy::Start(const PageStore& store, Callbacks callbacks,
                                                std::string* error) {
  std::unique_ptr<MemoryProxy> proxy(new MemoryProxy());
  proxy->terms_.certificate = MakeRunCertificate(error);
  if (!proxy->terms_.certificate) return nullptr;
  proxy->terms_.store = &store;
  proxy->terms_.onMissing = std::move(callbacks.onMissing);
  proxy->terms_.beforeTunnel = std::move(callbacks.beforeTunnel);
  proxy->admits_ = std::move(callbacks.admits);

  proxy->context_ = g_main_context_new();
  proxy->loop_ = g_main_loop_new(proxy->context_, FALSE);
  std::promise<std::string> listening;
  std::future<std::string> listened = listening.get_future();
  MemoryProxy* self = proxy.get();
  proxy->thread_ = std::thread([self, &listening] {
    // GIO ties a socket service and asynchronous calls to the thread's default context, so this
    // comes before Listen; without it their events would go to the global context.
    g_main_context_push_thread_default(self->context_);
    std::string failure;
    const bool ok = self->Listen(&failure);
    // An empty string stands for success. By now Listen has written uri_, so the caller can read
    // it as soon as Start returns.
    listening.set_value(ok ? std::string() : failure);
    if (ok) g_main_loop_run(self->loop_);
    self->Shut();
    g_main_context_pop_thread_default(self->context_);
  });
  const std::string failure = listened.get();
  if (!failure.empty()) {
    // After a failed Listen the thread skips the loop and runs to its end, so this join is short,
    // and the destructor then finds no thread to stop.
    proxy->thread_.join();
    if (error) *error = failure;
    return nullptr;
  }
  return proxy;
}

bool MemoryProxy::Listen(std::string* error) {
  service_ = g_socket_service_new();
  // GIO's default queue of 10 connections not yet accepted fills in a burst of connects, and the
  // kernel then drops the next one for a second before its retry, the engine's as any other's.
  g_socket_listener_set_backlog(G_SOCKET_LISTENER(service_), kListenBacklog);
  // Loopback only: the pages are the host's, for this machine's engine alone.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the kernel pick a free port; `bound` brings back the one it chose.
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  GError* failure = nullptr;
  const bool listening =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &failure);
  g_object_unref(wanted);
  g_object_unref(loopback);
  if (!listening) {
    if (error) *error = std::string("cannot open the memory proxy: ") + failure->message;
    g_error_free(failure);
    return false;
  }
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  uri_ = "http://127.0.0.1:" + std::to_string(port);
  g_signal_connect(service_, "incoming", G_CALLBACK(&MemoryProxy::OnIncoming), this);
  g_socket_service_start(service_);
  return true;
}

MemoryProxy::~MemoryProxy() {
  if (thread_.joinable()) {
    // The push in the thread made it the context's owner, so this call is queued to run there. A
    // quit made directly from here could come before g_main_loop_run and be forgotten.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses the loop, context and certificate up to its last step, so they are released
    // after it has ended.
    thread_.join();
  }
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
  if (terms_.certificate) g_object_unref(terms_.certificate);
}

gboolean MemoryProxy::OnIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                                 gpointer self) {
  static_cast<MemoryProxy*>(self)->Accept(connection);
  return TRUE;
}

void MemoryProxy::Accept(GSocketConnection* connection) {
  // A stranger gets nothing: not a byte of a page, not a word in the host's output.
  if (admits_ && !admits_(connection)) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return;
  }
  if (connections_.size() >= kMaxConnections) {
    // Ids only rise, so the first entry is the oldest. With 256 open, closing it leaves 255 and
    // the new client makes 256 again. The copy is needed because Close erases the map's entry.
    const std::shared_ptr<ProxyConnection> oldest = connections_.begin()->second;
    oldest->Close();
  }
  const std::uint64_t id = ++lastConnection_;
  auto served =
      std::make_shared<ProxyConnection>(terms_, connection, [this, id] { connections_.erase(id); });
  // Filed before Start, so that a close at any later point finds an entry to erase.
  connections_.emplace(id, served);
  served->Start();
}

void MemoryProxy::Shut() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
  }
  // Close erases from connections_, which would break a loop running over the map itself, so the
  // loop that closes goes over a copy.
  std::vector<std::shared_ptr<ProxyConnection>> open;
  for (const auto& [id, connection] : connections_) open.push_back(connection);
  for (const std::shared_ptr<ProxyConnection>& connection : open) connection->Close();
  // From here a connection lives on only through its operations in flight.
  open.clear();
  // What was cancelled reports back, and lets go of its connection, on this context.
  while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
  if (service_) g_object_unref(service_);
  service_ = nullptr;
}

}  // namespace webkit_ui
