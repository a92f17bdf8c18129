// One writer of the shared-file test: appends numbered records to a rolling log file once its
// standard input closes, so that all writers start together.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/rolling_file_appender.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s FILE MAX-SIZE WRITER RECORDS LONG-EVERY\n", argv[0]);
    return 2;
  }
  const int maxFileSize = std::atoi(argv[2]);
  const std::string writer = argv[3];
  const int records = std::atoi(argv[4]);
  const int longEvery = std::atoi(argv[5]);

  char start;
  while (read(STDIN_FILENO, &start, 1) > 0) {
  }

  auto appender =
      comlib::log::RollingFileAppender::createWithLimits(argv[1], maxFileSize, 10);
  for (int i = 0; i < records; ++i) {
    std::string record = "writer " + writer + " record " + std::to_string(i) + " ";
    // Now and then a record far larger than any stream buffer, which must not be split either.
    const std::size_t length = (longEvery > 0 && i % longEvery == 0) ? 20000 : 100;
    record.resize(length, 'x');
    appender->append(record);
  }
  return 0;
}
