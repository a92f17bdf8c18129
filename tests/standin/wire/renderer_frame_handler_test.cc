/*
 * Checks how a decoded frame is turned into one call on a renderer's frame handler. Each frame is
 * built from a kind and an argument list, encoded to bytes and decoded again, then dispatched to a
 * handler that records what it was given. One handler overrides the calls for the kinds a renderer
 * takes and writes each as a line of text; the other takes only quit, so that the remaining kinds
 * show up as not taken. A last test skips dispatch and turns a message frame straight into a
 * process message.
 */
#include "standin/wire/renderer_frame_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using wire::Frame;
using wire::FrameKind;

// Builds a list in the order given, keeping numbers and strings as separate types; List({7, "u"})
// holds an int at 0 and a string at 1. No entries give an empty list, as the quit frames use.
CefRefPtr<CefListValue> List(std::initializer_list<std::variant<int, std::string>> entries) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const auto& entry : entries) {
    if (const int* number = std::get_if<int>(&entry)) {
      // The current size is the first free index, so each entry lands just after the one before
      // it.
      list->SetInt(list->GetSize(), *number);
    } else {
      list->SetString(list->GetSize(), std::get<std::string>(entry));
    }
  }
  return list;
}

// The frame as the receiving end of a channel hands it out.
Frame Received(FrameKind kind, CefRefPtr<CefListValue> args) {
  // Going through the bytes means the handlers see arguments the decoder rebuilt, not the list
  // object the test made.
  wire::FrameDecoder decoder;
  decoder.Feed(wire::EncodeFrame(Frame{kind, std::move(args)}));
  std::string error;
  std::optional<Frame> frame = decoder.Next(&error);
  EXPECT_TRUE(frame) << error;
  // EXPECT_TRUE does not stop the test, so a failed decode still has to return a usable frame: the
  // same kind with an empty list.
  return frame ? *frame : Frame{kind, CefListValue::Create()};
}

// Writes down every call as a line.
class RecordingHandler final : public wire::RendererFrameHandler {
 public:
  void OnOpenBrowser(int browser) override { Note("open " + std::to_string(browser)); }
  void OnCloseBrowser(int browser) override { Note("close " + std::to_string(browser)); }
  void OnLoad(int browser, std::string url, std::string html) override {
    Note("load " + std::to_string(browser) + " " + url + " " + html);
  }
  void OnResource(std::string url, std::string html) override {
    Note("resource " + url + " " + html);
  }
  void OnMessage(int browser, Frame& frame) override {
    CefRefPtr<CefProcessMessage> message = wire::TakeProcessMessage(frame);
    Note("message " + std::to_string(browser) + " " + message->GetName().ToString() + " " +
         message->GetArgumentList()->GetString(0).ToString());
  }
  // The line ends with the frame's own kind, which shows that the frame reaches the handler still
  // carrying it beside the parsed request.
  void OnEval(const wire::EvalRequest& eval, Frame& frame) override {
    Note("eval " + std::to_string(eval.request) + " " + std::to_string(eval.browser) + " " +
         eval.frame + " " + eval.code.ToString() + " of kind " +
         std::to_string(static_cast<int>(frame.kind)));
  }
  // Two kinds arrive here, told apart only by the flag: kIdle with 4 gives "idle 4",
  // kCollectGarbage with 5 gives "collect 5".
  void OnIdle(int request, bool collectGarbage) override {
    Note((collectGarbage ? "collect " : "idle ") + std::to_string(request));
  }
  void OnQuit() override { Note("quit"); }
  void OnNotTaken(FrameKind kind) override {
    Note("not taken " + std::to_string(static_cast<int>(kind)));
  }

  std::vector<std::string> calls;

 private:
  void Note(std::string call) { calls.push_back(std::move(call)); }
};

// Takes what a page takes, and nothing else.
class QuitOnlyHandler final : public wire::RendererFrameHandler {
 public:
  // Only two calls are overridden, so a frame of another kind runs the base class's version, which
  // the test expects to end in OnNotTaken.
  void OnQuit() override { ++quits; }
  void OnNotTaken(FrameKind kind) override { notTaken.push_back(kind); }

  int quits = 0;
  std::vector<FrameKind> notTaken;
};

