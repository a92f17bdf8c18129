// The host's scenario reader on an arbitrary line. It must answer every line with a command,
// an error saying what is wrong, or nothing for a blank or comment line, and never throw. The
// arguments of a "send" must fit in a frame and come back unchanged from the wire and from
// the JSON form the host prints them in.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "require.h"
#include "scenario_reader.h"
#include "standin/wire/protocol.h"
#include "value_equality.h"
#include "value_json.h"

namespace {

using host_tool::Command;
using host_tool::CommandKind;

void CheckArguments(const Command& command) {
  FUZZ_REQUIRE(command.args != nullptr);
  CefRefPtr<CefListValue> frameArgs = CefListValue::Create();
  frameArgs->SetInt(0, command.browser);
  frameArgs->SetString(1, CefString(command.name));
  frameArgs->SetList(2, command.args);
  const std::string bytes = wire::EncodeFrame({wire::FrameKind::kMessage, frameArgs});
  FUZZ_REQUIRE(!bytes.empty());
  wire::FrameDecoder decoder;
  decoder.Feed(bytes);
  const std::optional<wire::Frame> frame = decoder.Next(nullptr);
  FUZZ_REQUIRE(frame && SameList(*frame->args->GetList(2), *command.args));

  int nonFinite = 0;
  const std::string json = host_tool::ListToJson(*command.args, nonFinite).dump();
  FUZZ_REQUIRE(nonFinite == 0);
  const host_tool::Json parsed = host_tool::Json::parse(json, nullptr, false);
  FUZZ_REQUIRE(parsed.is_array());
  std::string error;
  CefRefPtr<CefListValue> again = host_tool::JsonToList(parsed, wire::kMaxNestingDepth - 1, &error);
  FUZZ_REQUIRE(again && SameList(*again, *command.args));
}

void CheckCommand(const Command& command) {
  switch (command.kind) {
    case CommandKind::kSend: CheckArguments(command); break;
    case CommandKind::kLoad:
    case CommandKind::kResource:
      FUZZ_REQUIRE(!command.file || (command.html.empty() && !command.file->empty()));
      break;
    case CommandKind::kOpen:
    case CommandKind::kClose:
    case CommandKind::kEval: FUZZ_REQUIRE(command.browser >= 1); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  const host_tool::ScenarioLine read = host_tool::ReadScenarioLine(line, 1);
  FUZZ_REQUIRE(!(read.command && !read.error.empty()));
  if (read.command) CheckCommand(*read.command);

  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  const std::size_t first = line.find_first_not_of(" \t\r");
  const bool holdsNoCommand = first == line.npos || line[first] == '#';
  FUZZ_REQUIRE(holdsNoCommand == (!read.command && read.error.empty()));
  return 0;
}
