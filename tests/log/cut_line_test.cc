// A writer that dies in the middle of its line leaves part of it at the end of the file; the
// next record must still begin a line of its own, and nothing may be added where no line was cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_contents.h"
#include "log/append_file.h"
#include "temporary_log_directory.h"
#include "writer_processes.h"

namespace {

using comlib::log::AppendFile;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;
using test_support::WriteWholeFile;

// What a writer that dies holding the line lock wrote in its turn; \r and \n as the helper
// takes them.
testing::AssertionResult dieInLine(const std::string& path, const std::string& text) {
  return logtest::runWritersTogether({{"--die-in-line", path, text}});
}

struct CutCase {
  const char* what;
  std::string before;                // the file before
  std::optional<std::string> dying;  // what a writer that died in its turn wrote, if there was one
  std::string after;                 // the file after two more records
};

TEST(CutLineTest, NextRecordStartsALineOfItsOwnAndNothingIsAddedWhereNoLineWasCut) {
  const CutCase cases[] = {
      {"cut in the middle", "before\r\n", "cut li", "before\r\ncut li\r\nnext\r\nagain\r\n"},
      {"cut between CR and LF", "before\r\n", "cut line\\r",
       "before\r\ncut line\r\nnext\r\nagain\r\n"},
      {"cut in an empty file", "", "cut", "cut\r\nnext\r\nagain\r\n"},
      {"death after a whole line", "before\r\n", "whole\\r\\n",
       "before\r\nwhole\r\nnext\r\nagain\r\n"},
      {"death before writing anything", "before\r\n", "", "before\r\nnext\r\nagain\r\n"},
      // As a process killed before any writer that is still running opened the file leaves it.
      {"cut left by a writer long gone", "before\r\ncut", std::nullopt,
       "before\r\ncut\r\nnext\r\nagain\r\n"},
      {"nothing cut", "before\r\n", std::nullopt, "before\r\nnext\r\nagain\r\n"},
      {"empty file", "", std::nullopt, "next\r\nagain\r\n"},
  };
  for (const CutCase& c : cases) {
    // The next writer may already share the file when the other dies, or come after.
    for (const bool openBeforeTheDeath : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (openBeforeTheDeath ? ", open before" : ", open after"));
      TemporaryLogDirectory scratch;
      const std::string path = scratch.File("tessaly.log");
      WriteWholeFile(path, c.before);
      AppendFile next;
      if (openBeforeTheDeath) {
        ASSERT_TRUE(next.open(path));
      }
      if (c.dying) {
        ASSERT_TRUE(dieInLine(path, *c.dying));
      }
      ASSERT_TRUE(next.open(path));

      ASSERT_TRUE(next.writeLine("next"));
      ASSERT_TRUE(next.writeLine("again"));

      EXPECT_EQ(ReadWholeFile(path), c.after);
    }
  }
}

// A writer may still write to a file that another has just rolled over; the line cut there is
// ended by whoever writes to that file next, not by the writers of the new file.
TEST(CutLineTest, LineCutInAFileRolledOverIsEndedInThatFileOnly) {
  TemporaryLogDirectory scratch;
  const std::string path = scratch.File("tessaly.log");
  const std::string backup = path + ".1";
  AppendFile late;
  ASSERT_TRUE(late.open(path));
  ASSERT_TRUE(late.writeLine("late 1"));
  ASSERT_TRUE(dieInLine(path, "cut"));
  std::filesystem::rename(path, backup);

  AppendFile fresh;
  ASSERT_TRUE(fresh.open(path));
  ASSERT_TRUE(fresh.writeLine("fresh"));
  ASSERT_TRUE(late.writeLine("late 2"));

  EXPECT_EQ(ReadWholeFile(path), "fresh\r\n");
  EXPECT_EQ(ReadWholeFile(backup), "late 1\r\ncut\r\nlate 2\r\n");
}

}  // namespace
