// The child's installation that every build lays out in BUILD/install, and copies of it: tests
// run the child as it ships, from a folder of its own.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

#ifdef _WIN32
inline constexpr char kChildProgramName[] = "tessaly-child.exe";
#else
inline constexpr char kChildProgramName[] = "tessaly-child";
#endif

std::filesystem::path BuildInstallation();

// Copies the programs and libraries of the installation `from` into `target`, made with its
// parents where missing, and leaves out its config.ini and any log, so that each copy starts
// unconfigured.
// On POSIX, files are hard links where the file system allows, as no test writes to them; on
// Windows they are copies, since a library that one copy's child has loaded cannot be replaced
// in another copy through a link to the same file.
void CopyInstallation(const std::filesystem::path& target,
                      const std::filesystem::path& from = BuildInstallation());

// The child of one unconfigured copy, made on first use and removed when the test program ends,
// for tests that need no installation of their own.
std::string SharedInstalledChild();

}  // namespace test_support
