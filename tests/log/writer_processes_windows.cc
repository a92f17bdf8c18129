/*
 * Starts the append helpers with the read end of one pipe as their standard input, then closes the
 * write end to let them all run at once. The process handles are kept until each writer has ended
 * and its exit code has been read. A writer that fails to start is found by comparing counts,
 * after the others have been released.
 */
#include <filesystem>

#include "platform/command_line.h"
#include "platform/win32.h"
#include "writer_processes.h"

namespace logtest {

namespace {

// The helper is built beside the test program.
std::wstring helperPath() {
  wchar_t testProgram[MAX_PATH];
  // The returned length does not include the terminating NUL.
  const DWORD length = GetModuleFileNameW(nullptr, testProgram, MAX_PATH);
  return (std::filesystem::path(std::wstring(testProgram, length)).parent_path() /
          L"log_append_helper.exe")
      .wstring();
}

std::wstring commandLine(const std::wstring& program, const std::vector<std::string>& arguments) {
  // The program goes first, as element 0, so the writer finds its own arguments from index 1.
  std::vector<std::wstring> elements = {program};
  for (const std::string& argument : arguments) elements.push_back(platform::Utf8ToWide(argument));
  return platform::JoinCommandLine(elements);
}

}  // namespace

testing::AssertionResult runWritersTogether(
    const std::vector<std::vector<std::string>>& argumentLists) {
  // Only the read end is inherited: the writers must not hold the write end, or their input
  // would never close.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    return testing::AssertionFailure() << "CreatePipe failed: " << GetLastError();
  }
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = helperPath();
  std::vector<HANDLE> writers;
  for (const std::vector<std::string>& arguments : argumentLists) {
    // CreateProcessW may write into the command line, so it needs a buffer that can be changed.
    std::wstring line = commandLine(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag all three standard handles are taken from the structure, so output and error
    // have to be filled in too.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
      CloseHandle(process.hThread);
      writers.push_back(process.hProcess);
    }
  }
  CloseHandle(readEnd);
  // This was the last write end, so the waiting writers now see the end of their input.
  CloseHandle(writeEnd);

  testing::AssertionResult result = testing::AssertionSuccess();
  if (writers.size() != argumentLists.size()) {
    result = testing::AssertionFailure() << "only " << writers.size() << " writers started";
  }
  for (HANDLE writer : writers) {
    // Starting at 1 keeps a failed wait from being reported with exit code 0.
    DWORD exitCode = 1;
    if (WaitForSingleObject(writer, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(writer, &exitCode) || exitCode != 0) {
      result = testing::AssertionFailure() << "a writer ended with exit code " << exitCode;
    }
    CloseHandle(writer);
  }
  return result;
}

}  // namespace logtest
