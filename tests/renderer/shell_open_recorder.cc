#include "shell_open_recorder.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

// On Windows the shell's opener is set up in shell_open_recorder_windows.cc.
#ifndef _WIN32
ShellOpenRecorder::ShellOpenRecorder() : record_(directory_.path() / "opened") {
  const std::filesystem::path script =
      directory_.Write("opener", "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" +
                                     record_.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("TESSALY_SHELL_OPEN", script.c_str(), 1);
}

ShellOpenRecorder::~ShellOpenRecorder() { unsetenv("TESSALY_SHELL_OPEN"); }
#endif

std::vector<std::string> ShellOpenRecorder::Opened(std::size_t expected) {
  std::vector<std::string> lines;
  // Waits about five seconds at most (500 times 10 ms), then returns what there is, so a missing
  // call shows in the caller's comparison.
  for (int attempt = 0; attempt < 500; ++attempt) {
    lines.clear();
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}
