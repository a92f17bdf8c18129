#include "standin/webkit/ui/memory_proxy.h"

#include <optional>
#include <string_view>

namespace webkit_ui {
namespace {

// How many requests are served at once; the network process opens a handful of connections.
constexpr int kServingThreads = 8;
// A connection that sends nothing for this long is dropped.
constexpr guint kIdleSeconds = 30;

struct Request {
  std::string method;
  std::string target;
  std::size_t bodyBytes = 0;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The request line and the body's length, from a head that ends in an empty line.
std::optional<Request> ParseHead(std::string_view head) {
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const std::size_t firstSpace = line.find(' ');
  const std::size_t secondSpace = line.find(' ', firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
    return std::nullopt;
  }
  Request request{std::string(line.substr(0, firstSpace)),
                  std::string(line.substr(firstSpace + 1, secondSpace - firstSpace - 1))};
  std::size_t at = lineEnd + 2;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos || end == at) break;
    const std::string_view header = head.substr(at, end - at);
    const std::size_t colon = header.find(':');
    if (colon != std::string_view::npos &&
        EqualsIgnoringCase(header.substr(0, colon), "content-length")) {
      request.bodyBytes =
          g_ascii_strtoull(std::string(header.substr(colon + 1)).c_str(), nullptr, 10);
    }
    at = end + 2;
  }
  return request;
}

// The type a page's resource is served as, by the ending of its path: the store holds
// documents, and the scripts and style sheets they name.
const char* ContentType(std::string_view key) {
  const std::size_t query = key.find('?');
  std::string_view path = key.substr(0, query);
  const auto endsWith = [path](std::string_view ending) { return path.ends_with(ending); };
  if (endsWith(".js") || endsWith(".mjs")) return "text/javascript; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".json")) return "application/json; charset=utf-8";
  if (endsWith(".svg")) return "image/svg+xml";
  if (endsWith(".txt")) return "text/plain; charset=utf-8";
  return "text/html; charset=utf-8";
}

bool WriteAll(GOutputStream* out, std::string_view bytes) {
  gsize written = 0;
  return g_output_stream_write_all(out, bytes.data(), bytes.size(), &written, nullptr, nullptr);
}

void Answer(GOutputStream* out, const char* status, const char* type, std::string_view body,
            bool withBody) {
  std::string head = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                     "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (WriteAll(out, head) && withBody) WriteAll(out, body);
}

}  // namespace

std::unique_ptr<MemoryProxy> MemoryProxy::Start(const PageStore& store, MissingHandler onMissing,
                                                std::string* error) {
  std::unique_ptr<MemoryProxy> proxy(new MemoryProxy(store, std::move(onMissing)));
  proxy->service_ = g_threaded_socket_service_new(kServingThreads);
  // Loopback only: the pages are the host's, for this machine's engine alone.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  GError* failure = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(proxy->service_), wanted,
                                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                                       nullptr, &bound, &failure);
  g_object_unref(wanted);
  g_object_unref(loopback);
  if (!listening) {
    if (error) *error = std::string("cannot open the memory proxy: ") + failure->message;
    g_error_free(failure);
    return nullptr;
  }
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  proxy->uri_ = "http://127.0.0.1:" + std::to_string(port);
  g_signal_connect(proxy->service_, "run", G_CALLBACK(&MemoryProxy::OnConnection), proxy.get());
  g_socket_service_start(proxy->service_);
  return proxy;
}

MemoryProxy::MemoryProxy(const PageStore& store, MissingHandler onMissing)
    : store_(store), onMissing_(std::move(onMissing)) {}

MemoryProxy::~MemoryProxy() {
  if (!service_) return;
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

gboolean MemoryProxy::OnConnection(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                                   gpointer self) {
  static_cast<MemoryProxy*>(self)->Serve(connection);
  return TRUE;
}

void MemoryProxy::Serve(GSocketConnection* connection) {
  g_socket_set_timeout(g_socket_connection_get_socket(connection), kIdleSeconds);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  std::string head;
  char buffer[4096];
  std::size_t headEnd = std::string::npos;
  while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxHeadBytes) {
      return Answer(out, "431 Request Header Fields Too Large", "text/plain", {}, false);
    }
    const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  std::optional<Request> request = ParseHead(std::string_view(head).substr(0, headEnd + 4));
  if (!request) return Answer(out, "400 Bad Request", "text/plain", {}, true);
  // Only plain http comes through as a request; https would need a tunnel and a certificate.
  if (request->method == "CONNECT" || !request->target.starts_with("http://")) {
    return Answer(out, "501 Not Implemented", "text/plain", {}, true);
  }
  // A body (a form posted) is read and left aside: the store serves the URL, as for any load.
  std::size_t bodyLeft =
      request->bodyBytes - std::min(request->bodyBytes, head.size() - headEnd - 4);
  while (bodyLeft > 0) {
    const gssize got =
        g_input_stream_read(in, buffer, std::min(sizeof buffer, bodyLeft), nullptr, nullptr);
    if (got <= 0) return;
    bodyLeft -= static_cast<std::size_t>(got);
  }
  const std::string key = PageStore::Key(request->target);
  const std::optional<std::string> page = store_.Find(key);
  if (!page && onMissing_) onMissing_(key);
  Answer(out, "200 OK", ContentType(key), page ? *page : std::string(), request->method != "HEAD");
}

}  // namespace webkit_ui
