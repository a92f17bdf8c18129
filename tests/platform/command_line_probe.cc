// Prints the command line the process finds without having recorded its arguments.
#include <cstdio>

#include "platform/win32.h"

int main() {
  const std::string line = platform::WideToUtf8(GetCommandLineW());
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
