// The Windows tessaly-child.exe, run from copies of the build's installation: the real profile
// calls read its config.ini, its log lands beneath it whatever its folder is called, the
// processes it starts get ComSpec, and its exit codes are the engine's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "file_contents.h"
#include "installation.h"
#include "platform/win32.h"
#include "temporary_log_directory.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;
using test_support::WriteWholeFile;

constexpr DWORD kTimeoutMs = 60'000;

struct ChildRun {
  // Stays at -100 when the child could not be started, which none of the expected codes equals.
  int exitCode = -100;  // as the process entry returned it
  std::string stderrText;
};

// Runs the child with `arguments` and collects what it writes to standard error.
ChildRun RunChild(const fs::path& child, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  // CreatePipe made both ends inheritable and the child is started with handle inheritance on, so
  // the read end is taken out here and only the write end goes to the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // Standard output shares the pipe, so stderrText holds both streams, and a case that expects an
  // empty text also expects nothing on standard output.
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  // The quotes keep a path with a space, such as one in "installation 0", together as the first
  // argument.
  std::wstring commandLine = L"\"" + child.wstring() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  // The parent's own write handle has to go before the read loop: ReadFile reports the end of the
  // pipe only once every write handle is closed, so keeping this one would block the loop forever.
  CloseHandle(writeEnd);
  ChildRun run;
  if (!started) {
    CloseHandle(readEnd);
    ADD_FAILURE() << "cannot start " << child.string() << ": error " << GetLastError();
    return run;
  }
  char chunk[4096];
  DWORD got = 0;
  // Reading comes before the wait because a child that fills the pipe blocks until somebody
  // empties it and would then never exit.
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    run.stderrText.append(chunk, got);
  }
  CloseHandle(readEnd);
  // The end of the output is not yet the end of the process, and its exit code is final only after
  // it has ended.
  if (WaitForSingleObject(process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << "the child did not end";
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  // Windows exit codes are unsigned: an engine result of -1 arrives as 4294967295, and the cast
  // makes it -1 again.
  run.exitCode = static_cast<int>(exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

fs::path LogDirectory(const fs::path& installation) { return installation / "log" / "tessaly"; }

class InstalledChildTest : public ::testing::Test {
 protected:
  // Gives the caller a copy of its own under the scratch directory, so that config files, logs and
  // replaced libraries of one copy do not reach another.
  fs::path Install(const fs::path& folder) {
    const fs::path installation = scratch_.path() / folder;
    test_support::CopyInstallation(installation);
    return installation;
  }

  TemporaryLogDirectory scratch_;
};

struct ExitCase {
  const wchar_t* arguments;
  int exitCode;
  const char* stderrText;
};

TEST_F(InstalledChildTest, ExitCodesAreTheEngines) {
  const fs::path child = Install("installation") / test_support::kChildProgramName;
  const ExitCase cases[] = {
      {L"", -1, ""},       {L"--type=gpu-process", 0, ""}, {L"--type=utility --lang=en", 0, ""},
      {L"--type=", 0, ""}, {L"--type=Renderer", 0, ""},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.arguments));
    const ChildRun run = RunChild(child, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.stderrText, c.stderrText);
  }
}

struct EngineCase {
  const char* what;
  const char* engineFile;  // what lies beside the engine library as the renderer engine
  int exitCode;
  const char* stderrText;  // "{engine}": the renderer engine's path
};

// A renderer loads the renderer engine from beside the engine library, whatever the folder is
// called, and says plainly what kept it from running one.
TEST_F(InstalledChildTest, ARendererRunsTheEngineBesideTheEngineLibrary) {
  const EngineCase cases[] = {
      {"none", nullptr, 1,
       "tessaly: this build has no renderer: there is no renderer engine {engine}\r\n"},
      {"an engine", FAKE_RENDERER_ENGINE, 42, "fake renderer engine ran with an application\r\n"},
      {"a library that is no engine", COMSPEC_PROBE_ENGINE, 1,
       "tessaly: the renderer engine {engine} does not export tessaly_headless_backend\r\n"},
      {"a file that is no library", "", 1, "tessaly: cannot load the renderer engine {engine}: "},
  };
  int index = 0;
  for (const EngineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path installation =
        Install(fs::path(u8"renderer \u4e2d") += " " + std::to_string(index++));
    const fs::path engine = installation / "libtessaly_headless.dll";
    fs::remove(engine);
    if (c.engineFile && *c.engineFile) fs::copy_file(c.engineFile, engine);
    if (c.engineFile && !*c.engineFile) WriteWholeFile(engine, "not a library");
    std::string expected = c.stderrText;
    const std::size_t placeholder = expected.find("{engine}");
    if (placeholder != std::string::npos) {
      expected.replace(placeholder, 8, platform::WideToUtf8(engine.wstring()));
    }

    const ChildRun run =
        RunChild(installation / test_support::kChildProgramName, L"--type=renderer --ipc-fd=3");
    EXPECT_EQ(run.exitCode, c.exitCode);
    // A system message ends the last case's text, in the system's words.
    if (c.engineFile && !*c.engineFile) {
      EXPECT_EQ(run.stderrText.substr(0, expected.size()), expected);
      EXPECT_GT(run.stderrText.size(), expected.size() + 2);
    } else {
      EXPECT_EQ(run.stderrText, expected);
    }
  }
}

// The installation's own engine runs the renderer, and tells why it cannot without its channel.
TEST_F(InstalledChildTest, TheInstalledEngineRunsARendererThatNeedsItsChannel) {
  const struct {
    const wchar_t* channel;
    const char* why;
  } cases[] = {
      {L"", "--ipc-fd needs a descriptor's number"},
      {L"--ipc-fd=three", "--ipc-fd needs a descriptor's number"},
      {L"--ipc-fd=987", "descriptor 987 is not open"},
  };
  const fs::path child = Install(u8"installed \u4e2d") / test_support::kChildProgramName;
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.channel));
    const ChildRun run = RunChild(child, std::wstring(L"--type=renderer ") + c.channel);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.stderrText,
              std::string("tessaly-child: a renderer needs the browser process's channel "
                          "(--ipc-fd=N, an open socket descriptor): ") +
                  c.why + "\r\n");
  }
}

