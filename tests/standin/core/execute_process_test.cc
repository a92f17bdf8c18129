/*
 * Runs the process entry point and the engine's static functions against a backend that logs
 * calls. The entry point takes the process type from the planted command line and hands only
 * renderers to the backend. That backend is a global pointer, so a test installs it with
 * SetBackend and the fixture's destructor clears it. Without one, the static functions that report
 * a result give null or false.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/core/backend.h"

namespace {

// Needs no behaviour: the tests only compare its address with the one the backend received.
class FakeApp : public CefRefCounted<CefApp> {};

// RecordingBackend::PostTask logs the call and drops the task, so Execute does not run here.
class FakeTask : public CefRefCounted<CefTask> {
 public:
  void Execute() override {}
};

class FakeHandler : public CefRefCounted<CefV8Handler> {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
               CefRefPtr<CefV8Value>&, CefString&) override {
    return false;
  }
};

// Gives RecordingBackend a context that is not null; the callers here check nothing more about it.
class FakeContext : public CefRefCounted<CefV8Context> {
 public:
  bool IsValid() override { return true; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame() override { return nullptr; }
  CefRefPtr<CefV8Value> GetGlobal() override { return nullptr; }
  bool Enter() override { return true; }
  bool Exit() override { return true; }
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString&, CefRefPtr<CefV8Value>&, CefRefPtr<CefV8Exception>&) override {
    return false;
  }
};

// Records every call; gives a context and true where the interface lets it answer.
class RecordingBackend : public engine::Backend {
 public:
  CefRefPtr<CefV8Value> CreateUndefined() override { return Note("CreateUndefined"); }
  CefRefPtr<CefV8Value> CreateNull() override { return Note("CreateNull"); }
  // std::to_string turns the bool into an int, so true is logged as "CreateBool 1".
  CefRefPtr<CefV8Value> CreateBool(bool value) override {
    return Note("CreateBool " + std::to_string(value));
  }
  CefRefPtr<CefV8Value> CreateInt(std::int32_t value) override {
    return Note("CreateInt " + std::to_string(value));
  }
  CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value) override {
    return Note("CreateUInt " + std::to_string(value));
  }
  // std::to_string writes six decimals, so 1.5 is logged as 1.500000.
  CefRefPtr<CefV8Value> CreateDouble(double value) override {
    return Note("CreateDouble " + std::to_string(value));
  }
  CefRefPtr<CefV8Value> CreateString(CefString value) override {
    return Note("CreateString " + value.ToString());
  }
  CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor) override {
    return Note(std::string("CreateObject ") + (accessor ? "accessor" : "plain"));
  }
  CefRefPtr<CefV8Value> CreateArray(int length) override {
    return Note("CreateArray " + std::to_string(length));
  }
  CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                       CefRefPtr<CefV8Handler> handler) override {
    return Note("CreateFunction " + name.ToString());
  }
  // Returns a real context instead of Note's null, so a forwarded call can be told from one made
  // with no backend.
  CefRefPtr<CefV8Context> GetCurrentContext() override {
    Note("GetCurrentContext");
    return context;
  }
  CefRefPtr<CefV8Context> GetEnteredContext() override {
    Note("GetEnteredContext");
    return context;
  }
  bool InContext() override {
    Note("InContext");
    return true;
  }
  bool RegisterExtension(const CefString& name, const CefString& code,
                         CefRefPtr<CefV8Handler> handler) override {
    Note("RegisterExtension " + name.ToString() + " " + code.ToString());
    return true;
  }
  // The delay is part of the entry, which separates a plain post (0) from a delayed one (25).
  bool PostTask(CefThreadId thread, CefRefPtr<CefTask> task, std::int64_t delayMs) override {
    Note("PostTask " + std::to_string(thread) + " " + std::to_string(delayMs));
    return true;
  }
  bool CurrentlyOn(CefThreadId thread) override {
    Note("CurrentlyOn " + std::to_string(thread));
    return true;
  }
  int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) override {
    Note("RunRenderer");
    rendererInstance = args.instance;
    rendererApplication = application;
    // 42 differs from the -1 and 0 the entry point returns by itself, so seeing it proves that the
    // backend's result was passed on.
    return 42;
  }

  // Holds the calls in the order they came, so one comparison checks names, arguments, order and
  // the absence of extra calls.
  std::vector<std::string> calls;
  CefRefPtr<CefV8Context> context = new FakeContext();
  void* rendererInstance = nullptr;
  CefRefPtr<CefApp> rendererApplication;

 private:
  // Logs and returns null in one step, so that a Create method can be a single return statement.
  CefRefPtr<CefV8Value> Note(std::string call) {
    calls.push_back(std::move(call));
    return nullptr;
  }
};

class ExecuteProcessTest : public testing::Test {
 protected:
  // The body runs before backend_ is destroyed, so the global pointer never outlives the object it
  // points to.
  ~ExecuteProcessTest() override { engine::SetBackend(nullptr); }

  // Plants argv as this process's command line first, because the entry point receives no
  // arguments of its own here, just a null instance.
  static int RunWith(std::vector<const char*> argv, CefRefPtr<CefApp> app = nullptr,
                     int apiVersion = kCefApiVersion) {
    platform::SetCommandLineFromArgv(static_cast<int>(argv.size()), argv.data());
    return CefExecuteProcessWithApiVersion(apiVersion, CefMainArgs(nullptr), app, nullptr);
  }

  static bool HeadlessEngineLoaded() {
    // RTLD_NOLOAD gives a handle only if the library is already loaded. Such a handle adds a
    // reference, which dlclose gives back.
    void* library = dlopen(engine::kHeadlessLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
  }

  RecordingBackend backend_;
};

TEST_F(ExecuteProcessTest, ProcessesThatAreNoRendererReturnAtOnce) {
  // With no --type switch the result is -1; a plain argument "type" does not count as one.
  EXPECT_EQ(RunWith({"tessaly-child"}), -1);
  EXPECT_EQ(RunWith({"tessaly-child", "--other", "type"}), -1);
  // The type must match exactly: a capital letter or a trailing blank makes it no renderer. Even
  // an empty type gives 0, so the presence of the switch decides between 0 and -1.
  for (const char* type : {"--type=gpu-process", "--type=utility", "--type=Renderer",
                           "--type=renderer ", "--type=", "--type"}) {
    EXPECT_EQ(RunWith({"tessaly-child", type, "--ipc-fd=3"}), 0) << type;
  }
  EXPECT_FALSE(HeadlessEngineLoaded());
}

TEST_F(ExecuteProcessTest, AnotherApiVersionRunsNothing) {
  engine::SetBackend(&backend_);
  EXPECT_EQ(RunWith({"tessaly-child", "--type=renderer"}, nullptr, kCefApiVersion + 1), 0);
  // This line would give -1 with the right version, so the 0 shows that the version is checked
  // before the process type.
  EXPECT_EQ(RunWith({"tessaly-child"}, nullptr, kCefApiVersion + 1), 0);
  EXPECT_TRUE(backend_.calls.empty());
}

TEST_F(ExecuteProcessTest, RendererRunsInTheInstalledBackend) {
  engine::SetBackend(&backend_);
  CefRefPtr<CefApp> app = new FakeApp();
  // The temporary vector lives only until the end of this statement, so the call must take the
  // pointers it needs before it returns.
  platform::SetCommandLineFromArgv(2, std::vector<const char*>{"c", "--type=renderer"}.data());
  // The address of a local serves as a unique instance handle to look for in the backend.
  int instance = 0;
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(&instance), app, nullptr), 42);
  EXPECT_EQ(backend_.calls, std::vector<std::string>{"RunRenderer"});
  EXPECT_EQ(backend_.rendererInstance, &instance);
  EXPECT_EQ(backend_.rendererApplication.get(), app.get());
}

TEST_F(ExecuteProcessTest, HighDpiSupportIsRecorded) {
  // The setting is process-wide and is not reset here, so this holds only if nothing enabled it
  // earlier in the same process.
  EXPECT_FALSE(engine::HighDpiSupportEnabled());
  cef_enable_highdpi_support();
  EXPECT_TRUE(engine::HighDpiSupportEnabled());
}

TEST_F(ExecuteProcessTest, StaticsForwardToTheBackend) {
  CefRefPtr<CefV8Handler> handler = new FakeHandler();
  CefRefPtr<CefTask> task = new FakeTask();
  // The same calls run twice, without and with a backend. They include an empty function name, a
  // null handler and a null task, which must not reach the backend.
  const auto callAll = [&] {
    CefV8Value::CreateUndefined();
    CefV8Value::CreateNull();
    CefV8Value::CreateBool(true);
    CefV8Value::CreateInt(-3);
    CefV8Value::CreateUInt(4000000000u);
    CefV8Value::CreateDouble(1.5);
    CefV8Value::CreateString("s");
    CefV8Value::CreateObject(nullptr);
    CefV8Value::CreateArray(2);
    CefV8Value::CreateFunction("f", handler);
    CefV8Value::CreateFunction("", handler);
    CefV8Value::CreateFunction("g", nullptr);
    // A braced list is evaluated from left to right, which fixes the order of the logged calls.
    const bool results[] = {
        CefV8Context::GetCurrentContext() != nullptr,
        CefV8Context::GetEnteredContext() != nullptr,
        CefV8Context::InContext(),
        CefRegisterExtension("v8/test", "var x;", handler),
        CefPostTask(TID_RENDERER, task),
        CefPostDelayedTask(TID_RENDERER, task, 25),
        CefPostTask(TID_RENDERER, nullptr),
        CefCurrentlyOn(TID_RENDERER),
    };
    return std::vector<bool>(std::begin(results), std::end(results));
  };

  // The 8 matches the number of entries in `results`; the count has to change with that list.
  EXPECT_EQ(callAll(), std::vector<bool>(8, false));

  engine::SetBackend(&backend_);
  // The one false is the post of a null task, refused even though the backend would answer true.
  EXPECT_EQ(callAll(), (std::vector<bool>{true, true, true, true, true, true, false, true}));
  // Only "CreateFunction f" appears of the three function calls, and the null task leaves no
  // entry. 4000000000 is too large for a signed 32-bit int, so it shows that the value stays
  // unsigned on its way.
  const std::vector<std::string> expected = {"CreateUndefined",
                                             "CreateNull",
                                             "CreateBool 1",
                                             "CreateInt -3",
                                             "CreateUInt 4000000000",
                                             "CreateDouble 1.500000",
                                             "CreateString s",
                                             "CreateObject plain",
                                             "CreateArray 2",
                                             "CreateFunction f",
                                             "GetCurrentContext",
                                             "GetEnteredContext",
                                             "InContext",
                                             "RegisterExtension v8/test var x;",
                                             "PostTask 3 0",
                                             "PostTask 3 25",
                                             "CurrentlyOn 3"};
  EXPECT_EQ(backend_.calls, expected);
}

}  // namespace
