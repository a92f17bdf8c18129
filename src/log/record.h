// The line a logger hands to its appenders: local time, level name and message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace comlib::log {

// "2019-03-07 09:05:02:041 DEBUG - message": zero-padded date and time, a colon before the
// milliseconds, the level name as given and the message, without a line break. A record is one
// line of text whoever chose its message: every control character (C0 and DEL) is written as
// "\u" and its code point in four hexadecimal digits, as script and JSON write it, so that no
// line break forges a line, no terminal obeys an escape sequence and no reader that splits lines
// at a separator splits one. A backslash stays as it is: the escapes are there to be seen, not
// to be decoded.
std::string formatRecord(const SYSTEMTIME& time, std::string_view levelName,
                         std::string_view message);

// How many characters of a URL a record shows. A page chooses its URLs and may navigate in a
// loop; logged whole, 1,000 navigations to a 60 KB URL would roll the shared log over a dozen
// times and push out everything the installation's other processes had logged. 2,048 is the
// longest URL path that Windows' URL functions take, which with a scheme and "://" makes the
// 2,083 characters that Windows browsers long allowed a URL: the URLs people meet are shown
// whole, and 1,000 navigations fill less than half a log file.
inline constexpr std::size_t kUrlCharactersInRecords = 2048;

// A URL as a message shows it, in the ANSI code page: its control characters, C1 (U+0080 to
// U+009F) as well as C0 and DEL, escaped as formatRecord escapes them (C1 needs it here: the code
// page keeps some of them as bytes of their own value, and others would become "?"), and cut
// after kUrlCharactersInRecords characters of that escaped text with "... (N more characters)",
// N counting the UTF-16 units left out of the URL. An escape or a surrogate pair is never cut.
std::string urlForRecord(const std::wstring& url);

}  // namespace comlib::log
