// The memory proxy on its own, through plain sockets: what it serves, to whom, how it keeps
// serving while other clients stall, and https through its tunnel.
#include "standin/webkit/ui/memory_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"
#include "standin/webkit/ui/peer_process.h"

namespace {

using namespace std::chrono_literals;
using webkit_ui::MemoryProxy;
using webkit_ui::PageStore;

// Long enough for a loaded machine, far below the proxy's own idle limit: a request that waits
// behind stalled clients runs into it.
constexpr int kAnswerWaitSeconds = 10;

int ConnectTo(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval wait{kAnswerWaitSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Everything until the server closes, or until it has been silent for the answer's wait.
std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[4096];
  ssize_t read = 0;
  while ((read = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    got.append(buffer, static_cast<std::size_t>(read));
  }
  return got;
}

std::string Exchange(std::uint16_t port, const std::string& request) {
  const int fd = ConnectTo(port);
  if (fd < 0) return "(no connection)";
  SendAll(fd, request);
  std::string answer = ReadToEnd(fd);
  close(fd);
  return answer;
}

std::string Body(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class MemoryProxyTest : public ::testing::Test {
 protected:
  void Start(std::function<bool(GSocketConnection*)> admits = nullptr) {
    MemoryProxy::Callbacks callbacks;
    callbacks.admits = std::move(admits);
    callbacks.onMissing = [this](const std::string& key) {
      std::lock_guard lock(mutex_);
      missing_.push_back(key);
    };
    callbacks.beforeTunnel = [this](const std::string& host, std::function<void()> open) {
      std::lock_guard lock(mutex_);
      tunnelHosts_.push_back(host);
      if (holdTunnels_) {
        heldOpen_ = std::move(open);
      } else {
        open();
      }
    };
    std::string error;
    proxy_ = MemoryProxy::Start(store_, std::move(callbacks), &error);
    ASSERT_TRUE(proxy_) << error;
    const std::string& uri = proxy_->uri();
    port_ = static_cast<std::uint16_t>(std::stoi(uri.substr(uri.rfind(':') + 1)));
  }

  std::vector<std::string> Missing() {
    std::lock_guard lock(mutex_);
    return missing_;
  }
  std::vector<std::string> TunnelHosts() {
    std::lock_guard lock(mutex_);
    return tunnelHosts_;
  }

  PageStore store_;
  std::unique_ptr<MemoryProxy> proxy_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> missing_;
  std::vector<std::string> tunnelHosts_;
  bool holdTunnels_ = false;
  std::function<void()> heldOpen_;
};

struct PlainCase {
  const char* description;
  std::string request;
  const char* status;
  const char* body;
  std::vector<std::string> missing;
};

class PlainRequest : public MemoryProxyTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainRequest, IsAnsweredFromTheStore) {
  store_.Put("http://app.example/settings.json", "{\"theme\":\"dark\"}");
  Start();
  const std::string answer = Exchange(port_, GetParam().request);
  EXPECT_EQ(StatusLine(answer), GetParam().status) << answer;
  EXPECT_EQ(Body(answer), GetParam().body);
  EXPECT_EQ(Missing(), GetParam().missing);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PlainRequest,
    ::testing::Values(
        PlainCase{"a page the store holds",
                  "GET http://app.example/settings.json HTTP/1.1\r\nHost: app.example\r\n\r\n",
                  "HTTP/1.1 200 OK",
                  "{\"theme\":\"dark\"}",
                  {}},
        PlainCase{"a head whose end comes in a later read",
                  "GET http://APP.example/settings.json HTTP/1.1\r\n" + std::string("X-Pad: ") +
                      std::string(5000, 'p') + "\r\n\r\n",
                  "HTTP/1.1 200 OK",
                  "{\"theme\":\"dark\"}",
                  {}},
        PlainCase{"a form posted, its body read and left aside",
                  "POST http://app.example/settings.json HTTP/1.1\r\nContent-Length: 5\r\n\r\n"
                  "a=b&c",
                  "HTTP/1.1 200 OK",
                  "{\"theme\":\"dark\"}",
                  {}},
        PlainCase{"a URL the store lacks",
                  "GET http://app.example/gone.html HTTP/1.1\r\n\r\n",
                  "HTTP/1.1 200 OK",
                  "",
                  {"http://app.example/gone.html"}},
        PlainCase{"https named without a tunnel",
                  "GET https://app.example/settings.json HTTP/1.1\r\n\r\n",
                  "HTTP/1.1 501 Not Implemented",
                  "",
                  {}},
        PlainCase{"no request line", "nonsense\r\n\r\n", "HTTP/1.1 400 Bad Request", "", {}},
        PlainCase{"a head past the limit",
                  "GET http://app.example/settings.json HTTP/1.1\r\nX-Pad: " +
                      std::string(webkit_ui::ProxyConnection::kMaxHeadBytes, 'p') + "\r\n\r\n",
                  "HTTP/1.1 431 Request Header Fields Too Large",
                  "",
                  {}}),
    test_support::NameFromDescription());

TEST_F(MemoryProxyTest, AClientItDoesNotAdmitGetsNothingAndCausesNothing) {
  store_.Put("http://app.example/settings.json", "{\"theme\":\"dark\"}");
  std::atomic<int> asked{0};
  Start([&asked](GSocketConnection*) {
    ++asked;
    return false;
  });
  for (const std::string request : {"GET http://app.example/settings.json HTTP/1.1\r\n\r\n",
                                    "GET http://app.example/unknown HTTP/1.1\r\n\r\n",
                                    "CONNECT app.example:443 HTTP/1.1\r\n\r\n"}) {
    EXPECT_EQ(Exchange(port_, request), "") << request;
  }
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(Missing().empty());
  EXPECT_TRUE(TunnelHosts().empty());
}

TEST_F(MemoryProxyTest, IdleAndDrippingClientsDelayNoRequest) {
  store_.Put("http://app.example/page.html", "<p>page</p>");
  Start();
  // More silent clients than the proxy keeps, and some that send a byte now and then and never
  // end their heads.
  std::vector<int> idle;
  for (std::size_t i = 0; i < MemoryProxy::kMaxConnections + 8; ++i) {
    const int fd = ConnectTo(port_);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  std::vector<int> dripping;
  for (int i = 0; i < 8; ++i) {
    dripping.push_back(ConnectTo(port_));
    ASSERT_GE(dripping.back(), 0);
    SendAll(dripping.back(), "GET http://app.example/page.html HTTP/1.1\r\n");
  }
  std::atomic<bool> drip{true};
  std::thread dripper([&] {
    while (drip) {
      for (const int fd : dripping) SendAll(fd, "X");
      std::this_thread::sleep_for(50ms);
    }
  });
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Body(Exchange(
                  port_, "GET http://app.example/page.html HTTP/1.1\r\nHost: app.example\r\n\r\n")),
              "<p>page</p>");
  }
  drip = false;
  dripper.join();
  for (const int fd : idle) close(fd);
  for (const int fd : dripping) close(fd);
}

// A TLS client over a connection to the proxy that trusts exactly the run's certificate.
class TunnelClient {
 public:
  TunnelClient(std::uint16_t port, GTlsCertificate* trusted) : trusted_(trusted) {
    GSocketClient* client = g_socket_client_new();
    connection_ = g_socket_client_connect_to_host(client, "127.0.0.1", port, nullptr, nullptr);
    g_object_unref(client);
    if (connection_) {
      g_socket_set_timeout(g_socket_connection_get_socket(connection_), kAnswerWaitSeconds);
    }
  }
  ~TunnelClient() {
    if (tls_) g_object_unref(tls_);
    if (connection_) g_object_unref(connection_);
  }

  GSocket* socket() const { return g_socket_connection_get_socket(connection_); }

  void Send(const std::string& bytes) {
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection_)), bytes.data(),
                              bytes.size(), nullptr, nullptr, nullptr);
  }

  // The first line of the proxy's answer to CONNECT.
  std::string Connect(const std::string& authority) {
    if (!connection_) return "(no connection)";
    Send("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
    return ReadConnectAnswer();
  }

  // Byte by byte, so that nothing of the TLS that follows is taken with it.
  std::string ReadConnectAnswer() {
    std::string answer;
    char c = 0;
    while (answer.find("\r\n\r\n") == std::string::npos &&
           g_socket_receive(socket(), &c, 1, nullptr, nullptr) == 1) {
      answer += c;
    }
    return StatusLine(answer);
  }

  bool Handshake(const char* host) {
    GSocketConnectable* identity = g_network_address_new(host, 443);
    tls_ = g_tls_client_connection_new(G_IO_STREAM(connection_), identity, nullptr);
    g_object_unref(identity);
    if (!tls_) return false;
    g_signal_connect(tls_, "accept-certificate",
                     G_CALLBACK(+[](GTlsConnection*, GTlsCertificate* offered, GTlsCertificateFlags,
                                    gpointer trusted) -> gboolean {
                       return g_tls_certificate_is_same(offered,
                                                        static_cast<GTlsCertificate*>(trusted));
                     }),
                     trusted_);
    return g_tls_connection_handshake(G_TLS_CONNECTION(tls_), nullptr, nullptr);
  }

  std::string Request(const std::string& request) {
    GOutputStream* out = g_io_stream_get_output_stream(tls_);
    if (!g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr,
                                   nullptr)) {
      return "(not sent)";
    }
    GInputStream* in = g_io_stream_get_input_stream(tls_);
    std::string answer;
    char buffer[4096];
    gssize got = 0;
    while ((got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
  }

 private:
  GTlsCertificate* trusted_;
  GSocketConnection* connection_ = nullptr;
  GIOStream* tls_ = nullptr;
};

struct TunnelCase {
  const char* description;
  const char* authority;
  const char* host;
  const char* path;
  const char* body;
  std::vector<std::string> missing;
};

class TunnelRequest : public MemoryProxyTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(TunnelRequest, IsServedOverTlsFromTheStore) {
  store_.Put("https://app.example/inner.html?q=1", "<p>inner</p>");
  store_.Put("https://app.example:8443/other.html", "<p>other port</p>");
  Start();
  TunnelClient client(port_, proxy_->certificate());
  ASSERT_EQ(client.Connect(GetParam().authority), "HTTP/1.1 200 Connection Established");
  ASSERT_TRUE(client.Handshake(GetParam().host));
  const std::string answer =
      client.Request(std::string("GET ") + GetParam().path +
                     " HTTP/1.1\r\nHost: " + GetParam().authority + "\r\n\r\n");
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK") << answer;
  EXPECT_EQ(Body(answer), GetParam().body);
  EXPECT_EQ(Missing(), GetParam().missing);
  EXPECT_EQ(TunnelHosts(), std::vector<std::string>{GetParam().host});
}

INSTANTIATE_TEST_SUITE_P(Tunnels, TunnelRequest,
                         ::testing::Values(TunnelCase{"a page the store holds",
                                                      "app.example:443",
                                                      "app.example",
                                                      "/inner.html?q=1",
                                                      "<p>inner</p>",
                                                      {}},
                                           TunnelCase{"a host named in capitals",
                                                      "APP.Example:443",
                                                      "app.example",
                                                      "/inner.html?q=1",
                                                      "<p>inner</p>",
                                                      {}},
                                           TunnelCase{"another port",
                                                      "app.example:8443",
                                                      "app.example",
                                                      "/other.html",
                                                      "<p>other port</p>",
                                                      {}},
                                           TunnelCase{"a URL the store lacks",
                                                      "app.example:443",
                                                      "app.example",
                                                      "/gone",
                                                      "",
                                                      {"https://app.example/gone"}}),
                         test_support::NameFromDescription());

TEST_F(MemoryProxyTest, ATunnelOpensOnlyOnceItsHostIsTrusted) {
  holdTunnels_ = true;
  Start();
  TunnelClient client(port_, proxy_->certificate());
  client.Send("CONNECT app.example:443 HTTP/1.1\r\n\r\n");
  pollfd waiting{g_socket_get_fd(client.socket()), POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the proxy answered before the host was trusted";
  std::function<void()> open;
  {
    std::lock_guard lock(mutex_);
    open = std::move(heldOpen_);
  }
  ASSERT_TRUE(open);
  std::thread(open).join();
  EXPECT_EQ(client.ReadConnectAnswer(), "HTTP/1.1 200 Connection Established");
}

TEST_F(MemoryProxyTest, ATunnelInsideATunnelOrWithoutAHostIsRefused) {
  Start();
  EXPECT_EQ(StatusLine(Exchange(port_, "CONNECT :443 HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 400 Bad Request");
  TunnelClient client(port_, proxy_->certificate());
  ASSERT_EQ(client.Connect("app.example:443"), "HTTP/1.1 200 Connection Established");
  ASSERT_TRUE(client.Handshake("app.example"));
  EXPECT_EQ(StatusLine(client.Request("CONNECT other.example:443 HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(TunnelHosts(), std::vector<std::string>{"app.example"});
}

// Which processes the proxy's own check takes for the run's: a socket accepted here is checked
// while the process the case names holds its other end.
struct PeerCase {
  const char* description;
  int depth;        // 0: this process connects itself; 1: a child; 2: a grandchild
  uid_t otherUser;  // 0: the same user
  bool admitted;
};

class PeerProcess : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerProcess, IsTheRunsOnlyWhenThisProcessStartedItAsItsOwnUser) {
  if (GetParam().otherUser != 0 && geteuid() != 0) {
    GTEST_SKIP() << "only root can start a process of another user";
  }
  GSocketListener* listener = g_socket_listener_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  ASSERT_TRUE(g_socket_listener_add_address(listener, wanted, G_SOCKET_TYPE_STREAM,
                                            G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr));
  const std::uint16_t port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(wanted);
  g_object_unref(loopback);

  int done[2];
  ASSERT_EQ(pipe(done), 0);
  int ownEnd = -1;
  pid_t child = -1;
  if (GetParam().depth == 0) {
    ownEnd = ConnectTo(port);
  } else {
    child = fork();
    if (child == 0) {
      close(done[1]);
      if (GetParam().depth == 2 && fork() != 0) {
        int status = 0;
        wait(&status);
        _exit(0);
      }
      if (GetParam().otherUser != 0 &&
          (setgid(GetParam().otherUser) != 0 || setuid(GetParam().otherUser) != 0)) {
        _exit(1);
      }
      const int fd = ConnectTo(port);
      char c = 0;
      // Held until the check is over.
      if (read(done[0], &c, 1) < 0 || fd < 0) _exit(1);
      _exit(0);
    }
  }
  GSocketConnection* accepted = g_socket_listener_accept(listener, nullptr, nullptr, nullptr);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(webkit_ui::HeldByOwnDescendant(accepted), GetParam().admitted);
  close(done[1]);
  close(done[0]);
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  if (ownEnd >= 0) close(ownEnd);
  g_object_unref(accepted);
  g_socket_listener_close(listener);
  g_object_unref(listener);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerProcess,
                         ::testing::Values(PeerCase{"this process itself", 0, 0, false},
                                           PeerCase{"a child", 1, 0, true},
                                           PeerCase{"a grandchild", 2, 0, true},
                                           PeerCase{"a child as another user", 1, 65534, false}),
                         test_support::NameFromDescription());

}  // namespace
