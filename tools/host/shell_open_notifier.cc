// tessaly-shell-open URL: the opener tessaly-host gives its renderer. It hands the URL to the
// host (see shell_open_listener.h) instead of opening it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell_open_socket.h"

// Sends one datagram and exits without waiting for a reply: 2 for wrong usage, 1 when the host
// cannot be reached, 0 once the datagram is sent.
int main(int argc, char** argv) {
  using host_tool::kMaxShellOpenUrlBytes;
  using host_tool::kShellOpenSocketVariable;
  if (argc != 2) {
    std::fputs("usage: tessaly-shell-open URL (tessaly-host's stand-in for the opener)\n", stderr);
    return 2;
  }
  const char* path = std::getenv(kShellOpenSocketVariable);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, since the copy below includes the terminating NUL.
  if (!path || !*path || std::strlen(path) >= sizeof address.sun_path) {
    std::fprintf(stderr, "tessaly-shell-open: %s does not name tessaly-host's socket\n",
                 kShellOpenSocketVariable);
    return 1;
  }
  std::memcpy(address.sun_path, path, std::strlen(path) + 1);
  const std::string url = argv[1];
  const bool cut = url.size() > kMaxShellOpenUrlBytes;
  // A URL of 65,537 bytes goes out as '1' and its first 65,536 bytes; one of exactly 65,536 goes
  // out whole after '0'.
  const std::string datagram = (cut ? "1" : "0") + url.substr(0, kMaxShellOpenUrlBytes);
  // Blocking, unlike the host's end, so a full queue makes sendto wait instead of losing the URL.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || sendto(fd, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    std::fprintf(stderr, "tessaly-shell-open: cannot reach tessaly-host: %s\n",
                 std::strerror(errno));
    return 1;
  }
  close(fd);
  return 0;
}
