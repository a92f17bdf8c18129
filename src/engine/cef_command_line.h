// A process command line: program, switches and arguments.
//
// Switches are written `--name=value` or `--name`; names and values are kept exactly as given.
// Everything after a lone `--` is an argument.
#pragma once

#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_string.h"

class CefCommandLine : public virtual CefBase {
 public:
  static CefRefPtr<CefCommandLine> CreateCommandLine();

  // Splits a whole Windows command line with the Windows rules for quotes and backslashes
  // (the first element, the program, by the simpler rules Windows applies to it).
  virtual void InitFromString(const CefString& commandLine) = 0;
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  virtual void Reset() = 0;

  virtual CefString GetProgram() const = 0;
  virtual bool HasSwitches() const = 0;
  virtual bool HasSwitch(const CefString& name) const = 0;
  // Empty when the switch is absent or has no value.
  virtual CefString GetSwitchValue(const CefString& name) const = 0;
  virtual void GetArguments(std::vector<CefString>& arguments) const = 0;
  virtual bool HasArguments() const = 0;

  virtual void SetProgram(const CefString& program) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;
  // The whole command line again, quoted so that InitFromString reads it back unchanged.
  virtual CefString GetCommandLineString() const = 0;
  virtual CefRefPtr<CefCommandLine> Copy() const = 0;
};
