// The command-line parser on arbitrary UTF-16: the first input byte says whether the rest is
// UTF-8 (so that dictionary words are whole characters) or raw UTF-16LE code units, unpaired
// surrogates and NULs included. The parsed program, switches and arguments must be what the
// Windows split of the text gives, and the text GetCommandLineString makes of them must parse
// back to the same and be made again unchanged.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cef_command_line.h"
#include "require.h"
#include "standin/core/windows_command_line.h"
#include "utf16_input.h"

namespace {

// The program, switches and arguments the elements of a split command line stand for.
struct Parts {
  std::u16string program;
  std::map<std::u16string, std::u16string> switches;  // a later value replaces an earlier one
  std::vector<std::u16string> arguments;
};

Parts PartsOf(const std::vector<std::u16string>& elements) {
  Parts parts{elements[0], {}, {}};
  bool argumentsOnly = false;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const std::u16string_view element = elements[i];
    if (!argumentsOnly && element == u"--") {
      argumentsOnly = true;
      continue;
    }
    if (!argumentsOnly && element.starts_with(u"--")) {
      const std::u16string_view body = element.substr(2);
      const std::size_t equals = body.find(u'=');
      if (equals != 0 && !body.empty()) {
        parts.switches[std::u16string(body.substr(0, equals))] =
            equals == body.npos ? u"" : std::u16string(body.substr(equals + 1));
        continue;
      }
    }
    parts.arguments.emplace_back(element);
  }
  return parts;
}

void RequireParts(const CefCommandLine& commandLine, const Parts& parts) {
  FUZZ_REQUIRE(commandLine.GetProgram().ToString16() == parts.program);
  FUZZ_REQUIRE(commandLine.HasSwitches() == !parts.switches.empty());
  for (const auto& [name, value] : parts.switches) {
    FUZZ_REQUIRE(commandLine.HasSwitch(CefString(name)));
    FUZZ_REQUIRE(commandLine.GetSwitchValue(CefString(name)).ToString16() == value);
  }
  std::vector<CefString> arguments;
  commandLine.GetArguments(arguments);
  FUZZ_REQUIRE(arguments.size() == parts.arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    FUZZ_REQUIRE(arguments[i].ToString16() == parts.arguments[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = Utf16Input(data, size);
  const Parts parts = PartsOf(engine::SplitWindowsCommandLine(text));

  CefRefPtr<CefCommandLine> parsed = CefCommandLine::CreateCommandLine();
  parsed->InitFromString(CefString(text));
  RequireParts(*parsed, parts);

  const CefString written = parsed->GetCommandLineString();
  CefRefPtr<CefCommandLine> reread = CefCommandLine::CreateCommandLine();
  reread->InitFromString(written);
  RequireParts(*reread, parts);
  FUZZ_REQUIRE(reread->GetCommandLineString() == written);
  return 0;
}
