// A process command line: program, switches and arguments.
//
// Switches are written `--name=value` or `--name`; names and values are kept exactly as given.
// Everything after a lone `--` is an argument.
#pragma once

#include <map>
#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_string.h"

class CefCommandLine final : public CefRefCounted<CefBase> {
 public:
  static CefRefPtr<CefCommandLine> CreateCommandLine();

  // Splits a whole Windows command line with the Windows rules for quotes and backslashes
  // (the first element, the program, by the simpler rules Windows applies to it).
  void InitFromString(const CefString& commandLine);
  void InitFromArgv(int argc, const char* const* argv);
  void Reset();

  CefString GetProgram() const { return program_; }
  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const;
  // Empty when the switch is absent or has no value.
  CefString GetSwitchValue(const CefString& name) const;
  void GetArguments(std::vector<CefString>& arguments) const { arguments = arguments_; }
  bool HasArguments() const { return !arguments_.empty(); }

  void SetProgram(const CefString& program) { program_ = program; }
  void AppendSwitch(const CefString& name);
  void AppendSwitchWithValue(const CefString& name, const CefString& value);
  void AppendArgument(const CefString& argument);
  // The whole command line again, quoted so that InitFromString reads it back unchanged.
  CefString GetCommandLineString() const;
  CefRefPtr<CefCommandLine> Copy() const;

 private:
  CefCommandLine() = default;
  void AddElement(const CefString& element, bool& argumentsOnly);
  void StoreSwitch(const CefString& name, const CefString& value);
  CefString program_;
  std::vector<std::pair<CefString, CefString>> switchOrder_;
  std::map<CefString, CefString> switches_;
  std::vector<CefString> arguments_;
};
