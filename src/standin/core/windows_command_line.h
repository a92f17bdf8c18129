// How Windows splits one command-line text into its elements. The quoting that makes an element
// come back unchanged from this split is the platform layer's (platform/command_line.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The program, then the arguments. Blanks (space, tab) separate elements; double quotes group.
// In the arguments, 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part, 2n+1 give n and a literal quote, and two quotes inside a quoted part
// give one literal quote and end that part. The program ends at the first blank, or is the text
// between a leading quote and the next, and no backslash in it is special.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine);

}  // namespace engine
