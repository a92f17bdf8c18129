// Documents of one size and different shapes, parsed side by side: flat paragraphs, tags never
// closed, and nesting as deep as the document allows. Whatever the shape, parsing takes about
// the flat document's time and memory. Each shape is parsed in a process of its own, so that
// its peak memory is its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

struct Cost {
  std::int64_t medianMicroseconds;
  std::int64_t peakKiB;  // above the resident size before the parse
};

// Parses in a child process: the median of a few parses' times, and the highest resident size
// one of them reached above where it started.
Cost Measured(const std::string& html) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, -1};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::vector<std::int64_t> times;
    std::int64_t peak = 0;
    for (int run = 0; run < 5; ++run) {
      std::ofstream("/proc/self/clear_refs") << "5";
      const std::int64_t before = StatusKiB("VmRSS:");
      const auto start = std::chrono::steady_clock::now();
      headless::dom::Document::Parse(html).reset();
      times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count());
      peak = std::max(peak, StatusKiB("VmHWM:") - before);
    }
    std::sort(times.begin(), times.end());
    const Cost cost{times[times.size() / 2], peak};
    const bool written = write(pipeFds[1], &cost, sizeof cost) == sizeof cost;
    _exit(written ? 0 : 1);
  }
  close(pipeFds[1]);
  Cost cost{-1, -1};
  const bool read = ::read(pipeFds[0], &cost, sizeof cost) == sizeof cost;
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return read ? cost : Cost{-1, -1};
}

// Time and memory grow with the document's size, never faster: each shape at twice the size
// takes at most three times as long and as much memory (a quadratic cost would take four), and
// no shape takes more than 32 times the flat document's memory. How the shapes' times compare
// with the flat document's is measured too.
TEST(ParseShape, EveryShapeParsesInTimeAndMemoryLinearInItsSize) {
  const std::size_t bytes = static_cast<std::size_t>(stress::Sized(128 << 10, 1 << 20));
  std::vector<Cost> costs;
  for (const Shape& shape : kShapes) {
    const Cost half = Measured(shape.make(bytes / 2));
    const Cost cost = Measured(shape.make(bytes));
    ASSERT_GE(half.medianMicroseconds, 0) << shape.name << ": the parsing process failed";
    ASSERT_GE(cost.medianMicroseconds, 0) << shape.name << ": the parsing process failed";
    Measure(std::string(shape.name) + "_parse_us", cost.medianMicroseconds);
    Measure(std::string(shape.name) + "_peak_kib", cost.peakKiB);
    Measure(std::string(shape.name) + "_half_size_parse_us", half.medianMicroseconds);
    costs.push_back(cost);
    if (stress::kSanitized) continue;
    EXPECT_LE(cost.medianMicroseconds, 3 * std::max<std::int64_t>(half.medianMicroseconds, 1))
        << shape.name;
    EXPECT_LE(cost.peakKiB, 3 * std::max<std::int64_t>(half.peakKiB, 1024)) << shape.name;
  }
  const Cost& flat = costs.front();
  for (std::size_t i = 1; i < costs.size(); ++i) {
    Measure(std::string(kShapes[i].name) + "_time_per_flat_percent",
            100 * costs[i].medianMicroseconds / std::max<std::int64_t>(flat.medianMicroseconds, 1));
    if (stress::kSanitized) continue;
    EXPECT_LE(costs[i].peakKiB, 32 * std::max<std::int64_t>(flat.peakKiB, 1)) << kShapes[i].name;
  }
}

}  // namespace
