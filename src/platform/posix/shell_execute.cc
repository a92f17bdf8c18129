#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/posix/opener_pool.h"
#include "platform/win32.h"

extern char** environ;

namespace {

constexpr const char* kDefaultOpener = "xdg-open";
// Any value above 32 means success; this is the one Windows returns.
constexpr std::uintptr_t kSuccess = 42;

HINSTANCE result(std::uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

HINSTANCE failure(int error) {
  SetLastError(static_cast<DWORD>(error));
  return result(static_cast<std::uintptr_t>(error));
}

bool isOpenVerb(LPCWSTR operation) {
  if (operation == nullptr) return true;
  const std::wstring_view verb(operation);
  if (verb.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((verb[i] | 0x20) != L"open"[i]) return false;
  }
  return true;
}

const char* openerProgram() {
  const char* setting = std::getenv("TESSALY_SHELL_OPEN");
  return setting != nullptr && *setting != '\0' ? setting : kDefaultOpener;
}

int errorForSpawn(int error) {
  switch (error) {
    case ENOENT:
    case ENAMETOOLONG:
    case ELOOP: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES:
    case EPERM:
    case ETXTBSY: return SE_ERR_ACCESSDENIED;
    case ENOEXEC: return static_cast<int>(ERROR_BAD_FORMAT);
    // EAGAIN among them: no room for another process, or for another opener.
    default: return SE_ERR_OOM;
  }
}

// Signals the caller may ignore must not stay ignored in the opener.
void resetSignals(posix_spawnattr_t& attributes) {
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int spawnOpener(const std::string& target, const std::string& directory, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Not even a descriptor that a library of this process left inheritable (the script engine
  // keeps its random source open so) may reach the opener: it gets the standard three only.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  resetSignals(attributes);

  const char* program = openerProgram();
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(target.c_str()), nullptr};
  const int error = posix_spawnp(pid, program, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

// The desktop's opener gets the target as its one argument, with no shell in between, so nothing
// in a URL is ever expanded or run. Parameters belong to programs, not to documents or URLs, and
// are not passed on.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT showCommand) {
  if (!isOpenVerb(operation)) return failure(SE_ERR_NOASSOC);
  if (file == nullptr || *file == L'\0') return failure(SE_ERR_FNF);
  std::string workingDirectory;
  if (directory != nullptr && *directory != L'\0') {
    const std::filesystem::path path = platform::WidePath(directory);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return failure(SE_ERR_PNF);
    workingDirectory = path.native();
  }
  const std::string target = platform::WideToUtf8(file);
  // The caller never waits for the opener; the pool does, and refuses openers beyond a few.
  const int error =
      platform::StartOpener([&](pid_t* pid) { return spawnOpener(target, workingDirectory, pid); });
  if (error != 0) return failure(errorForSpawn(error));
  return result(kSuccess);
}
