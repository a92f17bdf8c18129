// One writer of the shared-file and log kill tests: appends numbered records to a rolling log
// file once its standard input closes, so that all writers start together. Every
// LONG-EVERY-th record is 20,000 bytes, far more than a stream buffer or a page, so that it must
// not be split and a kill can land in the middle of its write.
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

  auto appender =
      comlib::log::RollingFileAppender::createWithLimits(argv[1], maxFileSize, 10);
  for (long i = 0; i < records; ++i) {
    std::string record = "writer " + writer + " record " + std::to_string(i) + " ";
    const std::size_t length = (longEvery > 0 && i % longEvery == 0) ? 20000 : 100;
    record.resize(length, 'x');
    appender->append(record);
  }
  return 0;
}
