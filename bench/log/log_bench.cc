// Records per second into a size-rotated log file flushed at every record: the rolling file
// appender next to the rotating file sink of spdlog set up the same way, and next to the floor of
// one write(2) per record. Each run writes enough records for several roll-overs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "log/line_lock.h"
#include "log/logger.h"
#include "log/rolling_file_appender.h"

namespace {

constexpr std::size_t kMaxFileSize = 5242880;
constexpr std::size_t kMaxBackups = 10;
constexpr int kRecordsPerRun = 300000;  // about six roll-overs of 102-byte lines

// With its time stamp and level the message makes a record of 100 bytes, as kRecord is.
const std::string kMessage =
    "RendererApp::OnBeforeNavigation IsCallDownDlg strURL = http://a.test/";
const std::string kRecord = "2019-03-07 09:05:02:041 INFO - " + kMessage;
const std::string kLine = kRecord + "\r\n";

// A fresh, empty directory for every run, removed afterwards.
class RunDirectory {
 public:
  RunDirectory() {
    const char* base = std::getenv("LOG_BENCH_DIR");
    path_ = std::filesystem::path(base != nullptr ? base : ".") / "log-bench-run";
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~RunDirectory() {
    comlib::log::forgetLineLock(file());
    std::filesystem::remove_all(path_);
  }
  std::string file() const { return (path_ / "tessaly.log").string(); }

 private:
  std::filesystem::path path_;
};

void writeFloor(benchmark::State& state) {
  RunDirectory directory;
  const int descriptor =
      open(directory.file().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(descriptor, kLine.data(), kLine.size()));
  }
  close(descriptor);
  state.SetItemsProcessed(state.iterations());
}

void rollingFileAppender(benchmark::State& state) {
  RunDirectory directory;
  auto appender = comlib::log::RollingFileAppender::create(directory.file());
  for (auto _ : state) appender->append(kRecord);
  state.SetItemsProcessed(state.iterations());
}

std::shared_ptr<spdlog::logger> makeSpdlogLogger(const std::string& file,
                                                 const std::string& pattern) {
  auto sink =
      std::make_shared<spdlog::sinks::rotating_file_sink_st>(file, kMaxFileSize, kMaxBackups);
  auto logger = std::make_shared<spdlog::logger>("bench", sink);
  logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      pattern, spdlog::pattern_time_type::local, "\r\n"));
  logger->flush_on(spdlog::level::trace);
  return logger;
}

void spdlogRotatingSink(benchmark::State& state) {
  RunDirectory directory;
  auto logger = makeSpdlogLogger(directory.file(), "%v");
  for (auto _ : state) logger->info(kRecord);
  state.SetItemsProcessed(state.iterations());
}

// The whole statement: the message becomes a record with the local time before it is appended.
void loggerInfo(benchmark::State& state) {
  RunDirectory directory;
  auto logger = std::make_shared<comlib::log::Logger>();
  logger->addAppender(comlib::log::RollingFileAppender::create(directory.file()));
  for (auto _ : state) logger->info(kMessage);
  state.SetItemsProcessed(state.iterations());
}

void spdlogInfo(benchmark::State& state) {
  RunDirectory directory;
  auto logger = makeSpdlogLogger(directory.file(), "%Y-%m-%d %H:%M:%S:%e %l - %v");
  for (auto _ : state) logger->info(kMessage);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(writeFloor)->Iterations(kRecordsPerRun)->UseRealTime();
BENCHMARK(rollingFileAppender)->Iterations(kRecordsPerRun)->UseRealTime();
BENCHMARK(spdlogRotatingSink)->Iterations(kRecordsPerRun)->UseRealTime();
BENCHMARK(loggerInfo)->Iterations(kRecordsPerRun)->UseRealTime();
BENCHMARK(spdlogInfo)->Iterations(kRecordsPerRun)->UseRealTime();

BENCHMARK_MAIN();
