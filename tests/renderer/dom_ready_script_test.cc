#include <gtest/gtest.h>

#include <string>

#include "renderer/dom_ready_extension.h"

namespace {

struct ScriptLine {
  const char16_t* indent;
  const char16_t* text;
};

constexpr const char16_t* kTabs2 = u"\t\t";
constexpr const char16_t* kTabs3 = u"\t\t\t";
constexpr const char16_t* kTabs4 = u"\t\t\t\t";
constexpr const char16_t* kStatement = u"\t\t\t \t";  // three tabs, a blank, a tab
constexpr const char16_t* kMember = u"\t\t\t \t\t";

constexpr ScriptLine kLines[] = {
    {kTabs2, u"function InitDomEventListener() {"},
    {kTabs3, u"document.addEventListener(\"DOMContentLoaded\", function(event){"},
    {kTabs4, u"console.log(\"on dom ready\");"},
    {kStatement, u"var sourceCode = document.getElementsByTagName('html')[0].outerHTML;"},
    {kStatement, u"var dom_event_request = {"},
    {kMember, u"\"v\":\"1.0\", "},
    {kMember, u"\"method\":\"external._OnDOMContentLoaded\","},
    {kMember, u"\"params\":[sourceCode,window.location.href],"},
    {kStatement, u"};"},
    {kStatement, u"var dom_event_query = {"},
    {kMember, u"request: JSON.stringify(dom_event_request),"},
    {kMember, u"persistent: false,"},
    {kMember, u"onSuccess: function(response) {console.log(\"dom ready success!\");},"},
    {kMember,
     u"onFailure: function(err_code, err_msg) {console.log(\"dom ready failed! err_code=\", "
     u"err_code, \", err_msg=\", err_msg);},"},
    {kStatement, u"};"},
    {kTabs4, u"window.cefQuery(dom_event_query);"},
    {kTabs4, u"console.log(\"on dom ready exit\");"},
    {kTabs3, u"});"},
    {kTabs2, u"}"},
};

TEST(DomReadyScript, IsTheExactTextOfSevenHundredSixtyThreeCharacters) {
  std::u16string expected = u"\n";
  for (const ScriptLine& line : kLines) {
    expected += line.indent;
    expected += line.text;
    expected += u"\n";
  }
  expected += u"\t";

  const std::u16string script = kDomReadyScript;
  EXPECT_EQ(script.size(), 763u);
  EXPECT_EQ(script, expected);
  EXPECT_EQ(std::u16string(kDomReadyExtensionName), u"v8/test");
}

TEST(DomReadyScript, IsStartedFromAnHttpUrlNamedDomEventJs) {
  const std::u16string url = kDomReadyScriptUrl;
  EXPECT_TRUE(url.starts_with(u"http://"));
  EXPECT_TRUE(url.ends_with(u"/dom_event.js"));
  EXPECT_EQ(url.find(u'/', 7), url.size() - 13) << "the path is /dom_event.js and nothing more";
}

}  // namespace
