/*
 * Reads the files below a folder into memory, paired with their file URLs, so that a page can be
 * given what lies beside it. ServedFiles walks the folder and refuses it as a whole when it passes
 * a limit. ServedFolders keeps the lists it has read, so that loads from one folder share them.
 */
#include "served_folder.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "local_file.h"
#include "platform/posix/read_file.h"

namespace host_tool {
namespace {

std::string TooLarge(const std::string& folder) {
  return "cannot serve " + folder + ": it holds more than " + std::to_string(kMaxServedFiles) +
         " files or " + std::to_string(kMaxServedBytes >> 20) +
         " MiB; name the folder the page needs with --serve DIR";
}

}  // namespace

std::optional<std::vector<ServedFile>> ServedFiles(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied,
                                         failure);
  if (failure) {
    *error = "cannot serve " + folder + ": " + failure.message();
    return std::nullopt;
  }
  std::vector<ServedFile> files;
  std::size_t bytes = 0;
  for (; entry != fs::recursive_directory_iterator(); entry.increment(failure)) {
    if (failure) break;
    if (entry->path().filename().string().starts_with(".")) {
      // Without this the walk would go down into a folder whose name starts with a dot.
      if (entry->is_directory(failure)) entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file(failure)) continue;
    const std::optional<platform::RegularFile> file = platform::RegularFile::Open(entry->path());
    if (!file) continue;
    const auto size = static_cast<std::uint64_t>(file->Status().st_size);
    // Subtracting from the limit avoids an overflow, and `bytes` stays within the limit because
    // the read below is capped at what is left.
    if (files.size() == kMaxServedFiles || size > kMaxServedBytes - bytes) {
      *error = TooLarge(folder);
      return std::nullopt;
    }
    std::optional<std::string> content = file->Read(kMaxServedBytes - bytes);
    // Catches a file that grew after its size was taken. Other read failures just leave the file
    // out.
    if (!content && errno == EFBIG) {
      *error = TooLarge(folder);
      return std::nullopt;
    }
    if (!content) continue;
    bytes += content->size();
    files.push_back({FileUrl(entry->path().string()), std::move(*content)});
  }
  if (failure) {
    *error = "cannot serve " + folder + ": " + failure.message();
    return std::nullopt;
  }
  return files;
}

ServedFolders::Files ServedFolders::Get(const std::string& folder, std::string* error) {
  const auto known = read_.find(folder);
  if (known != read_.end()) return known->second;
  std::optional<std::vector<ServedFile>> files = ServedFiles(folder, error);
  // A failure is not kept, so the next call for this folder tries again.
  if (!files) return nullptr;
  Files shared = std::make_shared<const std::vector<ServedFile>>(std::move(*files));
  read_.emplace(folder, shared);
  return shared;
}

}  // namespace host_tool
