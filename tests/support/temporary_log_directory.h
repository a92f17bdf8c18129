// A temporary directory for logs: the line lock that a log leaves in shared memory goes with
// the directory, where it would otherwise outlive the test.
#pragma once

#include "log/line_lock.h"
#include "temporary_directory.h"

namespace test_support {

class TemporaryLogDirectory : public TemporaryDirectory {
 public:
  TemporaryLogDirectory() : TemporaryDirectory(comlib::log::forgetLineLock) {}
};

}  // namespace test_support
