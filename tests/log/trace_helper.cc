// Hands one record to the trace appender, for a check of what the debugger really receives.
#include "log/trace_appender.h"

int main() {
  comlib::log::TraceAppender::create()->append("2019-03-07 09:05:02:041 INFO - caf\xE9");
  return 0;
}
