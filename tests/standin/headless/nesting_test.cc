// Deeply nested markup: the parsed tree nests no deeper than a browser's, every element and
// its text still arrive, and markup that nests less is parsed exactly as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "element_depth.h"
#include "standin/headless/dom.h"
#include "standin/headless/in_process.h"
#include "standin/headless/nesting_bound.h"
#include "test_app.h"

namespace headless_test {
namespace {

using headless::dom::Document;
using headless::dom::kMaxTreeDepth;
using headless::dom::Node;
using test_support::ElementDepth;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct DeepCase {
  const char* what;
  std::string html;
  const char* tag;  // elements of this name, all of which must reach the tree
  int count;
};

TEST(NestingTest, DeepMarkupNestsNoDeeperThanTheLimitAndKeepsEveryElement) {
  const int n = 20000;
  const DeepCase cases[] = {
      {"unclosed divs", Repeat("<div>", n) + "end", "div", n},
      {"closed divs", Repeat("<div>", n) + "end" + Repeat("</div>", n), "div", n},
      {"unclosed lists", Repeat("<ul><li>", n) + "end", "li", n},
      {"unclosed spans", Repeat("<span>", n) + "end", "span", n},
      {"nested tables", Repeat("<table><tr><td>", n / 4) + "end", "td", n / 4},
      {"nested buttons in divs", Repeat("<div><button>", n / 2) + "end", "button", n / 2},
      {"nested svg groups", "<svg>" + Repeat("<g>", n) + "end", "g", n},
      {"spans whose end tags are ignored", Repeat("<span><div>x</span></div>", n / 2) + "end",
       "span", n / 2},
      {"distinct formatting elements closed over", Repeat("<div><b id=x>", n / 2) + "end", "b", -1},
  };
  for (const DeepCase& c : cases) {
    auto document = Document::Parse(c.html);
    EXPECT_LE(ElementDepth(document->root()), kMaxTreeDepth) << c.what;
    const auto elements = document->ElementsByTagName(document->root(), c.tag);
    if (c.count >= 0) {
      EXPECT_EQ(static_cast<int>(elements.size()), c.count) << c.what;
    }
    EXPECT_NE(headless::dom::TextContent(document->root()).find("end"), std::string::npos)
        << c.what;
  }
}

// As in a browser: past the limit each element goes beside the deepest one allowed, text goes
// into the element it was written in, and the end tags of the elements put beside close only
// them, so what follows lands where it would have.
TEST(NestingTest, ElementsPastTheLimitBecomeSiblingsOfTheDeepestAllowed) {
  const int n = kMaxTreeDepth + 100;
  auto document =
      Document::Parse("<body>" + Repeat("<div>", n) + "deep" + Repeat("</div>", n) + "<p>after");
  const Node* body = document->Body();
  ASSERT_TRUE(body);
  ASSERT_FALSE(body->children().empty());
  // <html> and <body> are the first two levels.
  const Node* parent = body->children().front();
  for (int depth = 4; depth < kMaxTreeDepth; ++depth) {
    ASSERT_EQ(parent->children().size(), 1u) << "at depth " << depth;
    parent = parent->children().front();
  }
  const int siblings = n - (kMaxTreeDepth - 3);
  ASSERT_EQ(static_cast<int>(parent->children().size()), siblings);
  for (const Node* sibling : parent->children()) EXPECT_EQ(sibling->name(), "div");
  EXPECT_EQ(headless::dom::TextContent(*parent->children().back()), "deep");
  ASSERT_EQ(body->children().size(), 2u);
  EXPECT_EQ(body->children().back()->name(), "p");
  EXPECT_EQ(ElementDepth(document->root()), kMaxTreeDepth);
}

// Markup that nests less than the limit, however sloppy, reaches the parser unchanged: the
// tokenizer pops what the parser pops, so sloppiness does not add up to depth.
TEST(NestingTest, MarkupWithinTheLimitIsLeftAsItIs) {
  const std::string cases[] = {
      "<!DOCTYPE html><title>t</title><p>a<p>b<div>c</div>",
      Repeat("<p>unclosed paragraph", 3000),
      "<ul>" + Repeat("<li>item", 3000) + "</ul>",
      "<dl>" + Repeat("<dt>term<dd>definition", 2000) + "</dl>",
      Repeat("<ul><li><div></li>x</ul>", 2000),
      Repeat("<dl><dt>t<dd><section></dl>", 2000),
      "<table>" + Repeat("<tr><td>a<td>b", 2000) + "</table>",
      Repeat("<table><tr><td>x</table>", 2000),
      Repeat("<table><tr><td><b>x</table>", 2000),
      "<select>" + Repeat("<option>o", 2000) + "</select>",
      Repeat("<svg><g>x</svg>", 2000),
      Repeat("<div><font color=red>x</div>", 2000),
      Repeat("<b><i>x</b></i>", 2000),
      Repeat("<span><div>x</div></span>", 2000),
      Repeat("<div>a</div></>", 2000),
      "<script>" + Repeat("<div>", 2000) + "</script>" + Repeat("<!--<div>-->", 2000),
      "<textarea>" + Repeat("<div>", 2000) + "</textarea><p title='<div>'>" +
          Repeat("<img src=x>", 2000),
      Repeat("<div>", kMaxTreeDepth - 2) + Repeat("</div>", kMaxTreeDepth - 2),
      Repeat("<div><b>", kMaxTreeDepth / 2 - 2) + Repeat("</b></div>", kMaxTreeDepth / 2 - 2),
  };
  for (const std::string& html : cases) {
    EXPECT_FALSE(headless::dom::BoundNesting(html)) << html.substr(0, 80);
    auto document = Document::Parse(html);
    EXPECT_LE(ElementDepth(document->root()), kMaxTreeDepth) << html.substr(0, 80);
  }
}

// Tags inside the text of a script, a comment or a text area are text to the parser, however
// many: none is counted towards the limit, none is closed, and what follows lands where it would
// have. A script's "<!--" escape holds a "<script>" in it open past the next "</script>".
TEST(NestingTest, TextThatOnlyLooksLikeMarkupIsNeverRewritten) {
  const std::string deep = Repeat("<div>", kMaxTreeDepth + 100);
  struct Case {
    const char* what;
    std::string html;
    const char* element;  // whose text is `text`
    std::string text;
  };
  const Case cases[] = {
      {"a script", "<script>" + deep + "</script>", "script", deep},
      {"a script with an escape", "<script><!--<script></script>" + deep + "--></script>", "script",
       "<!--<script></script>" + deep + "-->"},
      {"a script whose escape ends at once", "<script><!--><script></script>", "script",
       "<!--><script>"},
      {"a script with an escape and no nested script", "<script><!--" + deep + "</script>",
       "script", "<!--" + deep},
      {"a text area", "<textarea>" + deep + "</textarea>", "textarea", deep},
  };
  for (const Case& c : cases) {
    auto document = Document::Parse("<body>" + c.html + "<p id=after>");
    const auto found = document->ElementsByTagName(document->root(), c.element);
    ASSERT_FALSE(found.empty()) << c.what;
    EXPECT_EQ(headless::dom::TextContent(*found.front()), c.text) << c.what;
    const Node* after = document->ElementById("after");
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ(after->parent(), document->Body()) << c.what;
  }
  auto commented = Document::Parse("<body><!--" + deep + "--><p id=after>");
  EXPECT_EQ(commented->ElementById("after")->parent(), commented->Body());
  EXPECT_TRUE(commented->ElementsByTagName(commented->root(), "div").empty());
}

// An end tag left out after a "<" of the text must not make a tag of that "<" and what follows.
TEST(NestingTest, EndTagsLeftOutNeverMakeATagOfWhatIsAroundThem) {
  const std::string cases[] = {
      Repeat("<div>", kMaxTreeDepth + 10) + "</div><</div>b>x",
      Repeat("<span>", kMaxTreeDepth + 10) + "</span><</span>b>x",
      "<form></form>" + Repeat("<div>", kMaxTreeDepth + 10) + "</div><</div>b>x",
  };
  for (const std::string& html : cases) {
    auto document = Document::Parse(html);
    EXPECT_TRUE(document->ElementsByTagName(document->root(), "b").empty()) << html.substr(0, 60);
    const std::string text = headless::dom::TextContent(document->root());
    EXPECT_NE(text.find('<'), std::string::npos) << html.substr(0, 60);
    EXPECT_NE(text.find("b>x"), std::string::npos) << html.substr(0, 60);
  }
}

TEST(NestingTest, InnerHtmlOfDeepMarkupNestsNoDeeperThanTheLimit) {
  CefRefPtr<TestApp> app = new TestApp();
  headless::InProcessRenderer renderer(app);
  ASSERT_TRUE(renderer.Load(1, "http://test/", "<body><main id=m></main></body>"));
  const headless::EvalResult result = renderer.Eval(
      1,
      "var m = document.getElementById('m'); m.innerHTML = '<div>'.repeat(20000) + 'end';"
      "var depth = 0; for (var e = m; e.children.length; e = e.children[e.children.length - 1])"
      " ++depth; [depth, m.getElementsByTagName('div').length, m.textContent].join()");
  ASSERT_TRUE(result.ok) << result.value;
  // The markup is parsed as the content of a <body>, which is at depth 2.
  EXPECT_EQ(result.value, "\"" + std::to_string(kMaxTreeDepth - 2) + ",20000,end\"");
}

}  // namespace
}  // namespace headless_test
