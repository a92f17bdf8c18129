// The project's scripts answer --help with their usage and start no work: no build, no
// package installation, no test run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "temporary_directory.h"

namespace {

struct ScriptRun {
  // Stays -1 when there is no exit code to report: the pipe could not be opened, or the shell was
  // ended by a signal.
  int status = -1;
  std::string output;  // standard output and standard error
};

ScriptRun RunScript(const std::string& command) {
  ScriptRun run;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  // Reads to the end of the output before pclose, so that a script with much to say is not stuck
  // on a full pipe.
  while (const std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe)) {
    run.output.append(chunk, count);
  }
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code, which has to be extracted from it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ScriptHelp, EveryScriptPrintsItsUsageAndDoesNothingElse) {
  test_support::TemporaryDirectory tools;
  const std::filesystem::path marker = tools.path() / "work-started";
  // Whatever a script runs to do its work notes that it ran.
  for (const char* tool :
       {"cmake", "ctest", "apt-get", "sudo", "dpkg-query", "clang", "wine", "nproc"}) {
    // Each stub appends its own path to the marker file, so the file's mere existence shows that
    // some tool ran.
    const std::filesystem::path stub =
        tools.Write(tool, "#!/bin/sh\necho \"$0\" >> '" + marker.string() + "'\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  }
  // The stubs come first and hide the real tools, while the system folders still supply the
  // ordinary commands a script needs.
  const std::string path = tools.path().string() + ":/usr/bin:/bin";
  for (const char* script : {"scripts/build", "scripts/demo", "scripts/fuzz", "scripts/fuzz-short",
                             "scripts/install-deps", "scripts/stress", "scripts/test",
                             "scripts/build-windows", "scripts/test-windows", "bench/run"}) {
    SCOPED_TRACE(script);
    for (const char* option : {"--help", "-h"}) {
      const ScriptRun run =
          RunScript("PATH='" + path + "' bash '" + std::string(TESSALY_SOURCE_DIR) + "/" + script +
                    "' " + option);
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_GT(run.output.size(), 40u) << "the usage: " << run.output;
      // A script's first line or its shell options in the output would mean that more than the
      // usage text was printed.
      EXPECT_EQ(run.output.find("#!"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("set -euo"), std::string::npos) << "only the comment";
    }
  }
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a script started work";
}

}  // namespace
