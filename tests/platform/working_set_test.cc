/*
 * Checks the working-set calls: the limits a process starts with, how changes read back, which
 * calls are refused and, outside Windows, that a trim returns freed memory. The limits belong to
 * the whole process, so the fixture restores the defaults after each test, and the tests that
 * compare with the defaults depend on that. Under Wine the fixture skips its tests.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "wine.h"

namespace {

// Passed as both limits, this asks for a trim and leaves the limits alone; passed as the minimum
// only, it is an error.
constexpr SIZE_T kTrim = std::numeric_limits<SIZE_T>::max();
// In pages of 4096 bytes the defaults are 50 and 345.
constexpr SIZE_T kDefaultMinimum = 204800;
constexpr SIZE_T kDefaultMaximum = 1413120;

struct Limits {
  SIZE_T minimum = 0;
  SIZE_T maximum = 0;
  bool operator==(const Limits&) const = default;
};

Limits currentLimits() {
  Limits limits;
  // If the call fails the limits stay zero, which matches no expectation here.
  EXPECT_TRUE(GetProcessWorkingSetSize(GetCurrentProcess(), &limits.minimum, &limits.maximum));
  return limits;
}

// The records of working-set limits print SIZE_T, whose maximum is the "unset" value.
TEST(SizeT, IsPointerWide) {
  static_assert(sizeof(SIZE_T) == sizeof(void*));
#ifdef _WIN32
  static_assert(sizeof(void*) == 4, "the Windows build is 32-bit");
  EXPECT_EQ(std::to_string(std::numeric_limits<SIZE_T>::max()), "4294967295");
#endif
}

class WorkingSetTest : public testing::Test {
 protected:
  void SetUp() override {
    if (RunningUnderWine()) {
      GTEST_SKIP() << "Wine's working-set calls are stubs (it says so in its fixme trace): "
                      "limits of 32 MiB, and every change accepted";
    }
  }
  void TearDown() override {
    // Runs after a skipped SetUp as well, since gtest calls TearDown in either case.
    SetProcessWorkingSetSize(GetCurrentProcess(), kDefaultMinimum, kDefaultMaximum);
  }
};

TEST_F(WorkingSetTest, StartsAtTheWindowsDefaultsAndATrimKeepsTheLimits) {
  EXPECT_EQ(currentLimits(), (Limits{kDefaultMinimum, kDefaultMaximum}));
  EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), kTrim, kTrim));
  EXPECT_EQ(currentLimits(), (Limits{kDefaultMinimum, kDefaultMaximum}));
}

TEST_F(WorkingSetTest, LimitsReadBackAsSetAndATrimKeepsThem) {
  ASSERT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), 300 * 4096, 3000 * 4096));
  EXPECT_EQ(currentLimits(), (Limits{300 * 4096, 3000 * 4096}));
  EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), kTrim, kTrim));
  EXPECT_EQ(currentLimits(), (Limits{300 * 4096, 3000 * 4096}));
  // One page is accepted as a minimum but reads back as 20 pages, 81920 bytes.
  ASSERT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), 4096, 3000 * 4096));
  EXPECT_EQ(currentLimits().minimum, 20u * 4096) << "a minimum below 20 pages is raised";
}

struct RejectedCase {
  const char* what;
  HANDLE process;
  SIZE_T minimum;
  SIZE_T maximum;
  DWORD error;
};

TEST_F(WorkingSetTest, RejectsWhatWindowsRejects) {
  const RejectedCase cases[] = {
      {"minimum above maximum", GetCurrentProcess(), 400000, 300000, ERROR_INVALID_PARAMETER},
      {"only the minimum trims", GetCurrentProcess(), kTrim, 300000, ERROR_INVALID_PARAMETER},
      {"zero minimum", GetCurrentProcess(), 0, 300000, ERROR_INVALID_PARAMETER},
      {"maximum below 13 pages", GetCurrentProcess(), 4096, 12 * 4096, ERROR_INVALID_PARAMETER},
      {"another process", nullptr, 300000, 400000, ERROR_INVALID_HANDLE},
  };
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetProcessWorkingSetSize(c.process, c.minimum, c.maximum));
    EXPECT_EQ(GetLastError(), c.error);
    // A refused call must change neither limit, so the defaults still hold after each row.
    EXPECT_EQ(currentLimits(), (Limits{kDefaultMinimum, kDefaultMaximum}));
  }
  SIZE_T minimum = 0, maximum = 0;
  EXPECT_FALSE(GetProcessWorkingSetSize(nullptr, &minimum, &maximum));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// How much a trim gives back is the emulation's own business; Windows empties the working set.
#ifndef _WIN32
std::size_t residentBytes() {
  // The first two fields are the total and the resident size, both in pages. If the file cannot be
  // read the result is 0.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(WorkingSetTest, ATrimGivesFreedHeapBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
#endif
  // Small blocks come from the heap, not from their own mappings; the last one stays allocated
  // so that freeing the rest cannot shrink the heap by itself.
  constexpr std::size_t kBlock = 2048;
  // 32768 blocks of 2048 bytes make 64 MiB.
  constexpr std::size_t kBlocks = 32 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::make_unique<char[]>(kBlock));
    blocks.back()[0] = 1;
    blocks.back()[kBlock - 1] = 1;
  }
  std::unique_ptr<char[]> pin = std::make_unique<char[]>(kBlock);
  blocks.clear();
  // Measured after the blocks are freed, so the difference comes from the trim and not from
  // clear().
  const std::size_t before = residentBytes();
  ASSERT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), kTrim, kTrim));
  const std::size_t after = residentBytes();
  // Half of the 64 MiB must go back; the rest is slack for what the allocator keeps.
  EXPECT_GT(before, after + kBlock * kBlocks / 2) << "before " << before << ", after " << after;
}

#endif

}  // namespace
