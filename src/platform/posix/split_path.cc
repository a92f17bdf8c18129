#include <cerrno>

#include "platform/win32.h"

namespace {

// Both separators count on every platform, as the runtime's splitter treats them.
bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

struct Component {
  wchar_t* buffer;
  std::size_t size;
  std::wstring_view text;
};

// A component is either not wanted (no buffer, size 0) or wanted with room for at least the NUL.
bool isValid(const Component& c) { return (c.buffer == nullptr) == (c.size == 0); }

void clear(Component& c) {
  if (c.buffer != nullptr && c.size > 0) c.buffer[0] = L'\0';
}

}  // namespace

errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, std::size_t driveSize, wchar_t* dir,
                      std::size_t dirSize, wchar_t* fname, std::size_t fnameSize, wchar_t* ext,
                      std::size_t extSize) {
  Component components[] = {
      {drive, driveSize, {}}, {dir, dirSize, {}}, {fname, fnameSize, {}}, {ext, extSize, {}}};
  bool valid = path != nullptr;
  for (const Component& c : components) valid = valid && isValid(c);
  if (!valid) {
    errno = EINVAL;
    return EINVAL;
  }

  std::wstring_view rest(path);
  if (rest.size() >= 2 && rest[1] == L':') {
    components[0].text = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (isSeparator(rest[i])) nameStart = i + 1;
  }
  components[1].text = rest.substr(0, nameStart);
  rest.remove_prefix(nameStart);
  const std::size_t dot = rest.rfind(L'.');
  if (dot != std::wstring_view::npos) {
    components[3].text = rest.substr(dot);
    rest = rest.substr(0, dot);
  }
  components[2].text = rest;

  for (const Component& c : components) {
    if (c.buffer != nullptr && c.text.size() >= c.size) {
      for (Component& other : components) clear(other);
      errno = ERANGE;
      return ERANGE;
    }
  }
  for (Component& c : components) {
    if (c.buffer == nullptr) continue;
    c.text.copy(c.buffer, c.text.size());
    c.buffer[c.text.size()] = L'\0';
  }
  return 0;
}
