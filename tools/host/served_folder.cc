/*
 * Walks a folder tree depth first and reads its files into memory, pairing each with its file URL.
 * Hidden names, non-regular entries and unreadable files are passed over, while a failed walk or
 * an exceeded limit discards what was collected and returns nothing with a message.
 */
#include "served_folder.h"

#include <filesystem>

#include "local_file.h"

namespace host_tool {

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
      // Skipping the entry alone would not keep the walk out of a hidden folder: the next
      // increment would still descend into it.
      if (entry->is_directory(failure)) entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file(failure)) continue;
    std::string readError;
    std::optional<std::string> content = ReadLocalFile(entry->path().string(), &readError);
    if (!content) continue;  // unreadable files are as good as absent: a page cannot load them
    bytes += content->size();
    // Checked before the file is added, so exactly 1000 files pass and the 1001st readable one
    // fails.
    if (files.size() == kMaxServedFiles || bytes > kMaxServedBytes) {
      *error = "cannot serve " + folder + ": it holds more than " +
               std::to_string(kMaxServedFiles) + " files or " +
               std::to_string(kMaxServedBytes >> 20) +
               " MiB; name the folder the page needs with --serve DIR";
      return std::nullopt;
    }
    files.push_back({FileUrl(entry->path().string()), std::move(*content)});
  }
  // A failed increment turns the iterator into the end iterator, which ends the loop as a finished
  // walk would; this check tells them apart.
  if (failure) {
    *error = "cannot serve " + folder + ": " + failure.message();
    return std::nullopt;
  }
  return files;
}

}  // namespace host_tool
