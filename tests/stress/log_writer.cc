// One writer of the log kill test: appends numbered records to a rolling log file once its
// standard input has closed, so that all writers start together. Records of 100 bytes, and
// every LONG-EVERY-th one of 20,000 (far more than a page, so that a kill can land in the middle
// of its write). A writer that is to be killed is given more records than it can write first.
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
  const long records = std::atol(argv[4]);
  const long longEvery = std::atol(argv[5]);

  char start;
  while (read(STDIN_FILENO, &start, 1) > 0) {
  }

  auto appender = comlib::log::RollingFileAppender::createWithLimits(argv[1], maxFileSize, 10);
  for (long i = 0; i < records; ++i) {
    std::string record = "writer " + writer + " record " + std::to_string(i) + " ";
    record.resize(i % longEvery == 0 ? 20000 : 100, 'x');
    appender->append(record);
  }
  return 0;
}
