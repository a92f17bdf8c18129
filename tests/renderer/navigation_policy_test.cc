/*
 * Runs the navigation rule against a fake browser and request and watches what it does: the
 * returned cancel flag, the messages sent, the external opener and the log. A URL that starts with
 * `mailto:` goes to the opener, one that starts with a filter entry is reported to the host, and
 * both are cancelled; the rest proceed. The filter is the global `g_urlFilter`, so each test sets
 * it before the call, and the recorders must exist by then too. Later tests pin how the log record
 * shows a URL that is itself handed on whole.
 */
#include "renderer/navigation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// GoogleTest finds this operator when it prints a failing parameter, so the report shows the
// description instead of raw bytes.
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

// GoogleTest wants one fixture class per suite, so the parameterised test has this class and the
// plain tests use the alias above.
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
  // A count of one shows that the call kept no reference to either object.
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
  // The opener is a script running in a process of its own, so `Opened` may have to wait for the
  // expected lines.
  EXPECT_EQ(shell.Opened(expectedOpened.size()), expectedOpened);
}

INSTANTIATE_TEST_SUITE_P(Rules, NavigationPolicyTest, testing::ValuesIn(kNavigations));

TEST_F(NavigationPolicy, LogsTheUrlInTheAnsiCodePage) {
  g_urlFilter = L"https://a.test/";
  LogCapture log(1);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  EXPECT_TRUE(ApplyNavigationPolicy(browser, new FakeRequest(u"https://a.test/caf\u00e9")));
  ASSERT_EQ(log.records().size(), 1u);
  // The last letter is the single byte E9 here, not the two bytes C3 A9 of UTF-8, while the
  // message keeps the original characters.
  EXPECT_TRUE(log.records()[0].ends_with("strURL = https://a.test/caf\xe9"));
  ASSERT_EQ(browser->sent.size(), 1u);
  EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetString(0),
            CefString(u"https://a.test/caf\u00e9"));
}

// What a page puts into a URL reaches the browser process as it is, but the record shows every
// control character as an escape, so that no terminal obeys it and no reader splits a line at it.
TEST_F(NavigationPolicy, RecordShowsControlCharactersOfTheUrlAsEscapes) {
  const struct {
    const char* what;
    const char16_t* url;
    const char* logged;
  } cases[] = {
      {"escape sequence", u"https://a.test/\x1b[2J\x1b]0;title\x07x",
       "https://a.test/\\u001B[2J\\u001B]0;title\\u0007x"},
      {"vertical tab and form feed", u"https://a.test/\x0b\x0cx", "https://a.test/\\u000B\\u000Cx"},
      {"file, group and record separators", u"https://a.test/\x1c\x1d\x1e",
       "https://a.test/\\u001C\\u001D\\u001E"},
      {"delete", u"https://a.test/\x7f", "https://a.test/\\u007F"},
      {"next line and control sequence introducer", u"https://a.test/\u0085\u009b2J",
       "https://a.test/\\u0085\\u009B2J"},
      {"C1 controls the code page keeps as bytes", u"https://a.test/\u0081\u008d\u009d",
       "https://a.test/\\u0081\\u008D\\u009D"},
      {"printable characters around them", u"https://a.test/\u00a0\u20ac\\",
       "https://a.test/\xa0\x80\\"},
  };
  for (const auto& c : cases) {
    for (const bool mail : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (mail ? ", mail rule" : ", filter rule"));
      g_urlFilter = L"https://a.test/";
      ShellOpenRecorder shell;
      LogCapture log(1);
      CefRefPtr<FakeBrowser> browser = new FakeBrowser();
      // Putting `mailto:` in front sends the same characters through the mail rule, which writes a
      // record of its own.
      const std::u16string url = mail ? u"mailto:" + std::u16string(c.url) : c.url;
      EXPECT_TRUE(ApplyNavigationPolicy(browser, new FakeRequest(url)));
      ASSERT_EQ(log.records().size(), 1u);
      EXPECT_TRUE(
          log.records()[0].ends_with(std::string("strURL = ") + (mail ? "mailto:" : "") + c.logged))
          << log.records()[0];
      if (mail) {
        EXPECT_EQ(shell.Opened(1), std::vector<std::string>{"1:" + CefString(url).ToString()});
      } else {
        ASSERT_EQ(browser->sent.size(), 1u);
        EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetString(0), CefString(url));
      }
    }
  }
}

// A page can navigate in a loop to URLs of megabytes; logged whole they would roll the shared
// log over and over and push out what every other process wrote. The record keeps the URL's
// beginning and says how much it left out; the browser process still gets all of it.
TEST_F(NavigationPolicy, RecordCutsALongUrlAndSaysHowMuchItLeftOut) {
  g_urlFilter = L"https://a.test/";
  const std::u16string longUrl = u"https://a.test/" + std::u16string(60000, u'x');
  // The second URL has a control character in the part that is cut off. In the third, each of
  // 20000 characters grows to six when escaped, so the limit has to hold for the escaped text.
  for (const std::u16string& url :
       {longUrl, longUrl + u"\x1b", u"https://a.test/" + std::u16string(20000, u'\x1b')}) {
    LogCapture log(1);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser();
    EXPECT_TRUE(ApplyNavigationPolicy(browser, new FakeRequest(url)));
    ASSERT_EQ(browser->sent.size(), 1u);
    EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetString(0), CefString(url));
    ASSERT_EQ(log.records().size(), 1u);
    const std::string& record = log.records()[0];
    EXPECT_LE(record.size(), 4096u) << record.substr(0, 200);
    const std::size_t logged = record.find("strURL = https://a.test/");
    ASSERT_NE(logged, std::string::npos) << record.substr(0, 200);
    // The note has five characters before its number, so `note + 5` is where `stoul` starts
    // reading; it stops at the blank.
    const std::size_t note = record.rfind("... (");
    ASSERT_NE(note, std::string::npos) << record.substr(record.size() - 100);
    ASSERT_TRUE(record.ends_with(" more characters)")) << record.substr(record.size() - 100);
    // What is shown of the URL and what is said to be left out make up all of it.
    const std::string shown = record.substr(logged + 9, note - logged - 9);
    std::size_t escapes = 0;
    for (std::size_t at = shown.find("\\u"); at != std::string::npos;
         at = shown.find("\\u", at + 1))
      ++escapes;
    const std::size_t leftOut = std::stoul(record.substr(note + 5));
    // An escape takes six characters for one of the URL, hence the 5. If 300 escapes were shown,
    // `shown` would have 15 + 1800 = 1815 characters; less 1500 that is 315, and with 19700 left
    // out it gives 20015, the URL's length.
    EXPECT_EQ(shown.size() - 5 * escapes + leftOut, url.size());
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  }
}

// The threshold silences the record only: the navigation is still cancelled and the host still
// told.
TEST_F(NavigationPolicy, LogsNothingAboveInfoThreshold) {
  g_urlFilter = L"https://a.test/";
  LogCapture log(2);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  EXPECT_TRUE(ApplyNavigationPolicy(browser, new FakeRequest(u"https://a.test/x")));
  EXPECT_EQ(browser->sent.size(), 1u);
  EXPECT_TRUE(log.records().empty());
}

}  // namespace
