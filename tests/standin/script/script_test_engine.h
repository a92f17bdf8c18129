// A context of one engine for the script layer's operations, with no page around it: the part
// of a test that differs between the layer's engines. Each engine's test program links its own.
#pragma once

#include <memory>
#include <string>

#include "standin/script/script_types.h"

namespace script_test {

class ScriptTestEngine {
 public:
  ScriptTestEngine();
  ScriptTestEngine(const ScriptTestEngine&) = delete;
  ScriptTestEngine& operator=(const ScriptTestEngine&) = delete;
  ~ScriptTestEngine();

  script::ContextGroupRef group() const;
  script::ContextRef ctx() const;
  script::ObjectRef global() const;
  // Replaces the context with a new one of the same group, as a new page would get.
  void Renew();
  // The completion value of `code`, kept while the test runs; a failure when it throws.
  script::ValueRef Run(const std::string& code);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace script_test
