// The writers of the shared-file test: real processes of the append helper, started together.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logtest {

// Runs the append helper once for each argument list (the program itself not included). Each
// writer waits for its standard input to close, which happens only once all have started, so
// that they write at the same time. Success when every writer started and exited with 0.
testing::AssertionResult runWritersTogether(
    const std::vector<std::vector<std::string>>& argumentLists);

}  // namespace logtest
