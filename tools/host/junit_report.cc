/*
 * Builds the JUnit XML report of a run and writes it to a file. RunCases adds the page errors and
 * error events to the cases of the scenario lines, JunitXml turns the full list into text, and
 * WriteReport stores that text. Page output can end up in names and messages, so JunitXml passes
 * every string through Escaped, which relies on Utf8Length to tell characters from stray bytes.
 */
#include "junit_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "event_format.h"

namespace host_tool {
namespace {

// The length of the UTF-8 sequence at `text[i]`, or 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // The top bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
  // continuation byte (0x80 to 0xBF) cannot start a sequence and gives 0.
  std::size_t length = byte < 0x80           ? 1
                       : (byte >> 5) == 0x6  ? 2
                       : (byte >> 4) == 0xe  ? 3
                       : (byte >> 3) == 0x1e ? 4
                                             : 0;
  // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
  // from reading past it.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// XML text or attribute content (attributes are quoted with '"'): the special characters
// escaped, line breaks kept in text, control characters shown as escapes and stray bytes as
// U+FFFD.
std::string Escaped(const std::string& raw, bool attribute) {
  std::string text;
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    const std::size_t length = Utf8Length(raw, i);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      // Only one byte is skipped, so reading resumes at the next one: 0xC3 followed by "(" gives
      // U+FFFD and then "(", and the good character is not lost.
      ++i;
      continue;
    }
    if (length > 1) {
      text.append(raw, i, length);
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += attribute ? "&quot;" : "\""; break;
      // An XML parser turns a raw line break or tab inside an attribute into a space; written as a
      // character reference it survives.
      case '\n': text += attribute ? "&#10;" : "\n"; break;
      case '\t': text += attribute ? "&#9;" : "\t"; break;
      default:
        // XML 1.0 forbids most control characters even as references, and one of them would make
        // the whole report unreadable. They are spelled out as visible text instead.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          text += VisibleText(std::string(1, c));
        } else {
          text += c;
        }
    }
  }
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string JunitXml(const std::string& suite, const std::vector<ReportCase>& cases,
                     double seconds) {
  // The totals stand in the opening tags, before the cases, so they need a pass of their own. The
  // run is one suite, so both tags carry the same numbers; errors is 0 because RunCases reports
  // error events as a failed case.
  int failures = 0;
  int skipped = 0;
  for (const ReportCase& c : cases) {
    if (c.outcome == ReportCase::Outcome::kFailed) ++failures;
    if (c.outcome == ReportCase::Outcome::kSkipped) ++skipped;
  }
  const std::string name = Escaped(suite, true);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites name=\"" + name + "\" tests=\"" + std::to_string(cases.size()) +
         "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
         std::to_string(skipped) + "\" time=\"" + Seconds(seconds) + "\">\n";
  xml += "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(cases.size()) +
         "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
         std::to_string(skipped) + "\" time=\"" + Seconds(seconds) + "\">\n";
  for (const ReportCase& c : cases) {
    xml += "    <testcase name=\"" + Escaped(c.name, true) + "\" classname=\"" +
           Escaped(c.className, true) + "\" time=\"" + Seconds(c.seconds) + "\"";
    switch (c.outcome) {
      case ReportCase::Outcome::kPassed: xml += "/>\n"; break;
      case ReportCase::Outcome::kSkipped:
        xml +=
            ">\n      <skipped message=\"" + Escaped(c.message, true) + "\"/>\n    </testcase>\n";
        break;
      case ReportCase::Outcome::kFailed:
        xml += ">\n      <failure message=\"" + Escaped(c.message, true) + "\">" +
               Escaped(c.detail, false) + "</failure>\n    </testcase>\n";
        break;
    }
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

std::vector<ReportCase> RunCases(const std::string& suite, std::vector<ReportCase> lines,
                                 const std::vector<Json>& failingPageErrors,
                                 const std::vector<Json>& events) {
  std::vector<ReportCase> cases = std::move(lines);
  for (const Json& pageError : failingPageErrors) {
    ReportCase failure{"page error: " + pageError.value("message", ""), suite};
    failure.outcome = ReportCase::Outcome::kFailed;
    failure.message = "a page error that no expectation matched: " + pageError.value("message", "");
    failure.detail = JsonText(pageError);
    cases.push_back(std::move(failure));
  }
  // All error events share one case, added only when there is at least one. Its message is the
  // first that is not empty, and its detail lists each event on its own line.
  ReportCase errors{"errors", suite};
  for (const Json& event : events) {
    if (event.value("event", "") != "error") continue;
    errors.outcome = ReportCase::Outcome::kFailed;
    if (errors.message.empty()) errors.message = event.value("message", "");
    errors.detail += JsonText(event) + "\n";
  }
  if (errors.outcome == ReportCase::Outcome::kFailed) cases.push_back(std::move(errors));
  return cases;
}

bool WriteReport(const std::string& path, const std::string& xml, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << xml;
  // Closing writes out what is still buffered, so a full disk may show only here. Checking the
  // stream after it is what makes a true result mean that the text was handed over completely.
  if (file) file.close();
  if (file) return true;
  *error = "cannot write the report " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace host_tool
