// The line a logger hands to its appenders: local time, level name and message.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32.h"

namespace comlib::log {

// "2019-03-07 09:05:02:041 DEBUG - message": zero-padded date and time, a colon before the
// milliseconds, the level name as given and the message bytes unchanged, without a line break.
std::string formatRecord(const SYSTEMTIME& time, std::string_view levelName,
                         std::string_view message);

}  // namespace comlib::log
