// The run as a JUnit XML report, for CI systems that show test results: one test suite for
// the scenario, one test case per checked line.
#pragma once

#include <string>
#include <vector>

#include "value_json.h"

namespace host_tool {

struct ReportCase {
  std::string name;       // "FILE:LINE", or what the case stands for
  std::string className;  // the scenario file
  double seconds = 0;
  enum class Outcome { kPassed, kFailed, kSkipped } outcome = Outcome::kPassed;
  std::string message = {};  // for a failure: why, in one line
  std::string detail = {};   // for a failure: what was seen
};

// The whole XML document. Text that XML cannot hold (control characters, bytes that are not
// UTF-8) is written visibly instead.
std::string JunitXml(const std::string& suite, const std::vector<ReportCase>& cases,
                     double seconds);

// Every case of a run: its scenario lines' (`lines`), then a failure for each page error in
// `failingPageErrors`, then one for the error events among `events`, if any.
std::vector<ReportCase> RunCases(const std::string& suite, std::vector<ReportCase> lines,
                                 const std::vector<Json>& failingPageErrors,
                                 const std::vector<Json>& events);

// Writes the report to `path`, replacing what is there; false, with `error` set, when it
// cannot.
bool WriteReport(const std::string& path, const std::string& xml, std::string* error);

}  // namespace host_tool
