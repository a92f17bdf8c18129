// What the system reports of a document, the same on every engine: the HTML and the URL that a
// frame's DOM-ready report carries, and the URL its load reports. WebKit is the reference for
// the expected texts; the stand-in engine must give the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "renderer_child.h"

namespace {

using renderer_e2e::Engine;
using renderer_e2e::RendererChild;

// The two parameters of a DOM-ready report, in the order they are sent: the document's HTML, then
// the frame's URL.
struct DomReadyReport {
  std::string html;
  std::string url;
};

// The DOM-ready reports among the renderer's messages, in order.
std::vector<DomReadyReport> DomReadyReports(const std::vector<browser_process::Event>& messages) {
  std::vector<DomReadyReport> reports;
  for (const browser_process::Event& message : messages) {
    // The report is a query like those a page makes, so the message name alone doesn't single it
    // out; the method inside the request does.
    if (message.name.ToString() != "cefQueryMsg") continue;
    // With exceptions turned off, text that isn't JSON gives a discarded value, which is not an
    // object, so a page's plain-text query is passed over. The is_object() test must come first,
    // as value() throws on anything else.
    const nlohmann::json request =
        nlohmann::json::parse(message.args->GetString(5).ToString(), nullptr, false);
    if (!request.is_object() || request.value("method", "") != "external._OnDOMContentLoaded") {
      continue;
    }
    // at() throws when a parameter is missing, so a malformed report fails the test and isn't
    // skipped.
    reports.push_back({request.at("params").at(0), request.at("params").at(1)});
  }
  return reports;
}

struct DocumentCase {
  // Also the source of the test's name through CaseName, so within a table the descriptions must
  // differ in their letters or digits.
  const char* description;
  const char* html;      // as the host gives it
  const char* reported;  // the <html> element's outerHTML at DOM-ready
};

// The expected texts follow the HTML parser, not the input's layout. In the white space case the
// line break before <head> is dropped, while those after </p>, </body> and </html> all end up
// inside the body, which gives three in a row before its end tag.
const DocumentCase kDocuments[] = {
    {"attribute values escape ampersands, quotes, no-break spaces and angle brackets",
     "<p title='a<b>c \"q\" &amp; d&nbsp;e'>x</p>",
     "<html><head></head><body><p title=\"a&lt;b&gt;c &quot;q&quot; &amp; d&nbsp;e\">x</p>"
     "</body></html>"},
    {"text escapes ampersands, angle brackets and no-break spaces, not quotes",
     "<p>1 &lt; 2 &gt; 0 &amp; \"q\" &nbsp;</p>",
     "<html><head></head><body><p>1 &lt; 2 &gt; 0 &amp; \"q\" &nbsp;</p></body></html>"},
    {"script and style text stays raw",
     "<script>if (1 < 2 && 3 > 2) {}</script><style>a > b {}</style>",
     "<html><head><script>if (1 < 2 && 3 > 2) {}</script><style>a > b {}</style></head><body>"
     "</body></html>"},
    {"void elements have no end tag; a bare attribute is empty",
     "<P CLASS=A>x<BR><input disabled><img alt=a></P>",
     "<html><head></head><body><p class=\"A\">x<br><input disabled=\"\"><img alt=\"a\"></p>"
     "</body></html>"},
    {"white space and comments stay where the parser put them",
     "<html>\n<head>\n<title>T</title><!-- c -->\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n",
     "<html><head>\n<title>T</title><!-- c -->\n</head>\n<body>\n<p>x</p>\n\n\n</body></html>"},
    {"what script changed before DOM-ready",
     "<p id=a></p><script>document.getElementById('a').setAttribute('data-x', '<&>');</script>",
     "<html><head></head><body><p id=\"a\" data-x=\"&lt;&amp;&gt;\"></p><script>"
     "document.getElementById('a').setAttribute('data-x', '<&>');</script></body></html>"},
};

// Each document runs on each built engine, as a test of its own.
class RendererDocuments : public renderer_e2e::EngineCase<std::tuple<Engine, DocumentCase>> {};

TEST_P(RendererDocuments, TheDomReadyReportCarriesTheSerialisationABrowserGives) {
  const auto& [engine, document] = GetParam();
  SCOPED_TRACE(document.description);
  RendererChild child(engine);
  ASSERT_TRUE(child.ready());
  ASSERT_EQ(child.driver().Load(1, "http://e2e.test/page.html", document.html),
            browser_process::LoadOutcome::kLoaded);
  const std::vector<DomReadyReport> reports = DomReadyReports(child.TakeMessages());
  // The document has a single frame, so a second report would be a duplicate.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].html, document.reported);
  EXPECT_EQ(reports[0].url, "http://e2e.test/page.html");
}

// Test names may hold only letters, digits and underscores, so the rest is dropped: "https with
// its default port" becomes "httpswithitsdefaultport".
std::string CaseName(const char* description) {
  std::string name;
  for (const char* c = description; *c; ++c) {
    // isalnum is undefined for negative values, which a plain char can have; hence the cast.
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(, RendererDocuments,
                         ::testing::Combine(::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                                            ::testing::ValuesIn(kDocuments)),
                         [](const auto& info) {
                           // The engine's name at the end keeps the names apart when one document
                           // runs on several engines.
                           return CaseName(std::get<1>(info.param).description) + "_" +
                                  renderer_e2e::EngineName(std::get<0>(info.param));
                         });

// `given` and `reference` are raw input; `page` and `frame` are the normalised forms the renderer
// must report for them. A case without an iframe has empty strings in `reference` and `frame`, not
// null, since the test reads the first character.
struct UrlCase {
  const char* description;
  const char* given;      // the main frame's URL as the host gives it
  const char* reference;  // an iframe's src in that document, if any
  const char* page;       // the main frame's URL as the renderer reports it
  const char* frame;      // the iframe's, if any
};

// In the first case "/a/../dir/./page.html" becomes "/dir/page.html", and "sub/../inner.html" is
// resolved against that to "/dir/inner.html". A reference that starts with "//" takes the page's
// scheme and only its host goes to lower case: Inner.html and Q keep theirs. An escape already
// present stays "%20" and does not become "%2520", while a blank beside it is encoded.
const UrlCase kUrls[] = {
    {"scheme and host in lower case, the default port left out, dot segments resolved",
     "HTTP://E2E.Test:80/a/../dir/./page.html#top", "sub/../inner.html",
     "http://e2e.test/dir/page.html#top", "http://e2e.test/dir/inner.html"},
    {"an empty path is the root; another port stays", "http://e2e.test:8080",
     "//E2E.test/Inner.html?Q=1", "http://e2e.test:8080/", "http://e2e.test/Inner.html?Q=1"},
    {"blanks, quotes and angle brackets are percent-encoded; escapes stay",
     "http://e2e.test/a b/\"q\"%20.html?x=<1> 2", "in ner.html#f g",
     "http://e2e.test/a%20b/%22q%22%20.html?x=%3C1%3E%202",
     "http://e2e.test/a%20b/in%20ner.html#f%20g"},
    // Sub-frames over https do not load in the WebKit back end (the memory proxy has no tunnel).
    {"https with its default port", "HTTPS://Secure.E2E.Test:443/p.html", "",
     "https://secure.e2e.test/p.html", ""},
};

class RendererUrls : public renderer_e2e::EngineCase<std::tuple<Engine, UrlCase>> {};

TEST_P(RendererUrls, FramesReportTheirUrlsAsABrowserWritesThem) {
  const auto& [engine, url] = GetParam();
  SCOPED_TRACE(url.description);
  RendererChild child(engine);
  ASSERT_TRUE(child.ready());
  const bool withFrame = *url.reference != '\0';
  if (withFrame) {
    // Registered under the normalised URL while the page below holds the raw reference, so the
    // inner page is found only if the renderer resolves the one to the other.
    ASSERT_TRUE(child.driver().AddResource(url.frame, "<p>inner</p>"));
  }
  // The reference goes into a single-quoted attribute and so must hold no single quote. Without an
  // iframe the document is empty, and its DOM-ready report is still expected.
  ASSERT_EQ(child.driver().Load(
                1, url.given,
                withFrame ? std::string("<iframe src='") + url.reference + "'></iframe>" : ""),
            browser_process::LoadOutcome::kLoaded);
  std::vector<std::string> reported;
  for (const DomReadyReport& report : DomReadyReports(child.TakeMessages())) {
    reported.push_back(report.url);
  }
  // Both lists are sorted, so the order in which the two frames report doesn't matter, but a
  // missing or extra report still fails.
  std::sort(reported.begin(), reported.end());
  std::vector<std::string> expected = {url.page};
  if (withFrame) expected.push_back(url.frame);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reported, expected) << "the DOM-ready reports";
  // Script in the page must see the same URL as the report carries.
  const std::optional<browser_process::EvalOutcome> href =
      child.driver().Eval(1, "main", "location.href");
  ASSERT_TRUE(href);
  // The result is JSON text, so the expected URL is dumped as a JSON string to get the same quotes
  // and escapes.
  EXPECT_EQ(href->text, nlohmann::json(url.page).dump());
}

INSTANTIATE_TEST_SUITE_P(, RendererUrls,
                         ::testing::Combine(::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                                            ::testing::ValuesIn(kUrls)),
                         [](const auto& info) {
                           return CaseName(std::get<1>(info.param).description) + "_" +
                                  renderer_e2e::EngineName(std::get<0>(info.param));
                         });

}  // namespace
