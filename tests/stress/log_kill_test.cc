// Eight processes append to one rolling log file through several roll-overs while one of them
// is killed at a random moment: the survivors lose nothing, the victim's records up to its death
// are all there, and no line is torn but, possibly, the one record the kill cut short, which
// then has a line of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "file_contents.h"
#include "measurements.h"
#include "processes.h"
#include "stress_scale.h"
#include "temporary_log_directory.h"

extern char** environ;

namespace {

using stress::Measure;

constexpr int kWriters = 8;
constexpr int kVictim = 0;
constexpr long kSurvivorRecords = 2000;
// The kill lands within the victim's first records; the rest are there so that it is still
// writing when a slow machine kills it late.
constexpr long kVictimRecordsBeforeKill = 4000;
constexpr long kVictimRecords = 3 * kVictimRecordsBeforeKill;
constexpr long kLongEvery = 100;
// Together the writers fill about five files, so the backups never run out.
constexpr int kLimit = 1024 * 1024;
constexpr int kBackups = 10;

// Starts the writers held at their standard input, which the caller closes to let them go.
std::vector<pid_t> SpawnWriters(const std::string& logName, int startPipe) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, startPipe, STDIN_FILENO);
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const long records = writer == kVictim ? kVictimRecords : kSurvivorRecords;
    std::vector<std::string> args = {STRESS_LOG_WRITER,       logName,
                                     std::to_string(kLimit),  std::to_string(writer),
                                     std::to_string(records), std::to_string(kLongEvery)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, STRESS_LOG_WRITER, &actions, nullptr, argv.data(), environ) == 0) {
      writers.push_back(pid);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return writers;
}

// A record as the writers make it, its line end included.
std::string RecordText(int writer, long number) {
  std::string text = "writer " + std::to_string(writer) + " record " + std::to_string(number) + " ";
  text.resize(number % kLongEvery == 0 ? 20000 : 100, 'x');
  return text + "\r\n";
}

// The whole record that `text` is, if it is one.
std::optional<std::pair<int, long>> WholeRecord(std::string_view text) {
  int writer = -1;
  long number = -1;
  const std::string copy(text.substr(0, 64));
  if (std::sscanf(copy.c_str(), "writer %d record %ld ", &writer, &number) != 2 || number < 0) {
    return std::nullopt;
  }
  if (text != RecordText(writer, number)) return std::nullopt;
  return std::make_pair(writer, number);
}

struct LogContents {
  std::map<int, std::vector<long>> records;  // whole records by writer
  std::vector<std::string> fragments;        // lines that are no whole record, without line end
  int glued = 0;                             // whole records that follow a fragment on its line
  int files = 0;
};

// What the rounds saw, for the table of scripts/stress.
struct Totals {
  std::int64_t killedRounds = 0;  // the others found the victim done before the kill
  std::int64_t victimRecords = 0;
  std::int64_t cuts = 0;
  std::int64_t glued = 0;
  std::int64_t fewestFiles = kBackups + 1;
};

// Every file's lines, oldest file first. A record that follows a fragment on its line, as it
// would if the next writer did not end the line that a kill cut short, is counted as glued and
// as a record, so that a failure says what went wrong rather than that the record is missing.
LogContents ReadLog(const std::string& logName) {
  std::vector<std::filesystem::path> files = {logName};
  // A writer killed in the middle of a roll-over may leave a gap among the backups.
  for (int index = 1; index <= kBackups; ++index) {
    const std::filesystem::path backup = logName + "." + std::to_string(index);
    if (std::filesystem::exists(backup)) files.push_back(backup);
  }
  EXPECT_FALSE(std::filesystem::exists(logName + "." + std::to_string(kBackups + 1)));
  LogContents contents;
  contents.files = static_cast<int>(files.size());
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    const std::string content = test_support::ReadWholeFile(*file);
    for (std::size_t begin = 0; begin < content.size();) {
      const std::size_t found = content.find("\r\n", begin);
      const std::size_t end = found == std::string::npos ? content.size() : found + 2;
      const std::string_view line = std::string_view(content).substr(begin, end - begin);
      begin = end;
      if (const auto record = WholeRecord(line)) {
        contents.records[record->first].push_back(record->second);
        continue;
      }
      std::size_t glued = line.find("writer ", 1);
      while (glued != std::string_view::npos && !WholeRecord(line.substr(glued))) {
        glued = line.find("writer ", glued + 1);
      }
      if (glued != std::string_view::npos) {
        const auto record = WholeRecord(line.substr(glued));
        contents.records[record->first].push_back(record->second);
        ++contents.glued;
      }
      const std::string_view fragment = line.substr(0, glued);
      contents.fragments.emplace_back(fragment.substr(0, fragment.find("\r\n")));
    }
  }
  return contents;
}

// How many bytes a process has written so far, as the system counts them.
std::optional<long long> BytesWritten(pid_t pid) {
  const std::optional<std::string> contents = test_support::ReadProcFile(pid, "io");
  if (!contents) return std::nullopt;
  std::istringstream io(*contents);
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("wchar:", 0) == 0) return std::stoll(line.substr(6));
  }
  return std::nullopt;
}

