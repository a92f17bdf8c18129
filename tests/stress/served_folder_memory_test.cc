// What the folders a scenario serves cost tessaly-host before anything runs: each folder is
// read once however many lines load pages from it, and a file too large to serve is refused
// by its size, before it is read. Measured by the counting heap, whose limit makes the heap
// run out as it does when memory does: past it, what the host reads would not fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "counting_heap.h"
#include "scenario_reader.h"
#include "stress_scale.h"
#include "temporary_directory.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

std::string LoadLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "{\"do\":\"load\",\"file\":\"page.html\"}\n";
  return lines;
}

TEST(ServedFolderMemory, AFolderIsHeldOnceHoweverManyLinesServeIt) {
  const std::size_t folderMiB = stress::Sized(4, 40);
  const int lines = 20;
  test_support::TemporaryDirectory directory;
  directory.Write("page.html", "<p>page</p>");
  for (std::size_t i = 0; i < folderMiB; ++i) {
    directory.Write("part" + std::to_string(i), std::string(kMiB, static_cast<char>('a' + i)));
  }
  // Room for the folder a few times over, far less than once per line.
  stress::LimitHeap(stress::HeapInUse() + 4 * folderMiB * kMiB);
  host_tool::Scenario scenario;
  EXPECT_NO_THROW(scenario =
                      host_tool::ReadScenario(LoadLines(lines), "s.scenario", directory.path()));
  stress::LimitHeap(0);
  EXPECT_TRUE(scenario.errors.empty()) << scenario.errors.front();
  ASSERT_EQ(scenario.steps.size(), static_cast<std::size_t>(lines));
  const host_tool::ServedFolders::Files& files = scenario.steps[0].command.served;
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), folderMiB + 1);
  for (const host_tool::ScenarioStep& step : scenario.steps) {
    EXPECT_EQ(step.command.served, files) << "line " << step.place.line;
  }
}

TEST(ServedFolderMemory, AFileLargerThanTheLimitIsRefusedBeforeItIsRead) {
  test_support::TemporaryDirectory directory;
  directory.Write("page.html", "<p>page</p>");
  // Sparse, so it costs no disk; read, it would not fit in the heap's limit.
  const std::filesystem::path huge = directory.Write("huge.bin", "");
  ASSERT_EQ(truncate(huge.c_str(), off_t{2} << 30), 0);
  stress::LimitHeap(stress::HeapInUse() + 16 * kMiB);
  host_tool::Scenario scenario;
  EXPECT_NO_THROW(scenario = host_tool::ReadScenario(LoadLines(1), "s.scenario", directory.path()));
  stress::LimitHeap(0);
  ASSERT_EQ(scenario.errors.size(), 1u);
  EXPECT_EQ(scenario.errors[0], "s.scenario:1: cannot serve " + directory.path().string() +
                                    ": it holds more than 1000 files or 64 MiB; name the folder "
                                    "the page needs with --serve DIR");
}

}  // namespace
