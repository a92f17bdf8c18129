/*
 * Tells whether the far end of an IPv4 TCP connection belongs to a process started below this one.
 * HeldByOwnDescendant takes both ends of the connection, and FindSocket looks up the user and
 * inode of the peer's socket, through netlink or else from /proc/net/tcp. Descendants then lists
 * the processes below this one, and HoldsSocket searches their open files for that inode. A step
 * that finds nothing makes the answer no. Nothing is kept between calls, and the work is done on
 * the calling thread, which waits for it.
 */
#include "standin/webkit/ui/peer_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace webkit_ui {
namespace {

// The whole of a /proc file, read with read(2): a file stream throws when the process it
// describes ends during the read, and children end at any time.
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened reads as empty, which callers take as no rows or no children.
  if (fd < 0) return text;
  char buffer[8192];
  ssize_t got = 0;
  // Read until the end and not by size, since /proc files report a size of 0. A failed read ends
  // the loop with what came before it.
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

struct Endpoint {
  std::uint32_t address;  // as the kernel's table prints it: the bytes in network order
  // In host order, unlike the address; the netlink request turns it round with htons.
  std::uint16_t port;
};

std::optional<Endpoint> EndpointOf(GSocketAddress* socketAddress) {
  if (!socketAddress || !G_IS_INET_SOCKET_ADDRESS(socketAddress)) return std::nullopt;
  GInetSocketAddress* inet = G_INET_SOCKET_ADDRESS(socketAddress);
  GInetAddress* address = g_inet_socket_address_get_address(inet);
  // IPv6 ends are turned down here, as the lookups below handle IPv4 alone.
  if (g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV4) return std::nullopt;
  Endpoint endpoint{};
  std::memcpy(&endpoint.address, g_inet_address_to_bytes(address), sizeof endpoint.address);
  endpoint.port = g_inet_socket_address_get_port(inet);
  return endpoint;
}

bool ParseEndpoint(const std::string& text, Endpoint* endpoint) {
  unsigned address = 0;
  unsigned port = 0;
  // Both parts are hexadecimal: "0100007F:1F90" gives the address 0x0100007F and port 8080.
  if (std::sscanf(text.c_str(), "%8X:%4X", &address, &port) != 2) return false;
  endpoint->address = address;
  endpoint->port = static_cast<std::uint16_t>(port);
  return true;
}

// An inode of 0 means that no open file stands for the socket; HeldByOwnDescendant turns such an
// owner down.
struct SocketOwner {
  uid_t uid;
  unsigned long inode;
};

// The kernel's socket diagnostics, asked for the one socket that is `local` talking to
// `remote`: microseconds, where reading /proc/net/tcp walks every socket of the machine and
// takes milliseconds. Empty when the kernel does not answer.
std::optional<SocketOwner> AskSocketDiagnostics(const Endpoint& local, const Endpoint& remote,
                                                bool* answered) {
  *answered = false;
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without the dump flag the kernel looks up the one socket named below and sends a single reply,
  // so one recv is enough.
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  // Every state's bit is set, so the socket's state does not rule it out.
  message.request.idiag_states = ~0u;
  // Source and destination are seen from the socket asked for. Ports go in network order; the
  // addresses already are.
  message.request.id.idiag_sport = htons(local.port);
  message.request.id.idiag_dport = htons(remote.port);
  message.request.id.idiag_src[0] = local.address;
  message.request.id.idiag_dst[0] = remote.address;
  // No cookie is known for this socket, so it is matched by addresses and ports alone.
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  // The port id stays 0, which addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  // Left empty with `answered` true, it says there is no such socket; left empty with `answered`
  // false, it sends FindSocket on to the table.
  std::optional<SocketOwner> owner;
  alignas(nlmsghdr) char reply[8192];
  if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
    const ssize_t got = recv(fd, reply, sizeof reply, 0);
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    // Checks that the length the header claims fits in the bytes received, before anything behind
    // the header is read.
    if (got > 0 && NLMSG_OK(header, static_cast<std::size_t>(got))) {
      if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        owner = SocketOwner{found->idiag_uid, found->idiag_inode};
        *answered = true;
      } else if (header->nlmsg_type == NLMSG_ERROR &&
                 header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        // No such socket is an answer; a kernel without TCP diagnostics is not.
        const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
        *answered = error == ENOENT;
      }
    }
  }
  close(fd);
  return owner;
}

