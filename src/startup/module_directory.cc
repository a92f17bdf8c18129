/*
 * Finds the executable's folder by splitting its full path and joining drive and directory again,
 * which drops file name and extension.
 */
#include "startup/module_directory.h"

#include "platform/win32.h"

std::wstring GetModuleDirectory() {
  wchar_t modulePath[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
  wchar_t drive[MAX_PATH] = {};
  wchar_t directory[MAX_PATH] = {};
  _wsplitpath_s(modulePath, drive, MAX_PATH, directory, MAX_PATH, nullptr, 0, nullptr, 0);
  return std::wstring(drive) + directory;
}
