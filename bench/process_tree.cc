/*
 * Takes a snapshot of the parent links in /proc, walks it down from a root process and sums memory
 * over the result. Processes may end between these steps, so a file that cannot be read counts as
 * zero instead of failing the measurement. To wait for a whole tree to end, collect its pids while
 * the root is alive: afterwards the tree comes back empty.
 */
#include "process_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "processes.h"

namespace bench {
namespace {

// The value in kB of the line `key` of a /proc file of "Key:   N kB" lines; 0 when absent.
double KibibytesOf(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    // strtod skips the padding and stops at the unit: "VmRSS:   2048 kB" gives 2048. The colon in
    // `key` keeps "Pss:" from matching longer names such as "Pss_Anon:".
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + key.size(), nullptr);
  }
  return 0;
}

// A zombie is gone: whoever reaps it may never do so here (a container's first process).
bool Alive(pid_t pid) {
  const std::optional<test_support::ProcessStat> fields = test_support::ReadStat(pid);
  return fields && fields->state != 'Z';
}

}  // namespace

std::vector<pid_t> ProcessTree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (const std::optional<test_support::ProcessStat> fields = test_support::ReadStat(pid)) {
      children.emplace(fields->parent, pid);
    }
  }
  if (!Alive(root)) return {};
  std::vector<pid_t> tree{root};
  // Goes by index because push_back grows `tree` during the walk and may move its storage. Root 10
  // with children 11 and 12, and 13 under 11, gives 10, 11, 12, 13.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto child = first; child != last; ++child) tree.push_back(child->second);
  }
  return tree;
}

TreeMemory MemoryOfTree(pid_t root) {
  TreeMemory memory;
  for (const pid_t pid : ProcessTree(root)) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const double rss = KibibytesOf(dir + "/status", "VmRSS:");
    if (rss == 0) continue;  // ended meanwhile, or a zombie
    ++memory.processes;
    memory.rssMiB += rss / 1024;
    memory.pssMiB += KibibytesOf(dir + "/smaps_rollup", "Pss:") / 1024;
  }
  return memory;
}

bool AwaitGone(const std::vector<pid_t>& processes, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::any_of(processes.begin(), processes.end(), Alive)) {
    // Tested after the processes, so a timeout of 0 still checks them once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace bench
