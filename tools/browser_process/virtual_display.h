// An X display of the host's own, for a renderer that needs one where there is none: an Xvfb
// server on a display number it picks itself, that only holders of a fresh cookie may use.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/private_folder.h"

namespace browser_process {

class VirtualDisplay {
 public:
  // Starts `Xvfb` (found on PATH) and waits up to `timeoutMs` until it takes clients. Empty,
  // with `error` set, when it could not be started or did not come up in time.
  static std::unique_ptr<VirtualDisplay> Start(int timeoutMs, std::string* error);
  // Ends the server and removes its cookie.
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The variables that send a client to this display: DISPLAY, XAUTHORITY, GDK_BACKEND.
  std::vector<std::string> ClientEnvironment() const;
  pid_t pid() const { return pid_; }

 private:
  VirtualDisplay() = default;
  void Stop();

  pid_t pid_ = -1;
  // The cookie and the server's log. A host killed before it could remove it leaves it to the
  // next one (see platform::PrivateFolder).
  std::unique_ptr<platform::PrivateFolder> folder_;
  std::string display_;  // ":N"
};

}  // namespace browser_process
