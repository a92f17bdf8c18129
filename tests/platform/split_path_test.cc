/*
 * Checks how _wsplitpath_s cuts a path into drive, directory, file name and extension, and how it
 * reports errors. Two tables hold the rows: one for paths that split, one for calls that must
 * fail. Two direct calls cover skipped parts and a buffer that fits exactly. The same expectations
 * run against the Windows runtime and the emulation.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/win32.h"

namespace {

#ifdef _WIN32
// The runtime's checks call the invalid-parameter handler first, which by default may end the
// program; this one lets the call return its error, as the emulation does.
void ignoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}
// The initializer installs the handler as a side effect, so it is in place before the tests here
// run.
const _invalid_parameter_handler previousHandler =
    _set_invalid_parameter_handler(ignoreInvalidParameter);
#endif

// The four expected parts joined in order give the path again: the drive keeps its colon, the
// directory its last separator, the extension its dot.
struct SplitCase {
  const char* what;
  const wchar_t* path;
  std::wstring drive, dir, fname, ext;
};

TEST(WSplitPathS, SplitsAtEitherSeparator) {
  // The last separator of either kind ends the directory and the last dot after it starts the
  // extension: a/b\c.tar.gz gives a/b\, c.tar and .gz.
  const SplitCase cases[] = {
      {"POSIX path", L"/opt/tessaly/tessaly-child", L"", L"/opt/tessaly/", L"tessaly-child", L""},
      {"Windows path", L"C:\\App\\tessaly-child.exe", L"C:", L"\\App\\", L"tessaly-child", L".exe"},
      {"mixed separators", L"a/b\\c.tar.gz", L"", L"a/b\\", L"c.tar", L".gz"},
      {"a dot in the directory is no extension", L"/x.d/name", L"", L"/x.d/", L"name", L""},
      {"a leading dot is the extension", L"/home/.profile", L"", L"/home/", L"", L".profile"},
      {"a trailing dot", L"name.", L"", L"", L"name", L"."},
      {"file name only", L"name", L"", L"", L"name", L""},
      {"directory only", L"/opt/", L"", L"/opt/", L"", L""},
      {"drive only", L"C:", L"C:", L"", L"", L""},
      {"drive-relative", L"D:name.ini", L"D:", L"", L"name", L".ini"},
      {"empty", L"", L"", L"", L"", L""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    wchar_t drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    // The buffers start uninitialized, so a failed call must end the test before they are read.
    ASSERT_EQ(_wsplitpath_s(c.path, drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext,
                            _MAX_EXT),
              0);
    EXPECT_EQ(std::wstring(drive), c.drive);
    EXPECT_EQ(std::wstring(dir), c.dir);
    EXPECT_EQ(std::wstring(fname), c.fname);
    EXPECT_EQ(std::wstring(ext), c.ext);
  }
}

TEST(WSplitPathS, SkipsThePartsNotAsked) {
  wchar_t dir[_MAX_DIR];
  EXPECT_EQ(_wsplitpath_s(L"/opt/x.exe", nullptr, 0, dir, _MAX_DIR, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(std::wstring(dir), L"/opt/");
}

struct ErrorCase {
  const char* what;
  const wchar_t* path;
  // Sizes count characters including the NUL and are passed even when driveBuffer is false, so a
  // row can pair a size with a null pointer.
  std::size_t driveSize, dirSize;
  bool driveBuffer;
  errno_t expected;
};

// Only a part that does not fit empties every part; invalid arguments leave them as they were.
TEST(WSplitPathS, EmptiesEveryPartOnlyWhenOneDoesNotFit) {
  const ErrorCase cases[] = {
      {"no path", nullptr, _MAX_DRIVE, _MAX_DIR, true, EINVAL},
      {"a size without a buffer", L"C:\\a\\b", _MAX_DRIVE, _MAX_DIR, false, EINVAL},
      {"a buffer without a size", L"C:\\a\\b", 0, _MAX_DIR, true, EINVAL},
      {"no room for the directory's NUL", L"/abc/x", _MAX_DRIVE, 5, true, ERANGE},
      {"no room for the drive's NUL", L"C:\\x", 2, _MAX_DIR, true, ERANGE},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The zz filling tells a part left alone from one that was emptied.
    wchar_t drive[_MAX_DRIVE] = L"zz", dir[_MAX_DIR] = L"zz", fname[_MAX_FNAME] = L"zz",
            ext[_MAX_EXT] = L"zz";
    errno = 0;
    EXPECT_EQ(_wsplitpath_s(c.path, c.driveBuffer ? drive : nullptr, c.driveSize, dir, c.dirSize,
                            fname, _MAX_FNAME, ext, _MAX_EXT),
              c.expected);
    EXPECT_EQ(errno, c.expected);
    const std::wstring untouched = c.expected == ERANGE ? L"" : L"zz";
    if (c.driveBuffer && c.driveSize > 0) {
      EXPECT_EQ(std::wstring(drive), untouched);
    }
    EXPECT_EQ(std::wstring(dir), untouched);
    EXPECT_EQ(std::wstring(fname), untouched);
    EXPECT_EQ(std::wstring(ext), untouched);
  }
}

TEST(WSplitPathS, ExactFitSucceeds) {
  // /abc/ takes five characters and the NUL a sixth; a size of 5 is the ERANGE row above.
  wchar_t dir[6];
  EXPECT_EQ(_wsplitpath_s(L"/abc/x", nullptr, 0, dir, 6, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(std::wstring(dir), L"/abc/");
}

}  // namespace
