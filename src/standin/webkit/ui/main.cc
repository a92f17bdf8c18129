// tessaly-webkit: the WebKit UI process, which tessaly-host starts as its renderer. It takes
// the renderer's command line (`--type=renderer --ipc-fd=N`) and speaks the renderer's side of
// the channel on that descriptor; the pages it shows run the system's renderer code in the
// extension library beside this executable.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/webkit/ui/webkit_ui.h"

namespace {

void Report(const std::string& problem) {
  std::fprintf(stderr, "tessaly-webkit: %s\n", problem.c_str());
}

// The descriptor named by --ipc-fd, if it is an open socket.
std::optional<int> ChannelFd(int argc, char** argv) {
  const std::string prefix = std::string("--") + wire::kChannelSwitch + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (!argument.starts_with(prefix)) continue;
    return wire::ChannelFdFromSwitchValue(argument.substr(prefix.size()));
  }
  return std::nullopt;
}

// The extension library is built beside the executable.
std::string OwnDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

// The signals that end the process when a person or the host asks it to. Each stops the UI, so
// that what it keeps on disk goes with it, and is raised again once it has gone.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct EndingSignal {
  webkit_ui::WebKitUi* ui;
  int signal;
  int* received;
};

gboolean OnEndingSignal(gpointer data) {
  auto* ending = static_cast<EndingSignal*>(data);
  *ending->received = ending->signal;
  ending->ui->Stop();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<int> fd = ChannelFd(argc, argv);
  if (!fd) {
    Report("the renderer needs the browser process's channel (--" +
           std::string(wire::kChannelSwitch) + "=N, an open socket descriptor)");
    return 1;
  }
  // The engine's own processes must not hold the host's channel open: it closes when this
  // process ends, and only then.
  fcntl(*fd, F_SETFD, fcntl(*fd, F_GETFD) | FD_CLOEXEC);
  // Drawing without compositing costs a web process about a sixth less memory and starts it
  // faster; nothing here is shown on a screen.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    Report(std::string("cannot open the display ") +
           (display && *display ? std::string("\"") + display + "\""
                                : std::string("(DISPLAY is not set)")) +
           "; tessaly-host --engine webkit starts Xvfb when DISPLAY is not set");
    close(*fd);
    return 1;
  }
  std::string error;
  std::unique_ptr<webkit_ui::WebKitUi> ui = webkit_ui::WebKitUi::Start(*fd, OwnDirectory(), &error);
  if (!ui) {
    Report(error);
    return 1;
  }
  int received = 0;
  std::vector<EndingSignal> endings;
  for (const int signal : kEndingSignals) endings.push_back({ui.get(), signal, &received});
  for (EndingSignal& ending : endings) g_unix_signal_add(ending.signal, &OnEndingSignal, &ending);
  ui->Run();
  ui.reset();
  if (received != 0) {
    std::signal(received, SIG_DFL);
    raise(received);
  }
  return 0;
}
