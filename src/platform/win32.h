// The Windows calls the system makes, with their Windows names and signatures.
//
// On Windows this header is <windows.h> itself, and the calls go straight to the system. On
// POSIX it declares them, and they are emulated with the documented Windows behaviour that the
// system relies on. Either way, the `platform` namespace at the end holds the few helpers the
// system needs beyond the Windows calls.
//
// Wide strings: `wchar_t` text is UTF-16 on every platform. Where `wchar_t` is 32 bits wide
// (POSIX), each element holds one UTF-16 code unit, so lengths, buffer sizes and comparisons
// mean exactly what they mean on Windows. Convert to native text only through the helpers at
// the end of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>, which these need.
#include <shellapi.h>
#include <stdlib.h>
// The engine's exceptions have a GetMessage member, which this macro of the window-message call
// (never one the system makes) would rename to GetMessageA only where <windows.h> came first:
// a class that overrides it after this header would then override nothing.
#undef GetMessage

#else

using BOOL = int;
using INT = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SIZE_T = std::uintptr_t;  // pointer width: 32 bits on the Windows target
using PSIZE_T = SIZE_T*;
using WCHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPBOOL = BOOL*;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HWND = void*;
using errno_t = int;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
inline constexpr DWORD MAX_PATH = 260;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;

inline constexpr INT SW_SHOW = 5;

// ShellExecuteW results at or below 32 are these errors.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_NOASSOC = 31;

inline constexpr std::size_t _MAX_DRIVE = 3;
inline constexpr std::size_t _MAX_DIR = 256;
inline constexpr std::size_t _MAX_FNAME = 256;
inline constexpr std::size_t _MAX_EXT = 256;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Process and module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
LPWSTR GetCommandLineW();
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
UINT SetErrorMode(UINT mode);
HANDLE GetCurrentProcess();
BOOL GetProcessWorkingSetSize(HANDLE process, PSIZE_T minimumWorkingSetSize,
                              PSIZE_T maximumWorkingSetSize);
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimumWorkingSetSize,
                              SIZE_T maximumWorkingSetSize);
DWORD GetLastError();
void SetLastError(DWORD error);

// The C runtime's path splitter.
errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, std::size_t driveSize, wchar_t* dir,
                      std::size_t dirSize, wchar_t* fname, std::size_t fnameSize, wchar_t* ext,
                      std::size_t extSize);

// Profile (INI) files.
UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName);

// Time.
void GetLocalTime(SYSTEMTIME* systemTime);

// Text conversion.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int wideCharCount,
                        LPSTR multiByteStr, int multiByteCount, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int multiByteCount,
                        LPWSTR wideCharStr, int wideCharCount);

// Debugger output.
void OutputDebugStringA(LPCSTR outputString);
void OutputDebugStringW(LPCWSTR outputString);

// Shell.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT showCommand);

#endif  // _WIN32

// What the system needs beyond the Windows calls, and what other layers hook into.
namespace platform {

// The separator that ends the module directory and joins path elements.
#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
#else
inline constexpr wchar_t kPathSeparator = L'/';
#endif

// Both working-set limits at this value ask SetProcessWorkingSetSize to trim the working set
// instead of setting limits.
inline constexpr SIZE_T kTrimWorkingSet = std::numeric_limits<SIZE_T>::max();

#ifndef _WIN32
// Records the process's arguments, so that GetCommandLineW can give them back as one
// Windows-quoted command line. Called once by the POSIX `main` before anything else.
void SetCommandLineFromArgv(int argc, const char* const* argv);

// Makes GetModuleFileNameW(nullptr, ...) name `path` (UTF-8) instead of the running executable.
// A library that another program loads can host the system in that program's process (the
// WebKit back end's extension in WebKit's web process); the system's installation folder, where
// its configuration and log live, is then that library's own folder. Called before the system
// reads it.
void SetMainModulePath(std::string_view path);
#endif

// A receiver of the text of every OutputDebugString* call of the process, as UTF-8. On POSIX the
// sink is where the text goes: without one it is dropped, unless the environment variable
// TESSALY_DEBUG_OUTPUT is "stderr". On Windows the debugger gets the text all the same, and the
// sink gets what a debugger of the narrow interface gets: the text in the ANSI code page, up to
// its first NUL. An empty function removes the sink.
using DebugOutputSink = std::function<void(std::string_view utf8)>;
void SetDebugOutputSink(DebugOutputSink sink);

// UTF-16 code units (one per wchar_t) to and from UTF-8. Invalid input is replaced with U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view utf8);

// A UTF-16 path as a native path for the standard file-system library. On POSIX, backslashes
// stay ordinary file-name characters.
std::filesystem::path WidePath(std::wstring_view wide);

// A narrow path in the ANSI code page as a native path (the conversion Windows makes when a
// narrow path reaches a file-system call).
std::filesystem::path AnsiPath(std::string_view ansi);

}  // namespace platform
