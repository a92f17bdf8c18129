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

#include "measurements.h"
#include "standin/headless/dom.h"
#include "stress_scale.h"

namespace {

using stress::Measure;

struct Shape {
  const char* name;
  std::string (*make)(std::size_t bytes);
};

// A document of about `bytes` bytes: `open` repeated, then `close` as often. Without `close`
// it ends as a page cut off does, with every element still open.
std::string Fill(std::size_t bytes, const std::string& open, const std::string& close = "") {
  std::string html = "<!DOCTYPE html><html><head><title>shape</title></head><body>";
  const std::size_t count = bytes / (open.size() + close.size());
  html.reserve(bytes + 200);
  for (std::size_t i = 0; i < count; ++i) html += open;
  for (std::size_t i = 0; i < count; ++i) html += close;
  return close.empty() ? html : html + "</body></html>";
}

const Shape kShapes[] = {
    {"flat",
     [](std::size_t bytes) {
       return Fill(bytes, "<p>A paragraph of ordinary text, with a <b>bold</b> word in it.</p>\n");
     }},
    {"unclosed", [](std::size_t bytes) { return Fill(bytes, "<div>"); }},
    {"nested", [](std::size_t bytes) { return Fill(bytes, "<div>", "</div>"); }},
    {"unclosed_lists", [](std::size_t bytes) { return Fill(bytes, "<ul><li>"); }},
};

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
  for (const Shape& shape : kShapes) {
    const std::int64_t half = PeakKiB(shape.make(bytes / 2));
    const std::int64_t whole = PeakKiB(shape.make(bytes));
    ASSERT_GE(half, 0) << shape.name << ": the parsing process failed";
    ASSERT_GE(whole, 0) << shape.name << ": the parsing process failed";
    Measure(std::string(shape.name) + "_peak_kib", whole);
    peaks.push_back(whole);
    if (stress::kSanitized) continue;
    EXPECT_LE(whole, 3 * std::max<std::int64_t>(half, 1024)) << shape.name;
  }
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    if (stress::kSanitized) continue;
    EXPECT_LE(peaks[i], 32 * std::max<std::int64_t>(peaks.front(), 1)) << kShapes[i].name;
  }
}

}  // namespace
