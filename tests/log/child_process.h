// Runs a piece of a test in a forked child, for work that changes the whole process for good.
#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace logtest {

// Success when the child ran `work` and exited normally; the child exits without running the
// test runner's exit handlers.
testing::AssertionResult runInChild(const std::function<void()>& work);

}  // namespace logtest
