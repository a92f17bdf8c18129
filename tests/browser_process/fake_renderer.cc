// A stand-in renderer that speaks the channel's protocol and nothing else, so that the host
// side is tested without the headless engine.
//
// It says it is ready (unless --fake-silent), answers idle and garbage-collection requests,
// reports a load of the main frame (and of one sub-frame) or cancels it when the page is
// "cancel", echoes eval code as its result ("throw X" throws X), exits on quit with the code of
// --fake-quit-code=N, and exits when the channel ends. Messages are echoed back as
// "echo:NAME" with the same arguments, except these, which act:
//   ask [request]    sends a query with that request (context 7, request ids from 1)
//   crash [signal]   ends the process with that signal
//   exit [code]      exits with that code at once
//   hang []          stops reading and waits to be killed
//   garbage []       writes a frame that does not decode and one with arguments of the wrong
//                    types, then a message "after-garbage"
//   argv []          replies "argv" with its command line
//   fds []           replies "fds" with the descriptors it has open
//   hold-channel []  starts a process that keeps the channel open until killed, as a program a
//                    renderer starts may; replies "holder" with its pid
//   env [NAME]       replies "env" with the variable's value, or nothing when it is not set
//   report []        sends a console line, debugger output and an error
//   nan []           replies "nan" with a NaN and an infinity
//   say [name, args] sends the message `name` with the list `args`, as the system would
//   throw [message]  reports an uncaught page error thrown at file:///p.html:3:7
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "standin/wire/protocol.h"

namespace {

using wire::FrameKind;

struct Fake {
  wire::Channel* channel;
  std::vector<std::string> argv;
  int quitCode = 0;
  int lastQuery = 0;

  void Send(FrameKind kind, CefRefPtr<CefListValue> args) { channel->Send({kind, args}); }

  void Reply(int browser, const std::string& name, CefRefPtr<CefListValue> args) {
    CefRefPtr<CefListValue> frame = CefListValue::Create();
    frame->SetInt(0, browser);
    frame->SetString(1, name);
    frame->SetList(2, args);
    Send(FrameKind::kRendererMessage, frame);
  }

  void Load(const CefListValue& args) {
    const int browser = args.GetInt(0);
    const CefString url = args.GetString(1);
    const std::string html = args.GetString(2).ToString();
    CefRefPtr<CefListValue> frame = CefListValue::Create();
    frame->SetInt(0, browser);
    frame->SetString(1, "1");
    frame->SetString(2, url);
    if (html == "cancel") {
      Send(FrameKind::kCancelled, frame);
      return;
    }
    if (html == "query") Ask(browser, "from-load");
    CefRefPtr<CefListValue> sub = frame->Copy();
    sub->SetString(1, "2");
    sub->SetString(2, "about:srcdoc");
    sub->SetBool(3, false);
    Send(FrameKind::kLoaded, sub);
    frame->SetBool(3, true);
    Send(FrameKind::kLoaded, frame);
  }

  void Ask(int browser, const CefString& request) {
    CefRefPtr<CefListValue> query = CefListValue::Create();
    query->SetInt(0, 5);
    query->SetInt(1, 0);
    query->SetBool(2, true);
    query->SetInt(3, 7);
    query->SetInt(4, ++lastQuery);
    query->SetString(5, request);
    query->SetBool(6, false);
    Reply(browser, "cefQueryMsg", query);
  }

  void Garbage(int browser) {
    // A frame of an unknown kind, and a console frame whose browser is a string.
    const char unknownKind[] = {1, 0, 0, 0, static_cast<char>(200)};
    (void)!write(channel->fd(), unknownKind, sizeof unknownKind);
    CefRefPtr<CefListValue> wrongTypes = CefListValue::Create();
    wrongTypes->SetString(0, "one");
    wrongTypes->SetString(1, "1");
    wrongTypes->SetString(2, "log");
    wrongTypes->SetString(3, "never shown");
    Send(FrameKind::kConsole, wrongTypes);
    Reply(browser, "after-garbage", CefListValue::Create());
  }