// The bytes of the victim's records that the kill may land in.
long long VictimBytesBeforeKill() {
  long long bytes = 0;
  for (long i = 0; i < kVictimRecordsBeforeKill; ++i) bytes += RecordText(kVictim, i).size();
  return bytes;
}

// Every record of 0 up to one before `count`, each once.
testing::AssertionResult HoldsExactly(std::vector<long> records, long count) {
  std::sort(records.begin(), records.end());
  for (long i = 0; i < static_cast<long>(records.size()); ++i) {
    if (records[i] != i) {
      return testing::AssertionFailure()
             << "record " << i << " is " << (records[i] > i ? "missing" : "there twice");
    }
  }
  if (static_cast<long>(records.size()) != count) {
    return testing::AssertionFailure() << records.size() << " records instead of " << count;
  }
  return testing::AssertionSuccess();
}

void RunRound(std::mt19937& random, int round, Totals& totals) {
  SCOPED_TRACE("round " + std::to_string(round));
  test_support::TemporaryLogDirectory scratch;
  const std::string logName = (scratch.path() / "tessaly.log").string();
  int startPipe[2];
  ASSERT_EQ(pipe2(startPipe, O_CLOEXEC), 0);  // the writers must not hold the write end
  const std::vector<pid_t> writers = SpawnWriters(logName, startPipe[0]);
  close(startPipe[0]);
  ASSERT_EQ(writers.size(), static_cast<std::size_t>(kWriters));
  // The kill lands after a random share of the victim's work, wherever it is at that moment:
  // in the middle of a long record's write, perhaps, or of a roll-over.
  const long long killAt =
      std::uniform_int_distribution<long long>(VictimBytesBeforeKill() / 10,
                                               VictimBytesBeforeKill())(random);
  close(startPipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (std::optional<long long> written; (written = BytesWritten(writers[kVictim])) &&
                                         *written < killAt &&
                                         std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(kill(writers[kVictim], SIGKILL), 0);

  for (int writer = 0; writer < kWriters; ++writer) {
    int status = 0;
    ASSERT_EQ(waitpid(writers[writer], &status, 0), writers[writer]);
    if (writer == kVictim) {
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
          << "the victim: " << status;
      totals.killedRounds += killed ? 1 : 0;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "writer " << writer << ": " << status;
    }
  }

  const LogContents log = ReadLog(logName);
  const auto written = [&log](int writer) {
    const auto found = log.records.find(writer);
    return found == log.records.end() ? std::vector<long>{} : found->second;
  };
  for (int writer = 0; writer < kWriters; ++writer) {
    if (writer == kVictim) continue;
    EXPECT_TRUE(HoldsExactly(written(writer), kSurvivorRecords)) << "writer " << writer;
  }
  const std::vector<long> victim = written(kVictim);
  EXPECT_TRUE(HoldsExactly(victim, static_cast<long>(victim.size()))) << "the victim";
  totals.victimRecords += static_cast<std::int64_t>(victim.size());
  totals.cuts += static_cast<std::int64_t>(log.fragments.size());
  totals.glued += log.glued;
  totals.fewestFiles = std::min<std::int64_t>(totals.fewestFiles, log.files);
  EXPECT_GE(log.files, 4) << "the writers should have rolled the file over several times";

  // The one write that the kill may cut short is the victim's next record: Linux ends a write
  // to a file at a page boundary once a kill is pending, and nothing a writer does can stop
  // that. The next writer must end that line before its own. Any other fragment is a record
  // torn by the log itself.
  EXPECT_EQ(log.glued, 0) << "records glued to the line a kill cut short";
  ASSERT_LE(log.fragments.size(), 1u);
  if (!log.fragments.empty()) {
    const std::string next = RecordText(kVictim, static_cast<long>(victim.size()));
    const std::string& fragment = log.fragments.front();
    EXPECT_TRUE(!fragment.empty() && fragment.size() < next.size() && next.starts_with(fragment))
        << "torn line: " << fragment.substr(0, 60) << "... (" << fragment.size() << " bytes)";
  }
}

TEST(LogKill, AWriterKilledMidWriteCutsAtMostItsOwnLastLineAndTheOthersLoseNothing) {
  const std::int64_t rounds = stress::Sized(3, 40);
  const std::uint32_t seed = stress::Seed();
  Measure("rounds", rounds);
  Measure("seed", seed);
  std::mt19937 random(seed);
  Totals totals;
  for (int round = 1; round <= rounds && !HasFailure(); ++round) RunRound(random, round, totals);
  Measure("rounds_with_the_victim_killed", totals.killedRounds);
  EXPECT_GT(totals.killedRounds, 0) << "the victim was never killed while it wrote";
  Measure("victim_records_before_kill", totals.victimRecords);
  Measure("records_cut_by_the_kill", totals.cuts);
  Measure("records_glued_to_a_cut", totals.glued);
  Measure("fewest_log_files", totals.fewestFiles);
}

}  // namespace
