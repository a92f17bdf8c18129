/*
 * Builds trace appenders and passes their records on to OutputDebugStringA.
 */
#include "log/trace_appender.h"

#include "platform/win32.h"

namespace comlib::log {

std::shared_ptr<TraceAppender> TraceAppender::create() {
  // make_shared cannot reach the protected constructor; a derived struct can.
  struct sharedTraceAppender : TraceAppender {};
  return std::make_shared<sharedTraceAppender>();
}

void TraceAppender::append(const std::string& record) { OutputDebugStringA(record.c_str()); }

}  // namespace comlib::log
