// The directory of the running executable, where config.ini and the log directory live.
#pragma once

#include <string>

// Drive and directory of the executable, ending in the platform's path separator.
std::wstring GetModuleDirectory();
