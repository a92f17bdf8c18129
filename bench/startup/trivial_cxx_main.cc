// An empty program that still loads the C++ runtime, as every program built on it does.
#include <iostream>

int main() {
  std::cout.flush();
  return 0;
}
