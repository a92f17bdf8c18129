// The renderer on POSIX: the channel is the socket named by --ipc-fd, and the loop waits in
// poll; on Windows it is in ipc_renderer_windows.cc.
#include "standin/headless/ipc_renderer.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "engine/cef_command_line.h"
#include "platform/win32.h"
#include "standin/headless/browser_watch.h"
#include "standin/headless/ipc_loop.h"

namespace headless {

namespace {

// The descriptor named by --ipc-fd, if it is an open socket.
std::optional<int> ChannelFd() {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(CefString(GetCommandLineW()));
  return wire::ChannelFdFromSwitchValue(
      commandLine->GetSwitchValue(wire::kChannelSwitch).ToString());
}

// Every document's report serialises it several times over in buffers of its size; left to
// itself the heap maps each one fresh and hands it back, and faulting those pages in costs more
// than the copies. Buffers under 4 MiB come from the heap instead, and up to 16 MiB of freed heap
// stays for the next document; hiding the window still gives it all back (the working-set trim).
// Only the GNU C library's heap takes these settings.
void KeepFreedHeapForTheNextDocument() {
  constexpr int kOwnMappingFrom = 4 << 20;
  constexpr int kKeptFreedHeap = 16 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptFreedHeap);
}

}  // namespace

bool WaitForChannelOrTasks(wire::Channel& channel, TaskQueue& tasks,
                           std::optional<std::chrono::milliseconds> timeout) {
  pollfd fds[2] = {{channel.fd(), POLLIN, 0}, {tasks.wakeFd(), POLLIN, 0}};
  int result = poll(fds, 2, timeout ? static_cast<int>(timeout->count()) : -1);
  if (result < 0 && errno != EINTR) {
    ReportRendererProblem("the renderer loop cannot wait for its channel: " +
                          std::to_string(errno));
    return false;
  }
  if (result > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) channel.ReadAvailable();
  return true;
}

int RunIpcRenderer(CefRefPtr<CefApp> application) {
  std::optional<int> fd = ChannelFd();
  if (!fd) {
    ReportRendererProblem("a renderer needs the browser process's channel (--" +
                          std::string(wire::kChannelSwitch) + "=N, an open socket descriptor)");
    return 1;
  }
  fcntl(*fd, F_SETFD, fcntl(*fd, F_GETFD) | FD_CLOEXEC);
  KeepFreedHeapForTheNextDocument();
  wire::Channel channel(*fd, wire::kRendererInputWhileSendingBytes);
  // Once the browser process has gone, the loop ends at its next turn; a page whose script never
  // returns gives it none, and then the renderer is ended from outside. No lock may be waited
  // for there: the renderer's thread may hold any of them.
  BrowserWatch browserWatch(*fd, kBrowserGoneGrace, [] {
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, kBrowserGoneWhileBusy, sizeof kBrowserGoneWhileBusy - 1);
    _exit(1);
  });
  ServeChannel(std::move(application), channel);
  return 0;
}

}  // namespace headless
