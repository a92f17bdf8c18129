// Start-to-exit time of whole processes: each command runs `runs` times, the commands taking
// turns so that a change in machine load affects all of them alike.
//
//   startup_spawn_timer RUNS COMMAND...   (each COMMAND one argument, words split at blanks)
//
// The first command is the baseline of the "+ median" and "x median" columns.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string label;  // the program's file name and its arguments
  std::vector<std::string> words;
  std::vector<double> millis;
  int failures = 0;
};

double NowMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds from spawn to reaped exit; negative when it did not start or did not end well.
double RunOnce(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const double start = NowMillis();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = NowMillis() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS COMMAND...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    Command command;
    std::istringstream words(argv[i]);
    for (std::string word; words >> word;) command.words.push_back(word);
    if (command.words.empty()) continue;
    command.label = command.words.front().substr(command.words.front().rfind('/') + 1);
    for (std::size_t w = 1; w < command.words.size(); ++w) command.label += " " + command.words[w];
    commands.push_back(command);
  }

  const int warmUp = std::max(3, runs / 20);
  for (int round = 0; round < warmUp + runs; ++round) {
    for (Command& command : commands) {
      const double millis = RunOnce(command);
      if (round < warmUp) continue;
      if (millis < 0) {
        ++command.failures;
      } else {
        command.millis.push_back(millis);
      }
    }
  }

  if (commands.empty()) return 2;
  const double baseline = Percentile(commands.front().millis, 0.5);
  std::printf("%-36s %6s %11s %11s %11s %10s %9s\n", "command", "runs", "median ms", "p10 ms",
              "p90 ms", "+ median", "x median");
  for (const Command& command : commands) {
    const double median = Percentile(command.millis, 0.5);
    std::printf("%-36s %6zu %11.3f %11.3f %11.3f %10.3f %9.2f%s\n", command.label.c_str(),
                command.millis.size(), median, Percentile(command.millis, 0.1),
                Percentile(command.millis, 0.9), median - baseline,
                baseline > 0 ? median / baseline : 0.0,
                command.failures ? "  (some runs failed)" : "");
  }
  return 0;
}
