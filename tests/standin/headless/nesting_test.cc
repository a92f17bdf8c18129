// Deeply nested markup: the parsed tree nests no deeper than a browser's, every element and
// its text still arrive, and markup that nests less is parsed exactly as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin/headless/dom.h"
#include "standin/headless/html_serializer.h"
#include "standin/headless/in_process.h"
#include "standin/headless/nesting_bound.h"
#include "test_app.h"

namespace headless_test {
namespace {

using headless::dom::Document;
using headless::dom::kMaxTreeDepth;
using headless::dom::Node;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The depth of the deepest element, <html> being 1.
int ElementDepth(const Node& root) {
  int deepest = 0;
  int depth = 0;
  headless::dom::Walk(
      root,
      [&](const Node& node) {
        if (!node.IsElement()) return false;
        deepest = std::max(deepest, ++depth);
        if (node.children().empty()) --depth;
        return true;
      },
      [&](const Node& element) {
        if (!element.children().empty()) --depth;
      });
  return deepest;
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

// Markup that nests less than the parser's shallow stack, however sloppy, and markup that is not
// plain and nests less than the limit, reach the parser unchanged.
TEST(NestingTest, ShallowMarkupIsLeftAsItIs) {
  const std::string cases[] = {
      "<!DOCTYPE html><title>t</title><p>a<p>b<div>c</div>",
      Repeat("<p>unclosed paragraph", 3000),
      "<ul>" + Repeat("<li>item", 3000) + "</ul>",
      "<dl>" + Repeat("<dt>term<dd>definition", 2000) + "</dl>",
      "<table>" + Repeat("<tr><td>a<td>b", 2000) + "</table>",
      "<select>" + Repeat("<option>o", 2000) + "</select>",
      Repeat("<div><font color=red>x</div>", 2000),
      Repeat("<b><i>x</b></i>", 2000),
      Repeat("<span><div>x</div></span>", 2000),
      "<script>" + Repeat("<div>", 2000) + "</script>" + Repeat("<!--<div>-->", 2000),
      "<textarea>" + Repeat("<div>", 2000) + "</textarea><p title='<div>'>" +
          Repeat("<img src=x>", 2000),
      Repeat("<div>", headless::dom::kShallowStackDepth - 2) +
          Repeat("</div>", headless::dom::kShallowStackDepth - 2),
      Repeat("<div><b>", kMaxTreeDepth / 2 - 2) + Repeat("</b></div>", kMaxTreeDepth / 2 - 2),
  };
  for (const std::string& html : cases) {
    EXPECT_FALSE(headless::dom::BoundNesting(html)) << html.substr(0, 80);
    auto document = Document::Parse(html);
    EXPECT_LE(ElementDepth(document->root()), kMaxTreeDepth) << html.substr(0, 80);
  }
}

// The tree as the parser builds it with its stack as deep as the tree.
std::u16string ParsedWithADeepStack(const std::string& html) {
  return headless::dom::InnerHtml(Document::Parse(html, kMaxTreeDepth)->root());
}

std::u16string Parsed(const std::string& html) {
  return headless::dom::InnerHtml(Document::Parse(html)->root());
}

// Where two serialisations part, with a little of each from there; empty when they are equal.
std::string Difference(const std::u16string& a, const std::u16string& b) {
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  auto around = [&](const std::u16string& text) {
    const std::size_t from = at > 60 ? at - 60 : 0;
    return std::string(text.begin() + from, text.begin() + std::min(text.size(), at + 60));
  };
  return "at " + std::to_string(at) + ":\n  " + around(a) + "\n  " + around(b);
}

// Plain markup nesting past the parser's shallow stack, and markup that starts plain and then
// is not: the tree is the same as with the parser's stack as deep as the tree.
TEST(NestingTest, AShallowParserStackBuildsTheSameTree) {
  // Deeper than the shallow stack, not as deep as the limit: the tree is as written.
  const int n = 150;
  struct Case {
    const char* what;
    std::string html;
    bool shallow;  // whether the parser's stack is kept shallow for it
  };
  const Case cases[] = {
      {"unclosed divs", Repeat("<div>", n) + "end", true},
      {"closed divs with text between", Repeat("<div>a", n) + Repeat("b</div>", n), true},
      {"ignored end tags between texts", Repeat("<div>a", n) + Repeat("b</div></span>c", n), true},
      {"empty end tags, which the parser ignores",
       Repeat("<div>a", n) + Repeat("</div></>", n) + "b", true},
      {"empty end tags before blocks", Repeat("</><div>a", n) + Repeat("</div>b", n), true},
      {"closed divs then more", Repeat("<div>", n) + Repeat("</div>", n) + "<p>after", true},
      {"unclosed lists", Repeat("<ul><li>", n) + "end", true},
      {"lists closed by items", Repeat("<ul><li>a", n) + Repeat("<li>b</ul>", n), true},
      {"end tags of items past a list", Repeat("<ul><li><div>", n) + Repeat("</li>x", n), true},
      {"definitions", Repeat("<dl><dt>t<dd><section>", n) + "<dt>u" + Repeat("</dl>", n), true},
      {"spans in blocks", Repeat("<article><span>s", n) + Repeat("</article>t", n), true},
      {"span end tags past blocks", Repeat("<span><div>", n) + Repeat("</span>x", n), true},
      {"inline elements in blocks", Repeat("<label><aside>", n) + Repeat("</label>y", n), true},
      {"unknown elements", Repeat("<x-a><aside>", n) + Repeat("</x-b>y", n), false},
      {"comments", Repeat("<nav><!--c-->", n) + "<!--end-->" + Repeat("</nav><!--d-->", n), true},
      {"whitespace between end tags", Repeat("<div>\n", n) + Repeat("</div>\n", n), true},
      {"paragraph below", "<p>" + Repeat("<span><div>", n) + "z", true},
      {"body end tag", Repeat("<div>", n) + "</body>after</html>", true},
      {"formatting below", "<b>" + Repeat("<div>", n) + "bold" + Repeat("</div>", n), true},
      {"formatting inside", Repeat("<div>", n) + "<b>x" + Repeat("</div>", n) + "y", false},
      {"formatting closed over", Repeat("<div><i>", n) + Repeat("</div>", n) + "z", false},
      {"a table inside", Repeat("<div>", n) + "<table><tr><td>x" + Repeat("</div>", n), false},
      {"a table around", "<table><tr><td>" + Repeat("<div>", n) + "x", false},
      {"foreign content", "<svg>" + Repeat("<g>", n) + "x", false},
      {"paragraphs inside", Repeat("<div><p>x", n) + "</p></p>" + Repeat("</div>y", n), true},
      {"scripts inside", Repeat("<div><script>if (a < b) x();</script>", n) + "z", true},
      {"a script with an escape inside",
       Repeat("<div>", n) + "<script><!--<script></script></div></div>--></script>z" +
           Repeat("</div>", n),
       false},
      {"formatting closed where it is the current element",
       Repeat("<div><b>x</b><em>y</em>", n) + Repeat("</div>z", n), true},
      {"headings closed where they are the current element",
       Repeat("<section><h2>t</h2>", n) + Repeat("</section>z", n), true},
      {"a link inside one still open", Repeat("<div><a href=x>", n) + "z", false},
      {"links inside", Repeat("<div>", n) + "<a href=x>x" + Repeat("</div>", n), false},
      {"a heading end tag", Repeat("<div><h2>", n) + "x</h2>", false},
  };
  for (const Case& c : cases) {
    const auto bounded = headless::dom::BoundNesting(c.html);
    EXPECT_EQ(bounded && !bounded->continued.empty(), c.shallow) << c.what;
    EXPECT_EQ(Difference(Parsed(c.html), ParsedWithADeepStack(c.html)), "") << c.what;
  }
}

// Random plain markup, and now and then something that is not: the same tree either way.
TEST(NestingTest, RandomMarkupBuildsTheSameTreeWithAShallowStack) {
  const char* const starts[] = {"<div>", "<ul>",      "<li>",  "<ol>",   "<dl>",   "<dd>",
                                "<dt>",  "<section>", "<nav>", "<span>", "<label>"};
  const char* const ends[] = {"</div>", "</ul>",      "</li>",   "</ol>",    "</dl>", "</dd>",
                              "</dt>",  "</section>", "</span>", "</label>", "</p>"};
  const char* const plainOthers[] = {"text", " ", "<!--c-->", "<p>", "<br>"};
  const char* const notPlain[] = {"<b>", "</b>", "<a>", "</a>", "<table>", "<h2>", "</h2>"};
  std::uint32_t state = 12345;
  auto next = [&](std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  };
  int shallow = 0;
  for (int round = 0; round < 60; ++round) {
    std::string html;
    const bool plain = round % 3 != 0;
    // Nesting by about 200 levels, no deeper than the limit.
    for (int token = 0; token < 1200; ++token) {
      const std::uint32_t pick = next(100);
      if (pick < 70) {
        html += starts[next(std::size(starts))];
      } else if (pick < 82) {
        html += ends[next(std::size(ends))];
      } else if (pick < 97 || plain) {
        html += plainOthers[next(std::size(plainOthers))];
      } else {
        html += notPlain[next(std::size(notPlain))];
      }
    }
    const auto bounded = headless::dom::BoundNesting(html);
    if (bounded && !bounded->continued.empty()) ++shallow;
    ASSERT_EQ(Difference(Parsed(html), ParsedWithADeepStack(html)), "")
        << "round " << round << ": " << html;
  }
  EXPECT_GT(shallow, 20);
}

// An end tag left out after a "<" of the text must not make a tag of that "<" and what follows,
// with the parser's stack shallow or past the limit.
TEST(NestingTest, EndTagsLeftOutNeverMakeATagOfWhatIsAroundThem) {
  const std::string cases[] = {
      Repeat("<span><div>", 100) + "<</span>b>x",
      Repeat("<div>", 100) + "<</div>b>x",
      // Not plain (a form), so past the limit as siblings: the second end tag is left out.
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