// The row of /proc/net/tcp whose socket is `local` talking to `remote`.
std::optional<SocketOwner> ReadSocketTable(const Endpoint& local, const Endpoint& remote) {
  std::istringstream table(ReadProcFile("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    // The two queues are joined by a colon into one word, as are the timer and its time, so the
    // user is the eighth word and the inode the tenth.
    std::string slot, localText, remoteText, state, queues, timer, retransmits;
    SocketOwner owner{};
    if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >>
          owner.uid)) {
      continue;
    }
    std::string timeout;
    // A row cut short leaves the inode at 0, which the caller refuses.
    fields >> timeout >> owner.inode;
    Endpoint rowLocal{};
    Endpoint rowRemote{};
    if (!ParseEndpoint(localText, &rowLocal) || !ParseEndpoint(remoteText, &rowRemote)) continue;
    // All four values must match. When both ends are on this machine the connection has two rows,
    // with the ends swapped, and only one is the socket asked for.
    if (rowLocal.address == local.address && rowLocal.port == local.port &&
        rowRemote.address == remote.address && rowRemote.port == remote.port) {
      return owner;
    }
  }
  return std::nullopt;
}

std::optional<SocketOwner> FindSocket(const Endpoint& local, const Endpoint& remote) {
  bool answered = false;
  std::optional<SocketOwner> owner = AskSocketDiagnostics(local, remote, &answered);
  // An answer of "no such socket" is final; the slow table is read only when the diagnostics gave
  // no answer.
  return answered ? owner : ReadSocketTable(local, remote);
}

// Every process below this one, through the children each of its threads started.
std::vector<pid_t> Descendants() {
  std::vector<pid_t> found;
  // Holds this process from the start, so it is never listed as its own descendant. A pid met
  // twice is skipped, so the walk ends even if the tree changes under it.
  std::set<pid_t> seen{getpid()};
  std::vector<pid_t> parents{getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    DIR* directory = opendir(tasks.c_str());
    // The process may have ended since it was listed; the walk goes on with the others.
    if (!directory) continue;
    while (const dirent* task = readdir(directory)) {
      if (task->d_name[0] == '.') continue;
      std::istringstream children(ReadProcFile(tasks + "/" + task->d_name + "/children"));
      pid_t child = 0;
      while (children >> child) {
        if (!seen.insert(child).second) continue;
        found.push_back(child);
        parents.push_back(child);
      }
    }
    closedir(directory);
  }
  return found;
}

bool HoldsSocket(pid_t pid, unsigned long inode) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  // An open socket shows in /proc as a link whose text is, for inode 12345, "socket:[12345]".
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* directory = opendir(fds.c_str());
  if (!directory) return false;
  bool held = false;
  // The wanted text is at most 29 characters: 8, up to 20 digits and a bracket. A longer link is
  // cut at 63 and cannot match.
  char target[64];
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    // readlinkat adds no terminating zero, so the comparison goes by the length it returns.
    const ssize_t length = readlinkat(dirfd(directory), entry->d_name, target, sizeof target - 1);
    if (length <= 0) continue;
    if (wanted.compare(0, std::string::npos, target, static_cast<std::size_t>(length)) == 0) {
      held = true;
      break;
    }
  }
  closedir(directory);
  return held;
}

}  // namespace

bool HeldByOwnDescendant(GSocketConnection* connection) {
  GSocketAddress* ownAddress = g_socket_connection_get_local_address(connection, nullptr);
  GSocketAddress* peerAddress = g_socket_connection_get_remote_address(connection, nullptr);
  const std::optional<Endpoint> own = EndpointOf(ownAddress);
  const std::optional<Endpoint> peer = EndpointOf(peerAddress);
  // The endpoints are copies, so the address objects can go before the lookup.
  if (ownAddress) g_object_unref(ownAddress);
  if (peerAddress) g_object_unref(peerAddress);
  if (!own || !peer) return false;
  // The peer's socket is the row whose local end is the peer and whose far end is this one.
  const std::optional<SocketOwner> owner = FindSocket(*peer, *own);
  // The user is compared first, which spares the walk through /proc for a socket of another user.
  if (!owner || owner->uid != geteuid() || owner->inode == 0) return false;
  // One holder among the descendants is enough. A connection this process made to itself is not
  // accepted on that ground, since the list leaves it out.
  for (const pid_t pid : Descendants()) {
    if (HoldsSocket(pid, owner->inode)) return true;
  }
  return false;
}

}  // namespace webkit_ui
