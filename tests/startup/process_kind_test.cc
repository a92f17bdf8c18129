/*
 * Checks how ClassifyProcess sorts command lines into renderer, other and browser. Each case's
 * switches become a fresh CefCommandLine, which is classified and then checked for leftover
 * references.
 */
#include "startup/process_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CefRefPtr<CefCommandLine> CommandLineOf(const std::vector<std::string>& switches) {
  // The program name comes first, so that the first switch is not taken for it.
  std::vector<const char*> argv{"tessaly-child"};
  for (const std::string& element : switches) argv.push_back(element.c_str());
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return commandLine;
}

// A type switch with an empty or absent value still gives Other; Browser needs the switch to be
// missing. A different switch with the value renderer, or a bare argument of that name, does not
// count.
TEST(ClassifyProcess, OnlyTheExactValueRendererMakesARenderer) {
  const struct {
    std::vector<std::string> switches;
    ProcessKind expected;
  } cases[] = {
      {{"--type=renderer"}, ProcessKind::Renderer},
      {{"--enable-foo", "--type=renderer", "--lang=de"}, ProcessKind::Renderer},
      {{"--type=Renderer"}, ProcessKind::Other},
      {{"--type=renderer "}, ProcessKind::Other},
      {{"--type=renderers"}, ProcessKind::Other},
      {{"--type="}, ProcessKind::Other},
      {{"--type"}, ProcessKind::Other},
      {{"--type=gpu-process"}, ProcessKind::Other},
      {{"--type=utility"}, ProcessKind::Other},
      {{}, ProcessKind::Browser},
      {{"--kind=renderer", "renderer"}, ProcessKind::Browser},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefCommandLine> commandLine = CommandLineOf(c.switches);
    const std::string described = CefString(commandLine->GetCommandLineString()).ToString();
    EXPECT_EQ(ClassifyProcess(commandLine), c.expected) << described;
    // Holds only while the local pointer is the sole owner, so keep no second copy of it in this
    // loop.
    EXPECT_TRUE(commandLine->HasOneRef()) << "the classification kept a reference: " << described;
  }
}

}  // namespace
