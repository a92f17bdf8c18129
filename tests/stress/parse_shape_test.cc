// Documents of one size and different shapes, parsed side by side: flat paragraphs, tags never
// closed, and nesting as deep as the document allows. Whatever the shape, parsing takes memory
// linear in the document's size and near the flat document's. Each shape is parsed in a process
// of its own, so that its peak memory is its own. Their times are compared in a benchmark
// (bench/parse), since a machine's load would decide a timed test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "document_shapes.h"
#include "measurements.h"
#include "standin/headless/dom.h"
#include "stress_scale.h"

namespace {

using stress::Measure;

std::int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  }
  return -1;
}

// Parses in a child process: the highest resident size a parse reached above where it started
// (-1 when the process failed).
std::int64_t PeakKiB(const std::string& html) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = StatusKiB("VmRSS:");
    headless::dom::Document::Parse(html).reset();
    const std::int64_t peak = StatusKiB("VmHWM:") - before;
    const bool written = write(pipeFds[1], &peak, sizeof peak) == sizeof peak;
    _exit(written ? 0 : 1);
  }
  close(pipeFds[1]);
  std::int64_t peak = -1;
  const bool read = ::read(pipeFds[0], &peak, sizeof peak) == sizeof peak;
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return read ? peak : -1;
}

// Memory grows with the document's size, never faster: each shape at twice the size takes at
// most three times as much (a quadratic cost would take four), and no shape more than 32 times
// the flat document's.
TEST(ParseShape, EveryShapeParsesInMemoryLinearInItsSize) {
  const std::size_t bytes = static_cast<std::size_t>(stress::Sized(128 << 10, 1 << 20));
  std::vector<std::int64_t> peaks;
  for (const test_support::DocumentShape& shape : test_support::kDocumentShapes) {
    const std::int64_t half =
        PeakKiB(test_support::FillDocument(bytes / 2, shape.open, shape.close));
    const std::int64_t whole = PeakKiB(test_support::FillDocument(bytes, shape.open, shape.close));
    ASSERT_GE(half, 0) << shape.name << ": the parsing process failed";
    ASSERT_GE(whole, 0) << shape.name << ": the parsing process failed";
    Measure(std::string(shape.name) + "_peak_kib", whole);
    peaks.push_back(whole);
    if (stress::kSanitized) continue;
    EXPECT_LE(whole, 3 * std::max<std::int64_t>(half, 1024)) << shape.name;
  }
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    if (stress::kSanitized) continue;
    EXPECT_LE(peaks[i], 32 * std::max<std::int64_t>(peaks.front(), 1))
        << test_support::kDocumentShapes[i].name;
  }
}

}  // namespace
