// What the extension cannot do with what it was given, for whoever reads the web process's
// standard error (the host's transcript shows it).
#pragma once

#include <cstdio>
#include <string>

namespace webkit_extension {

inline void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "tessaly-webkit-extension: %s\n", problem.c_str());
}

}  // namespace webkit_extension
