/*
 * Serves one client as a chain of asynchronous steps on the proxy's thread. ReadHead collects the
 * request head, OnHead decides what it asks for, DiscardBody drops a body, and Serve looks up the
 * page and answers, after which the connection closes. A CONNECT request takes a side path:
 * OpenTunnel confirms it, TLS is laid over the socket, and ReadHead begins again inside. An
 * operation in flight holds a reference to the object, and a step that finds closed_ set goes no
 * further. Close can come at any point, from a failure, the idle timer or the owner.
 */
#include "standin/webkit/ui/proxy_connection.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace webkit_ui {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so the comparison stays inside both views, which need not end in
  // a zero.
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The type a page's resource is served as, by the ending of its path: the store holds
// documents, and the scripts and style sheets they name.
const char* ContentType(std::string_view key) {
  // Without a "?" this is npos and the whole key is the path. For "/app.js?v=2" the path ends in
  // ".js", so it is served as a script. The endings are matched by case, and ".JS" falls through
  // to HTML.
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

}  // namespace

// Both socket_ and stream_ take a reference to the same connection. A tunnel later puts TLS in
// stream_, while socket_ stays the plain socket underneath. The object must be owned by a
// shared_ptr before Start, because Hold asks for one.
ProxyConnection::ProxyConnection(const ProxyTerms& terms, GSocketConnection* connection,
                                 std::function<void()> onClosed)
    : terms_(terms),
      onClosed_(std::move(onClosed)),
      socket_(G_SOCKET_CONNECTION(g_object_ref(connection))),
      stream_(G_IO_STREAM(g_object_ref(connection))),
      cancellable_(g_cancellable_new()) {}

ProxyConnection::~ProxyConnection() {
  if (idleTimer_) {
    g_source_destroy(idleTimer_);
    g_source_unref(idleTimer_);
  }
  g_object_unref(cancellable_);
  g_object_unref(stream_);
  g_object_unref(socket_);
}

// Must run on the proxy's thread, since the timer and the reads attach to the default context of
// the calling thread.
void ProxyConnection::Start() {
  Touch();
  ReadHead();
}

void ProxyConnection::Close() {
  if (closed_) return;
  // onClosed_ drops the owner's reference, which may be the last one, while this method is still
  // running.
  const std::shared_ptr<ProxyConnection> keep = shared_from_this();
  closed_ = true;
  // Cancelled operations still report back through Resume; their steps see closed_ and return.
  g_cancellable_cancel(cancellable_);
  if (idleTimer_) {
    g_source_destroy(idleTimer_);
    g_source_unref(idleTimer_);
    idleTimer_ = nullptr;
  }
  // Closing the socket itself never waits on the peer; the TLS layer over it is dropped unsent.
  g_io_stream_close(G_IO_STREAM(socket_), nullptr, nullptr);
  // Emptied before it is called, so the owner is told once.
  if (onClosed_) std::exchange(onClosed_, nullptr)();
}

// Gives GIO a plain function for a member step. It takes over the pointer that Hold allocated, so
// the reference is dropped when the step returns, whichever way it does. Each Hold therefore needs
// exactly one Resume.
template <void (ProxyConnection::*Step)(GObject*, GAsyncResult*)>
void ProxyConnection::Resume(GObject* source, GAsyncResult* result, gpointer held) {
  std::unique_ptr<std::shared_ptr<ProxyConnection>> self(
      static_cast<std::shared_ptr<ProxyConnection>*>(held));
  ((**self).*Step)(source, result);
}

// What an operation in flight keeps alive until it reports back.
gpointer ProxyConnection::Hold() {
  return new std::shared_ptr<ProxyConnection>(shared_from_this());
}

// Starts the idle time afresh by replacing the timer. The timer holds a weak pointer, so it does
// not keep a finished connection alive; destroying the source frees that pointer.
void ProxyConnection::Touch() {
  if (idleTimer_) {
    g_source_destroy(idleTimer_);
    g_source_unref(idleTimer_);
  }
  idleTimer_ = g_timeout_source_new_seconds(kIdleSeconds);
  g_source_set_callback(
      idleTimer_,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<ProxyConnection>*>(data)->lock()) self->Close();
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<ProxyConnection>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<ProxyConnection>*>(data); });
  g_source_attach(idleTimer_, g_main_context_get_thread_default());
}

// Taken from stream_ at each call, so the same steps work in the clear and, once stream_ is TLS,
// inside a tunnel.
GInputStream* ProxyConnection::input() const { return g_io_stream_get_input_stream(stream_); }

