/*
 * Turns the text that the kernel gives under /proc into answers about single processes and their
 * children. ReadProcFile supplies the text, ReadStat and ResidentKiB pick fields out of it, and
 * Running and ChildrenOf build on ReadStat. No state is kept between calls, so an answer is a
 * snapshot that may be out of date once it is returned.
 */
#include "processes.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/posix/read_file.h"

namespace test_support {
std::optional<std::string> ReadProcFile(pid_t pid, const char* name) {
  return platform::ReadFileBytes("/proc/" + std::to_string(pid) + "/" + name);
}

std::optional<ProcessStat> ReadStat(pid_t pid) {
  const std::optional<std::string> contents = ReadProcFile(pid, "stat");
  if (!contents) return std::nullopt;
  const std::string& text = *contents;
  // The first "(" and the last ")" bound the name, since it may hold both: "42 (a) b) S 7" gives
  // the command "a) b", state S and parent 7.
  const std::size_t nameStart = text.find('('), nameEnd = text.rfind(')');
  if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart) {
    return std::nullopt;
  }
  std::istringstream rest(text.substr(nameEnd + 1));
  ProcessStat stat{};
  if (!(rest >> stat.state >> stat.parent)) return std::nullopt;
  stat.command = text.substr(nameStart + 1, nameEnd - nameStart - 1);
  return stat;
}

std::optional<long> ResidentKiB(pid_t pid) {
  const std::optional<std::string> contents = ReadProcFile(pid, "status");
  if (!contents) return std::nullopt;
  std::istringstream status(*contents);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    // 6 is the length of "VmRSS:"; the extraction skips blanks and stops before the unit.
    std::istringstream fields(line.substr(6));
    long kib = 0;
    if (fields >> kib) return kib;
  }
  // Also reached when the status has no VmRSS line, as for a zombie.
  return std::nullopt;
}

bool Running(pid_t pid) {
  const std::optional<ProcessStat> fields = ReadStat(pid);
  return fields && fields->state != 'Z' && fields->state != 'X';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  // Processes come and go while /proc is read, and a scan that meets that can stop early: it is
  // read again rather than trusted or turned into an exception.
  constexpr int kScans = 10;
  std::vector<pid_t> children;
  for (int scan = 0; scan < kScans; ++scan) {
    // Drops what a scan that stopped early had found, which would otherwise be listed twice.
    children.clear();
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc", error);
    for (const std::filesystem::directory_iterator last; !error && entry != last;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      pid_t pid = 0;
      const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
      // Passes over entries that are not wholly a number, such as "self".
      if (failed != std::errc() || end != name.data() + name.size()) continue;
      const std::optional<ProcessStat> fields = ReadStat(pid);
      if (fields && fields->parent == parent) children.push_back(pid);
    }
    if (!error) break;
  }
  return children;
}

}  // namespace test_support
