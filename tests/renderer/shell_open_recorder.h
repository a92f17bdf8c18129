// Points the shell's opener (TESSALY_SHELL_OPEN; on Windows the program registered for mail
// links) at one that writes down what it was asked to open, one line per start: the argument
// count (on Windows always 1: the shell hands its program one command line), a colon, the first
// argument.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "temporary_directory.h"

class ShellOpenRecorder {
 public:
  ShellOpenRecorder();
  ~ShellOpenRecorder();
  ShellOpenRecorder(const ShellOpenRecorder&) = delete;
  ShellOpenRecorder& operator=(const ShellOpenRecorder&) = delete;

  // The lines written so far, once at least `expected` are there (the opener runs on its own;
  // gives up after a few seconds).
  std::vector<std::string> Opened(std::size_t expected);

 private:
  test_support::TemporaryDirectory directory_;
  std::filesystem::path record_;
};