GOutputStream* ProxyConnection::output() const { return g_io_stream_get_output_stream(stream_); }

void ProxyConnection::ReadHead() {
  g_input_stream_read_async(input(), buffer_, sizeof buffer_, G_PRIORITY_DEFAULT, cancellable_,
                            &Resume<&ProxyConnection::OnHeadRead>, Hold());
}

void ProxyConnection::OnHeadRead(GObject* source, GAsyncResult* result) {
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (closed_) return;
  if (got <= 0) return Close();
  Touch();
  // The end of the head may straddle two reads.
  const std::size_t searchFrom = head_.size() < 3 ? 0 : head_.size() - 3;
  // With 100 bytes held the search starts at 97, so an end whose first three bytes came earlier is
  // found when the last one arrives.
  head_.append(buffer_, static_cast<std::size_t>(got));
  const std::size_t headEnd = head_.find("\r\n\r\n", searchFrom);
  // The limit counts the head with its closing four bytes, not any body bytes behind it. A
  // complete head over the limit falls through to the 431 below.
  if (headEnd != std::string::npos && headEnd + 4 <= kMaxHeadBytes) return OnHead(headEnd);
  if (head_.size() > kMaxHeadBytes) {
    return Answer("431 Request Header Fields Too Large", "text/plain", {}, false);
  }
  ReadHead();
}

std::optional<ProxyConnection::Request> ProxyConnection::ParseHead(std::string_view head) {
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const std::size_t firstSpace = line.find(' ');
  const std::size_t secondSpace = line.find(' ', firstSpace + 1);
  // With no first space, the second search began at npos + 1, which wraps to 0, so its result
  // means nothing until both are checked.
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
    return std::nullopt;
  }
  Request request;
  request.method = line.substr(0, firstSpace);
  // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target starts at 4 and is 2 long. The
  // version after it is not looked at.
  request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::size_t at = lineEnd + 2;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    // A line of no length is the blank one that ends the head.
    if (end == std::string_view::npos || end == at) break;
    const std::string_view header = head.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = header.substr(0, colon);
    const std::string_view value = Trimmed(header.substr(colon + 1));
    if (EqualsIgnoringCase(name, "content-length")) {
      // Copied to a string because the parser needs a closing zero. A value that is no number
      // reads as 0, and of repeated headers the last counts.
      request.bodyBytes = g_ascii_strtoull(std::string(value).c_str(), nullptr, 10);
    }
  }
  return request;
}

void ProxyConnection::OnHead(std::size_t headEnd) {
  std::optional<Request> request = ParseHead(std::string_view(head_).substr(0, headEnd + 4));
  if (!request) return Answer("400 Bad Request", "text/plain", {}, true);
  if (request->method == "CONNECT") {
    // Inside a tunnel the host is left empty, so a second CONNECT gets a 400.
    const std::string host =
        tunnelOpened_ ? std::string() : PageStore::HostOf("https://" + request->target);
    if (host.empty()) return Answer("400 Bad Request", "text/plain", {}, true);
    // Kept with its port, to build the https URLs of the requests inside; PageStore::Key drops the
    // port if it is the default 443.
    tunnelAuthority_ = request->target;
    if (!terms_.beforeTunnel) return OpenTunnel();
    // Nothing more happens until the opener is called. If it never is, the idle timer closes the
    // connection.
    return terms_.beforeTunnel(host, OpenerFromAnyThread());
  }
  if (tunnelOpened_) {
    // Inside a tunnel the target is a path; outside one, a proxy is sent the whole URL.
    if (!request->target.starts_with('/')) {
      return Answer("400 Bad Request", "text/plain", {}, true);
    }
    url_ = "https://" + tunnelAuthority_ + request->target;
  } else {
    if (!request->target.starts_with("http://")) {
      return Answer("501 Not Implemented", "text/plain", {}, true);
    }
    url_ = request->target;
  }
  method_ = request->method;
  // A body (a form posted) is read and left aside: the store serves the URL, as for any load.
  bodyLeft_ = request->bodyBytes - std::min(request->bodyBytes, head_.size() - headEnd - 4);
  // Body bytes that came with the head count as read: with 10 declared and 4 behind the head, 6
  // are left to drop. If more came than declared, 0 are left.
  DiscardBody();
}

void ProxyConnection::DiscardBody() {
  if (bodyLeft_ == 0) return Serve();
  // Asks for no more than the body still owes, so the last read does not wait for bytes that will
  // not come.
  g_input_stream_read_async(input(), buffer_, std::min(sizeof buffer_, bodyLeft_),
                            G_PRIORITY_DEFAULT, cancellable_, &Resume<&ProxyConnection::OnBodyRead>,
                            Hold());
}

