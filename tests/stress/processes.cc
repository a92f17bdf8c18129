#include "processes.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/read_file.h"

namespace stress {
namespace {

// The fields of /proc/PID/stat after the command name, which may itself hold blanks and
// parentheses: state first, then the parent's pid.
struct StatFields {
  char state;
  pid_t parent;
};

std::optional<StatFields> ReadStat(pid_t pid) {
  const std::optional<std::string> contents = ReadProcFile(pid, "stat");
  if (!contents) return std::nullopt;
  const std::string& text = *contents;
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(nameEnd + 1));
  StatFields fields{};
  if (!(rest >> fields.state >> fields.parent)) return std::nullopt;
  return fields;
}

}  // namespace

std::optional<std::string> ReadProcFile(pid_t pid, const char* name) {
  return platform::ReadFileBytes("/proc/" + std::to_string(pid) + "/" + name);
}

std::optional<long> ResidentKiB(pid_t pid) {
  const std::optional<std::string> contents = ReadProcFile(pid, "status");
  if (!contents) return std::nullopt;
  std::istringstream status(*contents);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    long kib = 0;
    if (fields >> kib) return kib;
  }
  return std::nullopt;
}

bool Running(pid_t pid) {
  const std::optional<StatFields> fields = ReadStat(pid);
  return fields && fields->state != 'Z' && fields->state != 'X';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  // Processes come and go while /proc is read, and a scan that meets that can stop early: it is
  // read again rather than trusted or turned into an exception.
  constexpr int kScans = 10;
  std::vector<pid_t> children;
  for (int scan = 0; scan < kScans; ++scan) {
    children.clear();
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc", error);
    for (const std::filesystem::directory_iterator last; !error && entry != last;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      pid_t pid = 0;
      const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
      if (failed != std::errc() || end != name.data() + name.size()) continue;
      const std::optional<StatFields> fields = ReadStat(pid);
      if (fields && fields->parent == parent) children.push_back(pid);
    }
    if (!error) break;
  }
  return children;
}

}  // namespace stress