struct ConfigCase {
  const char* what;
  const char* configIni;  // nullptr: none
  bool logFileExpected;
};

// Only the log file shows what the child read: a level other than 4 makes it.
TEST_F(InstalledChildTest, ConfigBesideTheExecutableDecidesTheLogAndTheLogFolderIsMade) {
  // "[Logging]" shows that a section name has to match whole, not just begin with "Log". A missing
  // level gives the same result as level 4.
  const ConfigCase cases[] = {
      {"no config.ini", nullptr, false},
      {"level 4", "[Log]\r\nLevel=4\r\n", false},
      {"level 1", "[Log]\r\nLevel=1\r\n", true},
      {"level 0, section and key in other case", "[log]\r\nlevel=0\r\n", true},
      {"level 1 in another section", "[Logging]\r\nLevel=1\r\n", false},
  };
  // Numbers the folders from "installation 0" to "installation 4", so a log file left by one case
  // cannot satisfy the next.
  int index = 0;
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path installation = Install("installation " + std::to_string(index++));
    if (c.configIni) WriteWholeFile(installation / "config.ini", c.configIni);
    const ChildRun run =
        RunChild(installation / test_support::kChildProgramName, L"--type=gpu-process");
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    // The folder is expected in every case, even where logging stays off.
    EXPECT_TRUE(fs::is_directory(LogDirectory(installation)));
    EXPECT_EQ(fs::exists(LogDirectory(installation) / "tessaly.log"), c.logFileExpected);
  }
}

// Folder names that the ANSI code page holds and names it cannot: each keeps its log inside.
TEST_F(InstalledChildTest, LogStaysInsideTheInstallationWhateverItsFolderIsCalled) {
  const fs::path folders[] = {u8"caf\u00e9", u8"\u4e2d\u6587", u8"\u65e5\u672c"};
  // Grows by one name per round and must equal the whole listing of the scratch directory, so a
  // log written under a garbled folder name would show up as an extra entry.
  std::set<fs::path> expected;
  for (const fs::path& folder : folders) {
    const std::u8string name = folder.u8string();
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const fs::path installation = Install(folder);
    WriteWholeFile(installation / "config.ini", "[Log]\r\nLevel=1\r\n");
    const ChildRun run =
        RunChild(installation / test_support::kChildProgramName, L"--type=utility");
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_TRUE(fs::exists(LogDirectory(installation) / "tessaly.log"));
    expected.insert(folder);
    std::set<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.path())) {
      entries.insert(entry.path().filename());
    }
    EXPECT_EQ(entries, expected);
  }
}

// With an engine library whose sub-process starts a program, that program reports the ComSpec
// it got. The child's own environment had another one.
TEST_F(InstalledChildTest, ProcessesTheChildStartsGetTheDummyShellBesideIt) {
  const fs::path installation = Install(u8"probe \u4e2d");
  // The probe must carry the engine's file name to be loaded in its place, and copy_file without
  // options fails if the target exists, so the real library is removed first.
  fs::remove(installation / "libtessaly_engine.dll");
  fs::copy_file(COMSPEC_PROBE_ENGINE, installation / "libtessaly_engine.dll");
  fs::copy_file(COMSPEC_REPORT, installation / "comspec_report.exe");
  // RunChild passes no environment block, so the child inherits this value; finding it in the
  // report would mean that the child had not replaced it.
  SetEnvironmentVariableW(L"ComSpec", L"C:\\windows\\system32\\cmd.exe");

  const ChildRun run = RunChild(installation / test_support::kChildProgramName, L"--type=utility");
  // Zero needs the whole chain to work: the probe returns 2 if the report program does not start,
  // and otherwise passes on its code, 4 without a ComSpec and 5 after a failed write.
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const std::wstring expected = installation.wstring() + L"\\dummy_cmd.exe";
  EXPECT_EQ(ReadWholeFile(installation / "comspec.txt"), platform::WideToUtf8(expected));
}

}  // namespace
