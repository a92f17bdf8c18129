// Queries through a real renderer and its channel, next to a raw ping-pong of the same bytes.
//
//   router_round_trip_bench [--figures FILE] [ENGINE=PATH...]   (REPETITIONS=N, default 7)
//
// ENGINE=PATH as bench/engine_under_test.h reads them; without any, the tessaly-child of this
// build. With several, every repetition measures the floor and then each engine in turn, so a
// change in the machine's load touches every figure alike.
//
// router: page script in a real renderer issues queries, the host answers them through
// the driver of tools/browser_process, and "onSuccess" runs in the page. Latency: one query at a
// time, each "onSuccess" issuing the next. Throughput: 10,000 issued at once, answered as they
// come. Timed at the host from the eval that starts the run to the arrival of the page's final
// query, which "onSuccess" of the last answer sends.
// floor: the encoded query frame and answer frame, written and read whole between two
// processes over a socket pair, one at a time and 10,000 in flight.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "engine_under_test.h"
#include "figures.h"
#include "router/query_messages.h"
#include "standin/wire/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLatencyTrips = 5000;
constexpr int kInFlight = 10000;

constexpr char kPage[] = R"(<script>
function chain(n) {
  var left = n;
  function next() {
    if (left-- > 0) cefQuery({request: 'ping', onSuccess: next});
    else cefQuery({request: 'done'});
  }
  next();
}
function burst(n) {
  var left = n;
  function answered() { if (--left === 0) cefQuery({request: 'done'}); }
  for (var i = 0; i < n; i++) cefQuery({request: 'ping', onSuccess: answered});
}
</script>)";

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// The frames one query and its answer take on the channel, byte for byte.
struct SameBytes {
  std::string query;
  std::string answer;
};

SameBytes EncodedFrames() {
  CefRefPtr<CefListValue> queryArgs = CefListValue::Create();
  queryArgs->SetInt(0, 1);
  queryArgs->SetInt(1, 1);
  queryArgs->SetBool(2, true);
  queryArgs->SetInt(3, 1);
  queryArgs->SetInt(4, 1000);
  queryArgs->SetString(5, "ping");
  queryArgs->SetBool(6, false);
  CefRefPtr<CefListValue> query = CefListValue::Create();
  query->SetInt(0, 1);
  query->SetString(1, kDefaultQueryMessageName);
  query->SetList(2, queryArgs);

  CefRefPtr<CefListValue> answerArgs = CefListValue::Create();
  answerArgs->SetInt(0, 1);
  answerArgs->SetInt(1, 1000);
  answerArgs->SetBool(2, true);
  answerArgs->SetString(3, "1");
  CefRefPtr<CefListValue> answer = CefListValue::Create();
  answer->SetInt(0, 1);
  answer->SetString(1, kDefaultQueryMessageName);
  answer->SetList(2, answerArgs);
  return {wire::EncodeFrame({wire::FrameKind::kRendererMessage, query}),
          wire::EncodeFrame({wire::FrameKind::kMessage, answer})};
}

bool ReadAll(int fd, std::string& buffer, std::size_t size) {
  buffer.resize(size);
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = read(fd, buffer.data() + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Seconds for `trips` round trips, `inFlight` at a time, against a process that answers each
// query frame with an answer frame.
double FloorRun(const SameBytes& frames, int trips, int inFlight) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string buffer;
    while (ReadAll(fds[1], buffer, frames.query.size()) && WriteAll(fds[1], frames.answer)) {
    }
    _exit(0);
  }
  close(fds[1]);
  const Clock::time_point start = Clock::now();
  std::string buffer;
  if (inFlight == 1) {
    for (int i = 0; i < trips; ++i) {
      WriteAll(fds[0], frames.query);
      ReadAll(fds[0], buffer, frames.answer.size());
    }
  } else {
    std::thread writer([&] {
      for (int i = 0; i < trips; ++i) WriteAll(fds[0], frames.query);
    });
    for (int i = 0; i < trips; ++i) ReadAll(fds[0], buffer, frames.answer.size());
    writer.join();
  }
  const Clock::time_point end = Clock::now();
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return Seconds(end - start);
}

class RouterRun {
 public:
  bool Start(const bench::EngineUnderTest& engine, std::string* error) {
    browser_process::DriverOptions options;
    options.child = engine.ChildOptions();
    options.timeoutMs = 60000;
    driver_ = browser_process::RendererDriver::Start(
        options,
        [this](const browser_process::Event& event) {
          if (event.kind == browser_process::EventKind::kMessage && event.args &&
              event.args->GetString(5).ToString16() == u"done") {
            done_ = true;
          }
        },
        error);
    if (!driver_) return false;
    browser_process::QueryAnswer answer;
    answer.response = u"1";
    driver_->Respond(u"ping", answer);
    return driver_->Load(1, "http://bench.test/round-trip.html", kPage) ==
           browser_process::LoadOutcome::kLoaded;
  }

