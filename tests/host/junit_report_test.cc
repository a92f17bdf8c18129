// The JUnit XML report: its counts, each outcome's element, and text XML cannot hold.
#include "junit_report.h"

#include <gtest/gtest.h>

namespace {

using host_tool::ReportCase;

// The last argument is the time of the whole run, not a sum: the cases add up to 1.75 and the
// report says 2.000. A case without a time gets 0.000, and one without an outcome counts as
// passed.
TEST(JunitReport, EachOutcomeIsItsElementAndTheCountsAddUp) {
  ReportCase passed{"s.scenario:2", "s.scenario", 0.25};
  ReportCase failed{"s.scenario:3", "s.scenario", 1.5};
  failed.outcome = ReportCase::Outcome::kFailed;
  failed.message = "none came within 200 ms";
  // The detail becomes the element's text with its line breaks kept, so the closing tag lands on a
  // line of its own. Quotes may stay as they are there, but the less-than sign may not.
  failed.detail = "last events:\n{\"text\":\"a<b\"}\n";
  ReportCase skipped{"s.scenario:4", "s.scenario"};
  skipped.outcome = ReportCase::Outcome::kSkipped;
  skipped.message = "the run stopped before this line";
  EXPECT_EQ(host_tool::JunitXml("s.scenario", {passed, failed, skipped}, 2),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<testsuites name="s.scenario" tests="3" failures="1" errors="0" skipped="1" time="2.000">
  <testsuite name="s.scenario" tests="3" failures="1" errors="0" skipped="1" time="2.000">
    <testcase name="s.scenario:2" classname="s.scenario" time="0.250"/>
    <testcase name="s.scenario:3" classname="s.scenario" time="1.500">
      <failure message="none came within 200 ms">last events:
{"text":"a&lt;b"}
</failure>
    </testcase>
    <testcase name="s.scenario:4" classname="s.scenario" time="0.000">
      <skipped message="the run stopped before this line"/>
    </testcase>
  </testsuite>
</testsuites>
)");
}

TEST(JunitReport, TextThatXmlCannotHoldIsWrittenVisibly) {
  // A parser turns raw newlines and tabs in an attribute into spaces, hence the references there.
  // XML 1.0 cannot hold 0x07 or 0x1b even as references, so they are spelled out. Invalid UTF-8
  // becomes U+FFFD, one for each byte of the cut sequence.
  const struct {
    const char* raw;
    const char* attribute;
    const char* text;
  } cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
      {"one\ntwo\tthree", "one&#10;two&#9;three", "one\ntwo\tthree"},
      {"bell\x07 esc\x1b", "bell\\x07 esc\\x1b", "bell\\x07 esc\\x1b"},
      {"bad \xff byte, caf\xc3\xa9", "bad \xEF\xBF\xBD byte, caf\xc3\xa9",
       "bad \xEF\xBF\xBD byte, caf\xc3\xa9"},
      {"cut \xe2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    ReportCase failed{c.raw, "s"};
    failed.outcome = ReportCase::Outcome::kFailed;
    failed.detail = c.raw;
    const std::string xml = host_tool::JunitXml("s", {failed}, 0);
    EXPECT_NE(xml.find(std::string("<testcase name=\"") + c.attribute + "\""), std::string::npos)
        << xml;
    // Text from the end of the opening tag to the closing tag is compared, so nothing may be added
    // around it.
    EXPECT_NE(xml.find(std::string("\">") + c.text + "</failure>"), std::string::npos) << xml;
  }
}

}  // namespace
