// The renderer on Windows: the channel is the handle made of the descriptor that --ipc-fd names,
// and the loop waits on the channel's input event, the task queue's wake event and the next
// timer at once. The heap is the C runtime's, which takes no settings as the GNU one does on
// POSIX.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/cef_command_line.h"
#include "standin/headless/browser_watch.h"
#include "standin/headless/ipc_loop.h"
#include "standin/headless/ipc_renderer.h"

namespace headless {

bool WaitForChannelOrTasks(wire::Channel& channel, TaskQueue& tasks,
                           std::optional<std::chrono::milliseconds> timeout) {
  const HANDLE events[2] = {static_cast<HANDLE>(channel.InputEvent()),
                            static_cast<HANDLE>(tasks.wakeEvent())};
  const DWORD result =
      WaitForMultipleObjects(2, events, FALSE,
                             timeout ? static_cast<DWORD>(timeout->count()) : INFINITE);
  if (result == WAIT_FAILED) {
    ReportRendererProblem("the renderer loop cannot wait for its channel: error " +
                          std::to_string(GetLastError()));
    return false;
  }
  if (result == WAIT_OBJECT_0) channel.ReadAvailable();
  return true;
}

int RunIpcRenderer(CefRefPtr<CefApp> application) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(CefString(GetCommandLineW()));
  std::string problem;
  std::optional<void*> handle = wire::ChannelHandleFromSwitchValue(
      commandLine->GetSwitchValue(wire::kChannelSwitch).ToString(), &problem);
  if (!handle) {
    ReportRendererProblem("a renderer needs the browser process's channel (--" +
                          std::string(wire::kChannelSwitch) +
                          "=N, an open socket descriptor): " + problem);
    return 1;
  }
  wire::Channel channel(*handle, wire::kRendererInputWhileSendingBytes);
  // As on POSIX: no lock may be waited for once the page keeps the renderer's thread, so the
  // process is ended without running anything of its libraries' clean-up.
  BrowserWatch browserWatch(channel.PeerGoneEvent(), kBrowserGoneGrace, [] {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kBrowserGoneWhileBusy,
              sizeof kBrowserGoneWhileBusy - 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 1);
  });
  ServeChannel(std::move(application), channel);
  return 0;
}

}  // namespace headless