void ProxyConnection::OnBodyRead(GObject* source, GAsyncResult* result) {
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (closed_) return;
  // A client that stops before the end of its body is closed without an answer.
  if (got <= 0) return Close();
  Touch();
  bodyLeft_ -= std::min(bodyLeft_, static_cast<std::size_t>(got));
  DiscardBody();
}

void ProxyConnection::Serve() {
  const std::string key = PageStore::Key(url_);
  const std::optional<std::string> page = terms_.store->Find(key);
  if (!page && terms_.onMissing) terms_.onMissing(key);
  // A HEAD request gets the headers of the full page, its length included, without the page.
  Answer("200 OK", ContentType(key), page ? *page : std::string(), method_ != "HEAD");
}

void ProxyConnection::Answer(const char* status, const char* type, const std::string& body,
                             bool withBody) {
  std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (withBody) reply += body;
  Reply(std::move(reply));
}

void ProxyConnection::Reply(std::string reply) {
  // GIO does not copy the bytes it writes, so they stay in a member until OnReplied.
  reply_ = std::move(reply);
  g_output_stream_write_all_async(output(), reply_.data(), reply_.size(), G_PRIORITY_DEFAULT,
                                  cancellable_, &Resume<&ProxyConnection::OnReplied>, Hold());
}

void ProxyConnection::OnReplied(GObject* source, GAsyncResult* result) {
  const bool written =
      g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
  if (closed_) return;
  if (!written) return Close();
  // Closed in turn, so that inside a tunnel the client hears the TLS close, not a cut.
  g_io_stream_close_async(stream_, G_PRIORITY_DEFAULT, cancellable_,
                          &Resume<&ProxyConnection::OnStreamClosed>, Hold());
}

void ProxyConnection::OnStreamClosed(GObject* source, GAsyncResult* result) {
  g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
  // Whether or not the orderly close worked, the socket is closed and the owner told.
  Close();
}

std::function<void()> ProxyConnection::OpenerFromAnyThread() {
  // The context is that of the calling thread, so the opener must be made on the proxy's thread.
  // Copies of it share one reference, which keeps the context valid even after the proxy has gone.
  std::shared_ptr<GMainContext> context(g_main_context_ref(g_main_context_get_thread_default()),
                                        &g_main_context_unref);
  // Weak, so an opener the caller keeps does not hold the connection open; called late, it does
  // nothing.
  std::weak_ptr<ProxyConnection> weak = weak_from_this();
  return [context, weak] {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          if (auto self = static_cast<std::weak_ptr<ProxyConnection>*>(data)->lock()) {
            self->OpenTunnel();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<ProxyConnection>(weak),
        [](gpointer data) { delete static_cast<std::weak_ptr<ProxyConnection>*>(data); });
    g_source_attach(source, context.get());
    // The context has its own reference to the source once it is attached.
    g_source_unref(source);
  };
}

void ProxyConnection::OpenTunnel() {
  // The connection may have closed while the caller was deciding.
  if (closed_) return;
  reply_ = "HTTP/1.1 200 Connection Established\r\n\r\n";
  g_output_stream_write_all_async(output(), reply_.data(), reply_.size(), G_PRIORITY_DEFAULT,
                                  cancellable_, &Resume<&ProxyConnection::OnTunnelOpened>, Hold());
}

void ProxyConnection::OnTunnelOpened(GObject* source, GAsyncResult* result) {
  const bool written =
      g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
  if (closed_) return;
  if (!written) return Close();
  Touch();
  // Laid over the plain socket, once the confirmation has been written in full; what follows from
  // the client is its handshake.
  GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(socket_), terms_.certificate, nullptr);
  if (!tls) return Close();
  // Drops only stream_'s reference to the plain connection; socket_ keeps its own for the TLS
  // layer and for Close.
  g_object_unref(stream_);
  stream_ = tls;
  tunnelOpened_ = true;
  // The CONNECT head is done with; the first request inside the tunnel is collected from nothing.
  head_.clear();
  g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, cancellable_,
                                   &Resume<&ProxyConnection::OnHandshake>, Hold());
}

void ProxyConnection::OnHandshake(GObject* source, GAsyncResult* result) {
  const bool shaken = g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, nullptr);
  if (closed_) return;
  if (!shaken) return Close();
  Touch();
  // The same reading as at the start, now through TLS, and OnHead sees tunnelOpened_ set.
  ReadHead();
}

}  // namespace webkit_ui
