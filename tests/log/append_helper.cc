// One writer of the shared-file, cut-line and log kill tests. Waits until its standard input
// closes, so that all writers start together, then either
//   FILE MAX-SIZE WRITER RECORDS LONG-EVERY
// appends numbered records to a rolling log file: every LONG-EVERY-th record is 20,000 bytes,
// far more than a stream buffer or a page, so that it must not be split and a kill can land in
// the middle of its write; or
//   --die-in-line FILE TEXT
// takes the line lock of FILE, writes TEXT, in which \r and \n stand for CR and LF (a command
// line is no place for them), and ends at once, still holding the lock, as a writer killed in
// the middle of its line would.
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "log/line_lock.h"
#include "log/rolling_file_appender.h"

namespace {

int openForAppending(const char* path) {
#ifdef _WIN32
  return _open(path, _O_WRONLY | _O_APPEND | _O_BINARY);
#else
  return open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
#endif
}

std::string unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      bytes += text[++i] == 'r' ? '\r' : '\n';
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

int dieInLine(const char* path, const std::string& text) {
  const int descriptor = openForAppending(path);
  if (descriptor < 0) {
    std::perror(path);
    return 1;
  }
  comlib::log::LineLock lock;
  lock.attach(path, descriptor);
  const comlib::log::LineLock::Hold hold(lock);
  if (write(descriptor, text.data(), static_cast<unsigned>(text.size())) !=
      static_cast<int>(text.size())) {
    std::perror(path);
    return 1;
  }
  std::_Exit(0);
}

int appendRecords(char** argv) {
  const int maxFileSize = std::atoi(argv[2]);
  const std::string writer = argv[3];
  const long records = std::atol(argv[4]);
  const long longEvery = std::atol(argv[5]);
  auto appender = comlib::log::RollingFileAppender::createWithLimits(argv[1], maxFileSize, 10);
  for (long i = 0; i < records; ++i) {
    std::string record = "writer " + writer + " record " + std::to_string(i) + " ";
    const std::size_t length = (longEvery > 0 && i % longEvery == 0) ? 20000 : 100;
    record.resize(length, 'x');
    appender->append(record);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dying = argc == 4 && std::strcmp(argv[1], "--die-in-line") == 0;
  if (argc != 6 && !dying) {
    std::fprintf(stderr,
                 "usage: %s FILE MAX-SIZE WRITER RECORDS LONG-EVERY\n"
                 "       %s --die-in-line FILE TEXT\n",
                 argv[0], argv[0]);
    return 2;
  }
  char start;
  while (read(STDIN_FILENO, &start, 1) > 0) {
  }
  return dying ? dieInLine(argv[2], unescaped(argv[3])) : appendRecords(argv);
}
