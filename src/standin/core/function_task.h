// A task that runs a function: the engine's own work, posted like the system's tasks. Every
// renderer engine of the stand-in posts its work this way.
#pragma once

#include <utility>

#include "engine/cef_task.h"

namespace engine {

template <class Function>
CefRefPtr<CefTask> MakeTask(Function function) {
  class FunctionTask final : public CefRefCounted<CefTask> {
   public:
    explicit FunctionTask(Function function) : function_(std::move(function)) {}
    void Execute() override { function_(); }

   private:
    Function function_;
  };
  return new FunctionTask(std::move(function));
}

}  // namespace engine
