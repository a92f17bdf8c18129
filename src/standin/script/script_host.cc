#include "standin/script/script_host.h"

#include <atomic>

namespace headless {

namespace {

std::atomic<ScriptHost*> current{nullptr};

}  // namespace

ScriptHost* ScriptHost::Current() { return current.load(std::memory_order_acquire); }

void ScriptHost::SetCurrent(ScriptHost* host) { current.store(host, std::memory_order_release); }

}  // namespace headless
