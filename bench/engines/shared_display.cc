// One X display for every benchmark of a run, so that WebKit renderers of several programs
// share it and no program starts an Xvfb of its own: starts the server, prints the variables
// that send a client there (one NAME=VALUE a line, then an empty line) and keeps the display
// until its standard input ends or it is told to stop; then the server ends and its cookie goes.
//
//   bench_shared_display
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "browser_process/virtual_display.h"

namespace {

constexpr int kStartTimeoutMs = 10000;

// Interrupts the wait below, so that the display is stopped the orderly way.
void OnStop(int) {}

}  // namespace

int main() {
  std::string error;
  std::unique_ptr<browser_process::VirtualDisplay> display =
      browser_process::VirtualDisplay::Start(kStartTimeoutMs, &error);
  if (!display) {
    std::fprintf(stderr, "bench_shared_display: %s\n", error.c_str());
    return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
  for (const std::string& variable : display->ClientEnvironment()) {
    std::printf("%s\n", variable.c_str());
  }
  std::printf("\n");
  std::fflush(stdout);
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
