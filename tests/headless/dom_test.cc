// The document model: serialisation as a browser gives it, and the script interface on top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/headless/dom.h"
#include "engine/headless/in_process.h"
#include "test_app.h"

namespace headless_test {
namespace {

// Goes through CefString to UTF-8, so results can be compared with plain literals.
std::string OuterHtmlUtf8(const headless::dom::Node& node) {
  return CefString(headless::dom::OuterHtml(node)).ToString();
}

TEST(DomTest, OuterHtmlIsTheSerialisationOfTheParsedTree) {
  // The source leaves out html, head, body and the quotes around attribute values, and the parser
  // has to supply them. The doctype is missing from the result because serialising starts at the
  // html element.
  auto document = headless::dom::Document::Parse(
      "<!DOCTYPE html><title>T</title><p id=a title='say \"hi\" &amp; go'>x &lt; y &amp; z &gt; w"
      "<br><img src=a.png>\xc2\xa0</p><script>if (a < b && c > d) {}</script>"
      "<style>p > a { }</style><!-- note --><textarea>t</textarea>");
  headless::dom::Node* html = document->DocumentElement();
  ASSERT_TRUE(html);
  // Escaping depends on the place: a double quote is escaped only inside an attribute, and script
  // and style text is written raw, so its < and && stay.
  EXPECT_EQ(OuterHtmlUtf8(*html),
            "<html><head><title>T</title></head><body>"
            "<p id=\"a\" title=\"say &quot;hi&quot; &amp; go\">x &lt; y &amp; z &gt; w"
            "<br><img src=\"a.png\">&nbsp;</p><script>if (a < b && c > d) {}</script>"
            "<style>p > a { }</style><!-- note --><textarea>t</textarea></body></html>");
  EXPECT_EQ(document->Title(), "T");
}

// Long text is scanned eight bytes at a time; escapes must be found wherever they fall, and
// characters that only share a byte with U+00A0 stay as they are.
TEST(DomTest, TextAndAttributesAreEscapedWhereverTheCharactersFall) {
  // One value is used both as text and as an attribute. Angle brackets are escaped only in text
  // and double quotes only in attributes; ampersands and U+00A0 are escaped in both.
  struct Case {
    std::string value;
    std::string asText;
    std::string asAttribute;
  };
  // Thirteen is no multiple of eight, so the characters do not fall on block borders. In UTF-8 the
  // first case has its & at byte 13, five bytes into the second block.
  const std::string x(13, 'x');
  const std::vector<Case> cases = {
      {x + "&" + x, x + "&amp;" + x, x + "&amp;" + x},
      {x + x + "<", x + x + "&lt;", x + x + "<"},
      {">" + x + x, "&gt;" + x + x, ">" + x + x},
      {x + "\"" + x, x + "\"" + x, x + "&quot;" + x},
      {x + "\xc2\xa0" + x + "\xc2\xa0", x + "&nbsp;" + x + "&nbsp;", x + "&nbsp;" + x + "&nbsp;"},
      {x + "\xc2\xa9" + x + "'", x + "\xc2\xa9" + x + "'", x + "\xc2\xa9" + x + "'"},
      {"<<<<>>>>&&&&" + x, "&lt;&lt;&lt;&lt;&gt;&gt;&gt;&gt;&amp;&amp;&amp;&amp;" + x,
       "<<<<>>>>&amp;&amp;&amp;&amp;" + x},
  };
  for (const Case& c : cases) {
    // Each case gets a new document, so no text or attribute carries over.
    auto document = headless::dom::Document::Parse("<p></p>");
    headless::dom::Node* p = document->Body()->children()[0];
    // SetText and SetAttribute bypass the parser, so the value is stored as given and any escapes
    // in the result come from serialising.
    document->SetText(*p, c.value);
    p->SetAttribute("title", c.value);
    EXPECT_EQ(OuterHtmlUtf8(*p),
              "<p title=\"" + c.asAttribute + "\">" + c.asText + "</p>")
        << c.value;
  }
}

TEST(DomTest, ScriptSeesAndChangesTheDocument) {
  CefRefPtr<TestApp> app = new TestApp();
  headless::InProcessRenderer renderer(app);
  ASSERT_TRUE(renderer.Load(1, "http://test/",
                            "<html><head><title> A  title </title></head>"
                            "<body><div id=main class=c>one<b>two</b></div></body></html>"));
  struct Case {
    const char* code;
    const char* json;
  };
  // The cases share one page and run in order, and later ones build on earlier changes. The last
  // count of 7 is html, head, title, body, div, the appended span, and the i that took the place
  // of b. A case added in between that changes the tree changes this number.
  const Case cases[] = {
      {"document.title", "\"A title\""},
      {"document.documentElement.tagName", "\"HTML\""},
      {"document.head.children.length", "1"},
      {"document.getElementById('main').textContent", "\"onetwo\""},
      {"document.getElementById('main').innerHTML", "\"one<b>two</b>\""},
      {"document.getElementById('nothing')", "null"},
      {"document.getElementById('main').getAttribute('CLASS')", "\"c\""},
      {"document.getElementById('main').getAttribute('missing')", "null"},
      {"document.body === document.body", "true"},
      {"document.getElementsByTagName('b')[0].parentNode.id", "\"main\""},
      {"var e = document.createElement('SPAN'); e.setAttribute('data-x', '1'); e.textContent = "
       "'<new>'; document.body.appendChild(e) === e && document.body.innerHTML",
       "\"<div id=\\\"main\\\" class=\\\"c\\\">one<b>two</b></div>"
       "<span data-x=\\\"1\\\">&lt;new&gt;</span>\""},
      {"document.getElementById('main').innerHTML = '<i>x</i>y'; "
       "document.getElementById('main').outerHTML",
       "\"<div id=\\\"main\\\" class=\\\"c\\\"><i>x</i>y</div>\""},
      {"try { document.body.appendChild(document.documentElement); 'no' } catch (e) { 'refused' }",
       "\"refused\""},
      {"try { document.getElementById.call({}, 'x'); 'no' } catch (e) { e instanceof TypeError }",
       "true"},
      {"document.readyState", "\"complete\""},
      {"document.getElementsByTagName('*').length", "7"},
  };
  for (const Case& c : cases) {
    // Results are compared as JSON text, so a string has its quotes and a missing element or
    // attribute is a bare null.
    EXPECT_EQ(renderer.Eval(1, c.code).value, c.json) << c.code;
  }
}

}  // namespace
}  // namespace headless_test
