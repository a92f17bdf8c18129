// Runs a program to its end and collects what it wrote to stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
  int status;  // the exit status as the parent sees it (0 to 255), or -1 after a signal
  std::string stderrText;
};

// Empty when the program could not be started or did not end within `timeoutMs` (it is then
// killed).
std::optional<ProcessResult> RunProcess(const std::string& program,
                                        const std::vector<std::string>& args, int timeoutMs);
