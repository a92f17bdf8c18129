// The navigation filter list read from config.ini at start-up: URL prefixes separated by ";".
// Written once by the process entry before the engine starts, read by the navigation policy.
#pragma once

#include <string>

extern std::wstring g_urlFilter;
