/*
 * Splits a command line in one pass from left to right. The program is read first by its own
 * simpler rule, then the arguments one by one; each reader returns the position where it stopped,
 * and the next step goes on from there. The result has at least one element, so an empty text
 * gives a single empty program.
 */
#include "standin/core/windows_command_line.h"

namespace engine {
namespace {

// A line break is not a blank here and becomes part of an argument.
bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Reads the program from the start of `text`; returns where the arguments begin.
std::size_t ReadProgram(std::u16string_view text, std::u16string& program) {
  if (!text.empty() && text[0] == u'"') {
    const std::size_t close = text.find(u'"', 1);
    // Without a closing quote the program takes the rest of the text. For "a b" c the close is at
    // 4, the program is a b, and reading goes on at 5.
    const std::size_t end = close == std::u16string_view::npos ? text.size() : close;
    program.assign(text.substr(1, end - 1));
    return end == text.size() ? end : end + 1;
  }
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  program.assign(text.substr(0, end));
  return end;
}

// Reads one argument starting at `position` (not a blank); returns where it ended.
std::size_t ReadArgument(std::u16string_view text, std::size_t position, std::u16string& argument) {
  bool quoted = false;
  while (position < text.size()) {
    const char16_t unit = text[position];
    if (unit == u'\\') {
      std::size_t backslashes = 0;
      while (position < text.size() && text[position] == u'\\') {
        ++backslashes;
        ++position;
      }
      if (position < text.size() && text[position] == u'"') {
        // Three backslashes and a quote give one backslash and a literal quote. After an even run
        // the quote is left unread, so the next turn of the loop handles it as an opening or
        // closing one.
        argument.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          argument.push_back(u'"');
          ++position;
        }
      } else {
        argument.append(backslashes, u'\\');
      }
    } else if (unit == u'"') {
      // Checked before the plain toggle, which would otherwise swallow both quotes. "a""b c" gives
      // a"b and then c, because the quoted part ends at the doubled quote.
      if (quoted && position + 1 < text.size() && text[position + 1] == u'"') {
        argument.push_back(u'"');
        quoted = false;
        position += 2;
      } else {
        quoted = !quoted;
        ++position;
      }
    } else if (IsBlank(unit) && !quoted) {
      break;
    } else {
      argument.push_back(unit);
      ++position;
    }
  }
  return position;
}

}  // namespace

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine) {
  std::vector<std::u16string> elements(1);
  std::size_t position = ReadProgram(commandLine, elements[0]);
  while (true) {
    while (position < commandLine.size() && IsBlank(commandLine[position])) ++position;
    if (position == commandLine.size()) break;
    // The element is added before it is read, so a bare "" still yields an empty argument. The
    // position is on a non-blank here, so each call moves forward and the loop ends.
    position = ReadArgument(commandLine, position, elements.emplace_back());
  }
  return elements;
}

}  // namespace engine
