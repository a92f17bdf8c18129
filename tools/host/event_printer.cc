#include "event_printer.h"

#include "event_format.h"

namespace host_tool {

void EventPrinter::Print(const browser_process::Event& event) {
  int nonFinite = 0;
  WriteLine(text_ ? EventText(event, nonFinite) : EventJson(event, nonFinite));
  if (event.kind == browser_process::EventKind::kError) ++errors_;
  if (nonFinite > 0) {
    PrintError("the arguments of " + event.name.ToString() + " held " + std::to_string(nonFinite) +
               " number(s) without a JSON form (NaN or infinity), printed as null");
  }
}

void EventPrinter::PrintError(std::string message) {
  browser_process::Event event(browser_process::EventKind::kError);
  event.text = std::move(message);
  Print(event);
}

void EventPrinter::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  // Whoever reads the events follows the run as it happens.
  std::fflush(out_);
}

}  // namespace host_tool