  CefRefPtr<CefListValue> OpenDescriptors() {
    CefRefPtr<CefListValue> fds = CefListValue::Create();
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) return fds;
    while (const dirent* entry = readdir(directory)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != dirfd(directory)) fds->SetInt(fds->GetSize(), fd);
    }
    closedir(directory);
    return fds;
  }

  void Report(int browser) {
    CefRefPtr<CefListValue> console = CefListValue::Create();
    console->SetInt(0, browser);
    console->SetString(1, "1");
    console->SetString(2, "warn");
    console->SetString(3, "careful");
    Send(FrameKind::kConsole, console);
    CefRefPtr<CefListValue> debug = CefListValue::Create();
    debug->SetString(0, "a trace\n");
    Send(FrameKind::kDebugOutput, debug);
    CefRefPtr<CefListValue> error = CefListValue::Create();
    error->SetString(0, "no resource for http://missing/");
    Send(FrameKind::kError, error);
  }

  void Message(const CefListValue& args) {
    const int browser = args.GetInt(0);
    const std::string name = args.GetString(1).ToString();
    CefRefPtr<CefListValue> payload = args.GetList(2);
    if (name == "ask") {
      Ask(browser, payload->GetString(0));
    } else if (name == "crash") {
      signal(payload->GetInt(0), SIG_DFL);
      raise(payload->GetInt(0));
    } else if (name == "exit") {
      _exit(payload->GetInt(0));
    } else if (name == "hang") {
      while (true) pause();
    } else if (name == "garbage") {
      Garbage(browser);
    } else if (name == "argv") {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      for (const std::string& argument : argv) list->SetString(list->GetSize(), argument);
      Reply(browser, "argv", list);
    } else if (name == "fds") {
      Reply(browser, "fds", OpenDescriptors());
    } else if (name == "hold-channel") {
      const pid_t holder = fork();
      if (holder == 0) {
        while (true) pause();
      }
      CefRefPtr<CefListValue> list = CefListValue::Create();
      list->SetInt(0, holder);
      Reply(browser, "holder", list);
    } else if (name == "env") {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      if (const char* value = std::getenv(payload->GetString(0).ToString().c_str())) {
        list->SetString(0, value);
      }
      Reply(browser, "env", list);
    } else if (name == "report") {
      Report(browser);
    } else if (name == "nan") {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      list->SetDouble(0, std::numeric_limits<double>::quiet_NaN());
      list->SetDouble(1, std::numeric_limits<double>::infinity());
      Reply(browser, "nan", list);
    } else if (name == "say") {
      Reply(browser, payload->GetString(0).ToString(), payload->GetList(1));
    } else if (name == "throw") {
      const wire::PageErrorReport report{browser,
                                         "1",
                                         payload->GetString(0).ToString(),
                                         "file:///p.html",
                                         3,
                                         7,
                                         "f@file:///p.html:3:7"};
      Send(FrameKind::kPageError, report.ToArguments());
    } else {
      Reply(browser, "echo:" + name, payload);
    }
  }

  void Eval(const CefListValue& args) {
    const std::string code = args.GetString(3).ToString();
    CefRefPtr<CefListValue> result = CefListValue::Create();
    result->SetInt(0, args.GetInt(0));
    const bool throws = code.starts_with("throw ");
    result->SetBool(1, !throws);
    result->SetString(2, throws ? code.substr(6) : code);
    Send(FrameKind::kEvalResult, result);
  }

  // False once the renderer is to end.
  bool Handle(const wire::Frame& frame) {
    switch (frame.kind) {
      case FrameKind::kLoad: Load(*frame.args); break;
      case FrameKind::kMessage: Message(*frame.args); break;
      case FrameKind::kEval: Eval(*frame.args); break;
      case FrameKind::kIdle:
      case FrameKind::kCollectGarbage: {
        CefRefPtr<CefListValue> done = CefListValue::Create();
        done->SetInt(0, frame.args->GetInt(0));
        Send(FrameKind::kIdleDone, done);
        break;
      }
      case FrameKind::kQuit: return false;
      default: break;
    }
    return true;
  }
};

int ChannelFd(const std::vector<std::string>& argv) {
  const std::string prefix = std::string("--") + wire::kChannelSwitch + "=";
  for (const std::string& argument : argv) {
    if (argument.starts_with(prefix)) return std::atoi(argument.c_str() + prefix.size());
  }
  return -1;
}

bool Has(const std::vector<std::string>& argv, std::string_view flag) {
  for (const std::string& argument : argv) {
    if (argument == flag) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const int fd = ChannelFd(arguments);
  if (fd < 0) return 64;
  wire::Channel channel(fd);
  Fake fake{&channel, arguments};
  for (const std::string& argument : arguments) {
    if (argument.starts_with("--fake-quit-code=")) fake.quitCode = std::atoi(argument.c_str() + 17);
  }
  const bool silent = Has(arguments, "--fake-silent");
  if (!silent) fake.Send(FrameKind::kReady, CefListValue::Create());
  while (true) {
    std::optional<wire::Frame> frame = channel.Receive(-1);
    if (!frame) {
      if (channel.Closed()) return 0;
      continue;
    }
    if (!silent && !fake.Handle(*frame)) return fake.quitCode;
  }
}
