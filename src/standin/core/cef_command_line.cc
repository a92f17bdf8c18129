/*
 * Parses, edits and rebuilds a command line made of a program, switches and plain arguments. Both
 * Init methods clear the old content and feed the elements after the program to AddElement, which
 * sorts them into switches and arguments. Switches are kept twice, in a map for lookup and in a
 * list for order, and StoreSwitch is the one place that adds to either. GetCommandLineString
 * writes the parts back with platform quoting, switches before arguments.
 */
#include "engine/cef_command_line.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "standin/core/windows_command_line.h"

namespace {

constexpr std::u16string_view kSwitchPrefix = u"--";

bool StartsWithSwitchPrefix(const CefString& element) {
  return std::u16string_view(element.ToString16()).starts_with(kSwitchPrefix);
}

// The platform's quoting works on wide text, which holds the same UTF-16 units.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

class CommandLineImpl final : public CefRefCounted<CefCommandLine> {
 public:
  void InitFromString(const CefString& commandLine) override;
  void InitFromArgv(int argc, const char* const* argv) override;
  void Reset() override;

  CefString GetProgram() const override { return program_; }
  bool HasSwitches() const override { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const override;
  CefString GetSwitchValue(const CefString& name) const override;
  void GetArguments(std::vector<CefString>& arguments) const override { arguments = arguments_; }
  bool HasArguments() const override { return !arguments_.empty(); }

  void SetProgram(const CefString& program) override { program_ = program; }
  void AppendSwitch(const CefString& name) override;
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override;
  void AppendArgument(const CefString& argument) override;
  CefString GetCommandLineString() const override;
  CefRefPtr<CefCommandLine> Copy() const override;

 private:
  // The flag belongs to the caller and lasts for one parse; it turns true at the first bare "--"
  // and stays so.
  void AddElement(const CefString& element, bool& argumentsOnly);
  void StoreSwitch(const CefString& name, const CefString& value);
  CefString program_;
  // The same names and values as switches_, in order of first appearance; a change to one must be
  // made to the other.
  std::vector<std::pair<CefString, CefString>> switchOrder_;
  std::map<CefString, CefString> switches_;
  std::vector<CefString> arguments_;
};

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLineImpl(); }

void CommandLineImpl::InitFromString(const CefString& commandLine) {
  Reset();
  std::vector<std::u16string> elements = engine::SplitWindowsCommandLine(commandLine.ToString16());
  // Relies on the splitter giving at least one element, even for an empty command line.
  program_ = std::move(elements[0]);
  bool argumentsOnly = false;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    AddElement(std::move(elements[i]), argumentsOnly);
  }
}

void CommandLineImpl::InitFromArgv(int argc, const char* const* argv) {
  Reset();
  // The reset has already happened, so without usable arguments the object ends up empty.
  if (argc < 1 || !argv) return;
  program_ = CefString(argv[0]);
  bool argumentsOnly = false;
  for (int i = 1; i < argc; ++i) AddElement(CefString(argv[i]), argumentsOnly);
}

void CommandLineImpl::Reset() {
  program_.clear();
  switchOrder_.clear();
  switches_.clear();
  arguments_.clear();
}

bool CommandLineImpl::HasSwitch(const CefString& name) const { return switches_.count(name) != 0; }

// An absent switch and one without a value both give an empty string; HasSwitch tells them apart.
CefString CommandLineImpl::GetSwitchValue(const CefString& name) const {
  auto found = switches_.find(name);
  return found != switches_.end() ? found->second : CefString();
}

void CommandLineImpl::AppendSwitch(const CefString& name) { StoreSwitch(name, CefString()); }

void CommandLineImpl::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  StoreSwitch(name, value);
}

void CommandLineImpl::AppendArgument(const CefString& argument) { arguments_.push_back(argument); }

// Original interleaving is not kept: "app x --a=1 y" comes back as app, --a=1, x, y.
CefString CommandLineImpl::GetCommandLineString() const {
  std::wstring text = platform::QuoteProgram(Wide(program_.ToString16()));
  for (const auto& [name, value] : switchOrder_) {
    std::u16string element(kSwitchPrefix);
    element += name.ToString16();
    // An empty value is written without "=", so "--a=" comes back as "--a"; both parse to the same
    // switch.
    if (!value.empty()) {
      element += u'=';
      element += value.ToString16();
    }
    text += L' ';
    text += platform::QuoteArgument(Wide(element));
  }
  // An argument such as "--x" would be read back as a switch, so a bare "--" is put before the
  // arguments when any of them starts that way. Otherwise it is left out.
  bool needsSeparator = false;
  for (const CefString& argument : arguments_) needsSeparator |= StartsWithSwitchPrefix(argument);
  if (needsSeparator) text += L" --";
  for (const CefString& argument : arguments_) {
    text += L' ';
    text += platform::QuoteArgument(Wide(argument.ToString16()));
  }
  return CefString(text);
}

// The copy has its own containers, so later edits to either object do not affect the other.
CefRefPtr<CefCommandLine> CommandLineImpl::Copy() const {
  CefRefPtr<CommandLineImpl> copy = new CommandLineImpl();
  copy->program_ = program_;
  copy->switchOrder_ = switchOrder_;
  copy->switches_ = switches_;
  copy->arguments_ = arguments_;
  return copy;
}

// Sorts one element: the first bare "--" is dropped and ends switch parsing, "--name" and
// "--name=value" become switches, and the rest, including "-x", are arguments.
void CommandLineImpl::AddElement(const CefString& element, bool& argumentsOnly) {
  const std::u16string_view text = element.ToString16();
  if (!argumentsOnly && text == kSwitchPrefix) {
    argumentsOnly = true;
    return;
  }
  if (!argumentsOnly && text.starts_with(kSwitchPrefix)) {
    const std::u16string_view body = text.substr(kSwitchPrefix.size());
    // Only the first "=" splits, so "--a=b=c" is switch "a" with value "b=c". With no "=", find
    // gives npos and substr takes the whole body as the name.
    const std::size_t equals = body.find(u'=');
    const std::u16string_view name = body.substr(0, equals);
    // Without a name, as in "--=v", there is nothing to store under, and the whole element falls
    // through to the arguments.
    if (!name.empty()) {
      StoreSwitch(CefString(name), equals == std::u16string_view::npos
                                       ? CefString()
                                       : CefString(body.substr(equals + 1)));
      return;
    }
  }
  arguments_.push_back(element);
}

// A later switch of the same name replaces the value but keeps the first one's place.
void CommandLineImpl::StoreSwitch(const CefString& name, const CefString& value) {
  // The map decides whether the name is new. After "--a=1 --b --a=2" the order is still a, b, and
  // a has the value 2.
  auto [found, inserted] = switches_.insert_or_assign(name, value);
  if (inserted) {
    switchOrder_.emplace_back(name, value);
    return;
  }
  for (auto& [orderedName, orderedValue] : switchOrder_) {
    if (orderedName == name) orderedValue = value;
  }
}
