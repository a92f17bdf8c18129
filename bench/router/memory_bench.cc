// The router's own heap per pending query, with 1,000,000 queries pending that share their
// callbacks.
//
// Measured with glibc's mallinfo2: bytes in use on the heap before and after 1,000,000
// StartQuery calls from C++ (as the query function makes them), with the callbacks made once
// in a page's context beforehand and a browser that drops the messages it is given, so that
// what stays allocated is the router's: the table's entries and the query records. The script
// engine's objects live in its own allocator, outside the figure. mallinfo2 reports the main
// arena, which is where everything the router allocates on the main thread goes.
#include <malloc.h>

#include <cstdio>

#include "engine/cef_app.h"
#include "router/query_router_impl.h"
#include "standin/headless/in_process.h"

namespace {

constexpr int kQueries = 1'000'000;

class EmptyApp final : public CefRefCounted<CefApp> {};

// Takes each message and lets it go, as a send that went out would.
class DroppingBrowser final : public CefRefCounted<CefBrowser> {
 public:
  int GetIdentifier() override { return 1; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(std::int64_t) override { return nullptr; }
  std::size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) override { identifiers.clear(); }
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return true; }
};

std::size_t HeapInUse() { return mallinfo2().uordblks; }

CefRefPtr<CefV8Value> Function(CefRefPtr<CefV8Context> context, const char* code) {
  CefRefPtr<CefV8Value> function;
  CefRefPtr<CefV8Exception> exception;
  context->Eval(code, function, exception);
  return function;
}

}  // namespace

int main() {
  headless::InProcessRenderer renderer(new EmptyApp);
  renderer.Load(1, "http://bench.test/", "<p>bench</p>");
  CefRefPtr<CefV8Context> context = renderer.GetBrowser(1)->GetMainFrame()->GetV8Context();
  context->Enter();
  const CefRefPtr<CefV8Value> onSuccess = Function(context, "(function(value) {})");
  const CefRefPtr<CefV8Value> onFailure = Function(context, "(function(code, message) {})");
  if (!onSuccess || !onFailure) {
    std::fprintf(stderr, "the callbacks could not be made\n");
    return 1;
  }

  CefRefPtr<QueryRouterImpl> router = new QueryRouterImpl(QueryRouterConfig{});
  CefRefPtr<CefBrowser> browser = new DroppingBrowser;
  const std::int32_t contextId = router->CreateContextId(context);
  const CefString request(u"{\"method\":\"ping\",\"params\":[]}");
  // One query first, so that what is made once per router is not counted per query.
  router->StartQuery(browser, 1, true, contextId, request, false, onSuccess, onFailure);

  const std::size_t before = HeapInUse();
  for (int i = 0; i < kQueries; ++i) {
    router->StartQuery(browser, 1, true, contextId, request, i % 2 == 0, onSuccess, onFailure);
  }
  const std::size_t pending = HeapInUse();
  const int counted = router->CountPending(nullptr, nullptr);
  router->CancelContextQueries(browser, contextId);
  const std::size_t cancelled = HeapInUse();

  std::printf("router heap per pending query, %d queries pending (mallinfo2 deltas)\n", kQueries);
  std::printf("%-44s %14s\n", "what", "bytes");
  std::printf("%-44s %14zu\n", "heap in use before", before);
  std::printf("%-44s %14zu\n", "heap in use with the queries pending", pending);
  std::printf("%-44s %14.1f\n", "per pending query (goal: under 256)",
              static_cast<double>(pending - before) / kQueries);
  std::printf("%-44s %14zd\n", "left after cancelling all, vs before",
              static_cast<std::ptrdiff_t>(cancelled) - static_cast<std::ptrdiff_t>(before));
  std::printf("%-44s %14d\n", "pending queries counted", counted);
  context->Exit();
  return counted == kQueries + 1 ? 0 : 1;
}
