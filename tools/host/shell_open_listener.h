// Under tessaly-host the renderer's opener (what "mailto:" links and other URLs the system
// hands to the shell go to) is tessaly-shell-open, beside tessaly-host, rather than the
// desktop's: it passes each URL to the host over a datagram socket in a private folder, and
// the host reports it as a "shell-open" event. So a test run starts no mail program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser_process/driver_event.h"
#include "platform/posix/private_folder.h"

namespace host_tool {

class ShellOpenListener {
 public:
  // Makes the folder and the socket; empty, with `error` set, when it cannot.
  static std::unique_ptr<ShellOpenListener> Start(std::string* error);
  ~ShellOpenListener();
  ShellOpenListener(const ShellOpenListener&) = delete;
  ShellOpenListener& operator=(const ShellOpenListener&) = delete;

  int fd() const { return fd_; }
  // NAME=VALUE for the renderer: the opener is `notifier`, which reaches this socket.
  std::vector<std::string> RendererEnvironment(const std::string& notifier) const;
  // Reports every URL that has arrived to `sink`, without waiting.
  void Drain(const browser_process::EventSink& sink);

 private:
  ShellOpenListener(std::unique_ptr<platform::PrivateFolder> folder, int fd)
      : folder_(std::move(folder)), fd_(fd) {}

  // Removed with this object, or by a later run when the host was killed.
  std::unique_ptr<platform::PrivateFolder> folder_;
  int fd_;
};

}  // namespace host_tool
