/*
 * Copies bytes through binary-mode streams, so that line endings pass unchanged on Windows too.
 */
#include "file_contents.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A stream that did not open fails the write as well, so one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace test_support
