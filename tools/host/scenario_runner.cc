#include "scenario_runner.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "local_file.h"
#include "scenario_reader.h"

namespace host_tool {

bool ScenarioRunner::Run(const Command& command, int lineNumber) {
  std::string html = command.html;
  std::string url = command.url;
  if (command.file) {
    std::string error;
    std::optional<std::string> content = ReadLocalFile(*command.file, &error);
    if (!content) {
      printer_.PrintError("line " + std::to_string(lineNumber) + ": " + error);
      return !driver_.ChildEnded();
    }
    html = std::move(*content);
    if (url.empty()) url = FileUrl(*command.file);
  }

  switch (command.kind) {
    case CommandKind::kOpen: driver_.Open(command.browser); break;
    case CommandKind::kLoad: driver_.Load(command.browser, url, html); break;
    case CommandKind::kResource: driver_.AddResource(url, html); break;
    case CommandKind::kSend:
      driver_.SendMessage(command.browser, command.name, command.args);
      break;
    case CommandKind::kEval: driver_.Eval(command.browser, command.frame, command.code); break;
    case CommandKind::kRespond: driver_.Respond(command.request, command.answer); break;
    case CommandKind::kIdle: driver_.Idle(); break;
    case CommandKind::kGc: driver_.CollectGarbage(); break;
    case CommandKind::kClose: driver_.Close(command.browser); break;
    case CommandKind::kQuit: driver_.Quit(); return false;
  }
  return !driver_.ChildEnded();
}

void ScenarioRunner::RunLines(LineReader& lines) {
  int lineNumber = 0;
  while (!driver_.ChildEnded()) {
    if (std::optional<std::string> text = lines.TakeLine()) {
      const ScenarioLine line = ReadScenarioLine(*text, ++lineNumber);
      if (!line.error.empty()) printer_.PrintError(line.error);
      if (line.command && !Run(*line.command, lineNumber)) return;
      continue;
    }
    if (lines.AtEnd()) {
      if (lines.error() != 0) {
        printer_.PrintError(std::string("cannot read the scenario: ") +
                            std::strerror(lines.error()));
      }
      return;
    }
    pollfd sources[] = {{lines.fd(), POLLIN, 0}, {driver_.ChannelFd(), POLLIN, 0}};
    if (poll(sources, 2, -1) < 0) {
      if (errno == EINTR) continue;
      printer_.PrintError(std::string("cannot wait for the scenario: ") + std::strerror(errno));
      return;
    }
    if (sources[1].revents != 0) driver_.TakeAvailable();
    if (sources[0].revents != 0) lines.ReadMore();
  }
}

}  // namespace host_tool