// Lays out a message frame's arguments: browser at 0, name at 1, and at 2 a nested list with the
// message's own arguments.
CefRefPtr<CefListValue> MessageArguments(int browser, const std::string& name,
                                         const std::string& argument) {
  CefRefPtr<CefListValue> args = List({browser, name});
  args->SetList(2, List({argument}));
  return args;
}

TEST(RendererFrameHandlerTest, EachKindReachesItsHandlerWithItsArguments) {
  struct Case {
    FrameKind kind;
    CefRefPtr<CefListValue> args;
    std::string call;
  };
  const Case cases[] = {
      {FrameKind::kOpenBrowser, List({7}), "open 7"},
      {FrameKind::kCloseBrowser, List({7}), "close 7"},
      {FrameKind::kLoad, List({7, "http://a.test/", "<p>x</p>"}), "load 7 http://a.test/ <p>x</p>"},
      {FrameKind::kResource, List({"http://a.test/f", "<b>"}), "resource http://a.test/f <b>"},
      {FrameKind::kMessage, MessageArguments(7, "callMe", "f()"), "message 7 callMe f()"},
      {FrameKind::kEval, List({3, 7, "main", "1+1"}), "eval 3 7 main 1+1 of kind 6"},
      {FrameKind::kIdle, List({4}), "idle 4"},
      {FrameKind::kCollectGarbage, List({5}), "collect 5"},
      {FrameKind::kQuit, List({}), "quit"},
      // Entries past those the kind lists are the receiver's to read or leave.
      {FrameKind::kOpenBrowser, List({8, "more"}), "open 8"},
      // What a renderer sends is never what it takes.
      {FrameKind::kReady, List({}), "not taken 64"},
      {FrameKind::kIdleDone, List({4}), "not taken 71"},
  };
  for (const Case& c : cases) {
    // A new handler for each case lets the check demand exactly one line, so a missing call and a
    // doubled one both fail.
    RecordingHandler handler;
    Frame frame = Received(c.kind, c.args);
    wire::DispatchRendererFrame(frame, handler);
    EXPECT_EQ(handler.calls, std::vector<std::string>{c.call})
        << "kind " << static_cast<int>(c.kind);
  }
}

TEST(RendererFrameHandlerTest, KindsAHandlerDoesNotTakeAreReportedByTheirKind) {
  const std::vector<std::pair<FrameKind, CefRefPtr<CefListValue>>> frames = {
      {FrameKind::kOpenBrowser, List({1})},
      {FrameKind::kLoad, List({1, "u", "h"})},
      {FrameKind::kMessage, MessageArguments(1, "m", "a")},
      {FrameKind::kEval, List({1, 1, "main", "0"})},
      {FrameKind::kCollectGarbage, List({1})},
      {FrameKind::kQuit, List({})},
      {FrameKind::kIdleDone, List({1})},
  };
  // One handler sees all seven frames, so the check covers order too: six kinds in the order sent,
  // with quit counted apart.
  QuitOnlyHandler handler;
  for (const auto& [kind, args] : frames) {
    Frame frame = Received(kind, args);
    wire::DispatchRendererFrame(frame, handler);
  }
  EXPECT_EQ(handler.quits, 1);
  EXPECT_EQ(handler.notTaken,
            (std::vector<FrameKind>{FrameKind::kOpenBrowser, FrameKind::kLoad, FrameKind::kMessage,
                                    FrameKind::kEval, FrameKind::kCollectGarbage,
                                    FrameKind::kIdleDone}));
}

TEST(RendererFrameHandlerTest, TheProcessMessageTakesTheFramesNameAndArguments) {
  CefRefPtr<CefListValue> args = MessageArguments(2, "hostMessage", "first");
  // The change must reach the list nested in args, since two arguments are expected after
  // decoding.
  args->GetList(2)->SetInt(1, 42);
  Frame frame = Received(FrameKind::kMessage, args);

  CefRefPtr<CefProcessMessage> message = wire::TakeProcessMessage(frame);

  EXPECT_EQ(message->GetName().ToString(), "hostMessage");
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  // Stops here on a wrong size, before the entries are read by index.
  ASSERT_EQ(arguments->GetSize(), 2u);
  EXPECT_EQ(arguments->GetString(0).ToString(), "first");
  EXPECT_EQ(arguments->GetInt(1), 42);
}

}  // namespace
