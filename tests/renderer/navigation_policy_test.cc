#include "renderer/navigation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/fake_browser.h"
#include "fake_request.h"
#include "log_capture.h"
#include "shell_open_recorder.h"
#include "url_filter_fixture.h"

namespace {

struct Navigation {
  const char* what;
  const wchar_t* filter;
  const char16_t* url;
  enum Outcome { kProceeds, kShell, kHost } outcome;
};

std::ostream& operator<<(std::ostream& out, const Navigation& navigation) {
  return out << navigation.what;
}

constexpr Navigation kNavigations[] = {
    {"mail address", L"", u"mailto:someone@example.com", Navigation::kShell},
    {"bare mail scheme", L"", u"mailto:", Navigation::kShell},
    {"mail scheme in upper case", L"", u"MAILTO:someone@example.com", Navigation::kProceeds},
    {"upper-case mail scheme that is filtered", L"MAILTO:", u"MAILTO:a@example.com",
     Navigation::kHost},
    {"mail scheme later in the URL", L"", u"https://a.test/?to=mailto:x", Navigation::kProceeds},
    {"mail before filter", L"mailto:", u"mailto:a@example.com", Navigation::kShell},
    {"second of two entries", L"https://a.test/;https://b.test/", u"https://b.test/file",
     Navigation::kHost},
    {"entry only after the first character", L"b.test/", u"https://b.test/", Navigation::kProceeds},
    {"entry beginning with a blank", L" https://a.test/", u"https://a.test/x",
     Navigation::kProceeds},
    {"empty entries and a trailing separator", L";;https://a.test/;", u"https://a.test/x",
     Navigation::kHost},
    {"entry in another letter case", L"https://A.test/", u"https://a.test/x",
     Navigation::kProceeds},
    {"empty URL", L"https://a.test/", u"", Navigation::kProceeds},
    {"URL equal to an entry", L"https://a.test/", u"https://a.test/", Navigation::kHost},
    {"entry longer than the URL", L"https://a.test/long", u"https://a.test/",
     Navigation::kProceeds},
    {"two matching entries", L"https://a.test/;https://a.test/x", u"https://a.test/x/y",
     Navigation::kHost},
    {"no filter", L"", u"https://a.test/", Navigation::kProceeds},
};

using NavigationPolicy = UrlFilterFixture;

class NavigationPolicyTest : public UrlFilterFixture,
                             public testing::WithParamInterface<Navigation> {};

TEST_P(NavigationPolicyTest, AppliesTheMailRuleThenTheFilter) {
  const Navigation& navigation = GetParam();
  const std::string url = CefString(navigation.url).ToString();
  g_urlFilter = navigation.filter;
  ShellOpenRecorder shell;
  LogCapture log(1);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  CefRefPtr<FakeRequest> request = new FakeRequest(navigation.url);

  const bool cancelled = ApplyNavigationPolicy(browser, request);

  EXPECT_EQ(cancelled, navigation.outcome != Navigation::kProceeds);
  EXPECT_TRUE(request->HasOneRef() && browser->HasOneRef());
  std::vector<std::string> expectedRecords;
  std::vector<std::string> expectedOpened;
  std::size_t expectedMessages = 0;
  if (navigation.outcome == Navigation::kShell) {
    expectedOpened.push_back("1:" + url);
    expectedRecords.push_back("RendererApp::OnBeforeNavigation IsAllowOSExcution strURL = " + url);
  } else if (navigation.outcome == Navigation::kHost) {
    expectedMessages = 1;
    expectedRecords.push_back("RendererApp::OnBeforeNavigation IsCallDownDlg strURL = " + url);
  }

  ASSERT_EQ(browser->sent.size(), expectedMessages);
  if (expectedMessages == 1) {
    EXPECT_EQ(browser->sent[0]->GetName().ToString(), "OnBeforeNavigation");
    CefRefPtr<CefListValue> arguments = browser->sent[0]->GetArgumentList();
    EXPECT_EQ(arguments->GetSize(), 1u);
    EXPECT_EQ(arguments->GetString(0).ToString(), url);
  }
  ASSERT_EQ(log.records().size(), expectedRecords.size());
  for (std::size_t index = 0; index < expectedRecords.size(); ++index) {
    EXPECT_TRUE(log.records()[index].ends_with(" INFO - " + expectedRecords[index]))
        << log.records()[index];
  }
  EXPECT_EQ(shell.Opened(expectedOpened.size()), expectedOpened);
}

INSTANTIATE_TEST_SUITE_P(Rules, NavigationPolicyTest, testing::ValuesIn(kNavigations));

TEST_F(NavigationPolicy, LogsTheUrlInTheAnsiCodePage) {
  g_urlFilter = L"https://a.test/";
  LogCapture log(1);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  EXPECT_TRUE(ApplyNavigationPolicy(browser, new FakeRequest(u"https://a.test/caf\u00e9")));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_TRUE(log.records()[0].ends_with("strURL = https://a.test/caf\xe9"));
  ASSERT_EQ(browser->sent.size(), 1u);
  EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetString(0),
            CefString(u"https://a.test/caf\u00e9"));
}

TEST_F(NavigationPolicy, LogsNothingAboveInfoThreshold) {
  g_urlFilter = L"https://a.test/";
  LogCapture log(2);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  EXPECT_TRUE(ApplyNavigationPolicy(browser, new FakeRequest(u"https://a.test/x")));
  EXPECT_EQ(browser->sent.size(), 1u);
  EXPECT_TRUE(log.records().empty());
}

}  // namespace
