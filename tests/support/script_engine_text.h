// A message in the script engine's own words, which a page sees through the system (an uncaught
// error's text): the headless engine's two engines word some differently, so a test names the
// text of each and checks the one its build's engine gives.
#pragma once

namespace test_support {

constexpr const char* EngineText(const char* javascriptcore, const char* quickjs) {
#if defined(TESSALY_SCRIPT_QUICKJS)
  return quickjs;
#else
  return javascriptcore;
#endif
}

}  // namespace test_support