  // Seconds from the start of the eval to the page's final query; negative on failure.
  double Time(const std::string& code) {
    done_ = false;
    const Clock::time_point start = Clock::now();
    if (!driver_->Eval(1, "main", code)) return -1;
    if (!driver_->WaitUntil([this] { return done_; }, "the page's final query")) return -1;
    const Clock::time_point end = Clock::now();
    driver_->Idle();
    return Seconds(end - start);
  }

  void Quit() { driver_->Quit(); }

 private:
  std::unique_ptr<browser_process::RendererDriver> driver_;
  bool done_ = false;
};

// Every figure positive: none of the runs failed.
bool AllMeasured(const std::vector<double>& figures) {
  return std::all_of(figures.begin(), figures.end(), [](double v) { return v > 0; });
}

struct EngineFigures {
  const bench::EngineUnderTest* engine;
  std::unique_ptr<RouterRun> router;
  std::vector<double> latency, throughput;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool figuresMissing = false;
  const std::string figuresPath = bench::TakeFiguresPath(arguments, &figuresMissing);
  if (figuresMissing) {
    std::fprintf(stderr, "--figures needs a file\n");
    return 2;
  }
  if (arguments.empty()) arguments.push_back(std::string("headless=") + TESSALY_CHILD_PATH);
  std::string error;
  const std::optional<bench::Engines> engines = bench::Engines::FromArguments(arguments, &error);
  if (!engines) {
    std::fprintf(stderr, "router_round_trip_bench: %s\n", error.c_str());
    return 2;
  }
  const char* repetitionsText = getenv("REPETITIONS");
  const int repetitions = repetitionsText ? std::max(1, atoi(repetitionsText)) : 7;
  const SameBytes frames = EncodedFrames();

  std::vector<EngineFigures> measured;
  for (const bench::EngineUnderTest& engine : engines->all()) {
    auto router = std::make_unique<RouterRun>();
    if (!router->Start(engine, &error)) {
      std::fprintf(stderr, "the %s renderer could not be started: %s\n", engine.name.c_str(),
                   error.c_str());
      return 1;
    }
    measured.push_back({&engine, std::move(router), {}, {}});
  }
  std::vector<double> floorLatency, floorThroughput;
  for (int r = 0; r < repetitions; ++r) {
    floorLatency.push_back(FloorRun(frames, kLatencyTrips, 1) / kLatencyTrips);
    for (EngineFigures& figures : measured) {
      figures.latency.push_back(
          figures.router->Time("chain(" + std::to_string(kLatencyTrips) + ")") / kLatencyTrips);
    }
    floorThroughput.push_back(kInFlight / FloorRun(frames, kInFlight, kInFlight));
    for (EngineFigures& figures : measured) {
      figures.throughput.push_back(
          kInFlight / figures.router->Time("burst(" + std::to_string(kInFlight) + ")"));
    }
  }
  bool failed = !AllMeasured(floorLatency) || !AllMeasured(floorThroughput);
  for (EngineFigures& figures : measured) {
    figures.router->Quit();
    failed = failed || !AllMeasured(figures.latency) || !AllMeasured(figures.throughput);
  }
  if (failed) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }

  const double floor = bench::Median(floorLatency) * 1e6;
  const double floorRate = bench::Median(floorThroughput);
  bench::Figures out;
  out.Add("round_trip.floor.us", floor);
  out.Add("in_flight.floor.qps", floorRate);
  std::printf(
      "round trips through a real renderer, median of %d runs; frames of %zu and %zu bytes\n",
      repetitions, frames.query.size(), frames.answer.size());
  std::printf("%-56s %14s %10s\n", "what", "figure", "vs floor");
  std::printf("%-56s %11.1f us %10s\n", "floor: socketpair ping-pong, one at a time", floor, "");
  for (const EngineFigures& figures : measured) {
    const double latency = bench::Median(figures.latency) * 1e6;
    out.Add("round_trip." + figures.engine->name + ".us", latency);
    std::printf("%-56s %11.1f us %9.2fx\n",
                (figures.engine->name + ": query, answer, onSuccess, one at a time").c_str(),
                latency, latency / floor);
  }
  std::printf("%-56s %10.0f q/s %10s\n", "floor: socketpair, 10,000 in flight", floorRate, "");
  for (const EngineFigures& figures : measured) {
    const double throughput = bench::Median(figures.throughput);
    out.Add("in_flight." + figures.engine->name + ".qps", throughput);
    std::printf("%-56s %10.0f q/s %9.2fx\n",
                (figures.engine->name + ": 10,000 queries in flight").c_str(), throughput,
                throughput / floorRate);
  }
  for (const EngineFigures& figures : measured) {
    const double latency = bench::Median(figures.latency) * 1e6;
    const double throughput = bench::Median(figures.throughput);
    std::printf("goals, %s: latency within 2x the floor (%s), at least 100,000 queries/s (%s)\n",
                figures.engine->name.c_str(), latency <= 2 * floor ? "met" : "not met",
                throughput >= 100000 ? "met" : "not met");
  }
  if (!figuresPath.empty() && !out.Write(figuresPath)) {
    std::fprintf(stderr, "cannot write %s\n", figuresPath.c_str());
    return 1;
  }
  return 0;
}
