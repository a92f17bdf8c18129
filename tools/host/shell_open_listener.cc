/*
 * Turns the URLs that an opener process sends over a Unix datagram socket into kShellOpen events.
 * Start binds the socket inside a private folder and gives both to the listener, which holds them
 * until it is destroyed. RendererEnvironment rebuilds the path that was bound, so the sender must
 * get its value from the same listener. Drain empties the non-blocking socket into a sink.
 */
#include "shell_open_listener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "shell_open_socket.h"

namespace host_tool {
namespace {

constexpr const char* kSocketName = "shell-open";

std::string Described(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<ShellOpenListener> ShellOpenListener::Start(std::string* error) {
  // A folder of the host's own (0700), so only this user's processes can reach the socket.
  std::string folderError;
  std::unique_ptr<platform::PrivateFolder> folder =
      platform::PrivateFolder::Create("tessaly-shell-open", &folderError);
  if (!folder) {
    *error = "cannot make a folder for the shell-open socket: " + folderError;
    return nullptr;
  }
  const std::string path = folder->path() + "/" + kSocketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = "the temporary folder's path is too long for a socket: " + path;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = Described("cannot make the shell-open socket");
    // The message above has already read errno, which close may change.
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::unique_ptr<ShellOpenListener>(new ShellOpenListener(std::move(folder), fd));
}

ShellOpenListener::~ShellOpenListener() { close(fd_); }

std::vector<std::string> ShellOpenListener::RendererEnvironment(const std::string& notifier) const {
  return {"TESSALY_SHELL_OPEN=" + notifier,
          std::string(kShellOpenSocketVariable) + "=" + folder_->path() + "/" + kSocketName};
}

void ShellOpenListener::Drain(const browser_process::EventSink& sink) {
  // One byte more than the longest URL, for the leading flag; recv discards whatever part of a
  // datagram does not fit the buffer.
  std::string datagram(kMaxShellOpenUrlBytes + 1, '\0');
  while (true) {
    const ssize_t size = recv(fd_, datagram.data(), datagram.size(), 0);
    // EAGAIN: nothing more has arrived.
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return;
    browser_process::Event event(browser_process::EventKind::kShellOpen);
    // At least one byte has arrived here, so the flag exists; a datagram of the flag alone gives
    // an empty URL.
    event.url = datagram.substr(1, static_cast<std::size_t>(size) - 1);
    event.truncated = datagram[0] == '1';
    sink(event);
  }
}

}  // namespace host_tool
