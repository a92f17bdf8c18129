// The stand-ins' private folders: each removed with its owner, and what a killed owner left
// removed by the next process of the same kind, but only that.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/posix/private_folder.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using platform::PrivateFolder;
using test_support::TemporaryDirectory;

// Create, MakeFolder and RemoveAbandoned all get this same prefix, so a folder made by hand here
// is one the sweep looks at. The case of another prefix shares only the "tessaly-" part.
constexpr const char* kPrefix = "tessaly-test";

// A pid that no process has now: one of a child that has ended and been reaped.
pid_t EndedPid() {
  const pid_t pid = fork();
  // _exit skips the exit handlers and buffered output the child inherited from the test program,
  // which would otherwise run or be written twice.
  if (pid == 0) _exit(0);
  // Until it is waited for, the ended child is a zombie that still holds its pid.
  waitpid(pid, nullptr, 0);
  return pid;
}

std::string OwnStart() { return std::to_string(PrivateFolder::StartTime(getpid()).value()); }

// A folder as an owner makes it, 0700, for the owner's pid and start.
fs::path MakeFolder(const fs::path& in, const std::string& owner) {
  // With pid 1234 and start 5678 the name is "tessaly-test.1234-5678.AbC123".
  const fs::path folder = in / (std::string(kPrefix) + "." + owner + ".AbC123");
  fs::create_directory(folder);
  // The mode is set explicitly because create_directory leaves it to the umask. A folder open to
  // others is one the sweep keeps, so the removal cases depend on this.
  chmod(folder.c_str(), 0700);
  return folder;
}

TEST(PrivateFolder, IsPrivateNamedForItsOwnerAndGoesWithIt) {
  TemporaryDirectory tmp;
  // Create puts its folder under TMPDIR. The variable is unset again before the first assertion,
  // so a failing test cannot leave it naming a directory that is gone.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const fs::path outside = tmp.Write("outside", "kept");
  std::string error;
  std::unique_ptr<PrivateFolder> folder = PrivateFolder::Create(kPrefix, &error);
  unsetenv("TMPDIR");
  ASSERT_TRUE(folder) << error;
  const fs::path path = folder->path();
  EXPECT_EQ(path.parent_path(), tmp.path());
  const std::string name = path.filename().string();
  const std::string owner =
      std::string(kPrefix) + "." + std::to_string(getpid()) + "-" + OwnStart();
  EXPECT_TRUE(name.starts_with(owner + ".")) << name;
  // The 7 is the dot and a six-character suffix, as in ".AbC123".
  EXPECT_EQ(name.size(), owner.size() + 7) << name;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);

  fs::create_symlink(outside, path / "link");
  // This link leads to the folder's own parent, so a removal that followed it would take "outside"
  // too.
  fs::create_symlink(tmp.path(), path / "folder-link");
  std::ofstream(path / "file") << "x";
  fs::create_directory(path / "inner");
  std::ofstream(path / "inner" / "file") << "x";
  folder.reset();
  // symlink_status looks at the entry itself; status would report a dangling link as missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(fs::exists(outside)) << "links are removed, never followed";
}

TEST(PrivateFolder, WhatAnEndedOwnerLeftIsRemovedAndNothingElse) {
  // No process has this pid, so the start time beside it, borrowed from this process, cannot make
  // the owner look alive.
  const std::string ended = std::to_string(EndedPid()) + "-" + OwnStart();
  const std::string self = std::to_string(getpid()) + "-" + OwnStart();
  const std::string reused = std::to_string(getpid()) + "-1";  // the pid, not the process
  const struct {
    const char* what;
    std::function<fs::path(const TemporaryDirectory&)> place;
    bool removed;
  } cases[] = {
      {"an ended owner's", [&](const TemporaryDirectory& t) { return MakeFolder(t.path(), ended); },
       true},
      {"one of a process with the pid of the owner, started later",
       [&](const TemporaryDirectory& t) { return MakeFolder(t.path(), reused); }, true},
      {"an ended owner's holding a link out",
       [&](const TemporaryDirectory& t) {
         const fs::path folder = MakeFolder(t.path(), ended);
         fs::create_symlink(t.path() / "outside", folder / "link");
         return folder;
       },
       true},
      {"a live owner's", [&](const TemporaryDirectory& t) { return MakeFolder(t.path(), self); },
       false},
      {"one that is not private",
       [&](const TemporaryDirectory& t) {
         const fs::path folder = MakeFolder(t.path(), ended);
         // Only the mode differs from the first case, so it alone must save the folder.
         chmod(folder.c_str(), 0755);
         return folder;
       },
       false},
      {"a link named like one",
       [&](const TemporaryDirectory& t) {
         const fs::path link = t.path() / (std::string(kPrefix) + "." + ended + ".AbC123");
         fs::create_directory(t.path() / "target");
         // The target is private and not empty, so a check that looked through the link would
         // accept it and the file would be lost.
         chmod((t.path() / "target").c_str(), 0700);
         std::ofstream(t.path() / "target" / "file") << "x";
         fs::create_symlink(t.path() / "target", link);
         return link;
       },
       false},
      {"a file named like one",
       [&](const TemporaryDirectory& t) {
         return t.Write(std::string(kPrefix) + "." + ended + ".AbC123", "x");
       },
       false},
      {"one of another prefix",
       [&](const TemporaryDirectory& t) {
         const fs::path folder = t.path() / ("tessaly-other." + ended + ".AbC123");
         fs::create_directory(folder);
         chmod(folder.c_str(), 0700);
         return folder;
       },
       false},
      {"one whose name says no owner",
       [&](const TemporaryDirectory& t) { return MakeFolder(t.path(), "x-1"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory tmp;
    const fs::path outside = tmp.Write("outside", "kept");
    const fs::path placed = c.place(tmp);
    PrivateFolder::RemoveAbandoned(tmp.path().string(), kPrefix);
    EXPECT_EQ(!fs::exists(fs::symlink_status(placed)), c.removed);
    EXPECT_TRUE(fs::exists(outside));
    // Only the link case makes a target; for the others the first half already holds.
    EXPECT_TRUE(!fs::exists(tmp.path() / "target") || fs::exists(tmp.path() / "target" / "file"))
        << "what a link named like a folder points to is left whole";
  }
}

TEST(PrivateFolder, AnotherUsersFolderIsNeverRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  TemporaryDirectory tmp;
  // Name and mode are those of a removable folder, leaving the user as the only reason to keep it.
  // Root could delete it, so permissions would not stop the sweep.
  const fs::path folder = MakeFolder(tmp.path(), std::to_string(EndedPid()) + "-" + OwnStart());
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  PrivateFolder::RemoveAbandoned(tmp.path().string(), kPrefix);
  EXPECT_TRUE(fs::exists(folder));
}

}  // namespace
