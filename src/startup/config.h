// The configuration every process reads at start-up: the log directory, the logging set-up
// and the navigation filter, all from config.ini in the module directory.
#pragma once

#include <string>

// Never throws: a process must start even when its directory is unwritable or config.ini is
// missing.
void InitLogAndConfig();

// The same for a given module directory (ending in the path separator).
void InitLogAndConfigIn(const std::wstring& moduleDirectory);

// The BeforeNavigation value of section UrlFilter; empty when absent, or when it is too long to
// read in 52,428,800 units.
std::wstring ReadUrlFilter(const std::wstring& configPath);
