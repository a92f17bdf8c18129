// The document model: serialisation as a browser gives it, and the script interface on top.
#include "standin/headless/dom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/headless/html_serializer.h"
#include "standin/headless/in_process.h"
#include "test_app.h"

namespace headless_test {
namespace {

// Converts to UTF-8 so that results can be compared with the byte strings in the tests.
std::string OuterHtmlUtf8(const headless::dom::Node& node) {
  return CefString(headless::dom::OuterHtml(node)).ToString();
}

TEST(DomTest, OuterHtmlIsTheSerialisationOfTheParsedTree) {
  // The source leaves out html, head and body and mixes unquoted and single-quoted attributes, so
  // the result shows what the parser added and how the serialiser normalises quotes. Text in
  // script and style comes back unescaped, whereas the same characters in the paragraph become
  // entities. The doctype is missing from the result because serialisation starts at the html
  // element.
  auto document = headless::dom::Document::Parse(
      "<!DOCTYPE html><title>T</title><p id=a title='say \"hi\" &amp; go'>x &lt; y &amp; z &gt; w"
      "<br><img src=a.png>\xc2\xa0</p><script>if (a < b && c > d) {}</script>"
      "<style>p > a { }</style><!-- note --><textarea>t</textarea>");
  headless::dom::Node* html = document->DocumentElement();
  ASSERT_TRUE(html);
  EXPECT_EQ(OuterHtmlUtf8(*html),
            "<html><head><title>T</title></head><body>"
            "<p id=\"a\" title=\"say &quot;hi&quot; &amp; go\">x &lt; y &amp; z &gt; w"
            "<br><img src=\"a.png\">&nbsp;</p><script>if (a < b && c > d) {}</script>"
            "<style>p > a { }</style><!-- note --><textarea>t</textarea></body></html>");
  EXPECT_EQ(document->Title(), "T");
}

// Long text is scanned a block of bytes at a time; escapes must be found at every offset,
// including U+00A0 split across two blocks, and characters that only share a byte with U+00A0
// stay as they are.
TEST(DomTest, TextAndAttributesAreEscapedWhereverTheCharactersFall) {
  // Text and attributes have separate expectations because a double quote is escaped only inside
  // an attribute value.
  struct Case {
    std::string value;
    std::string asText;
    std::string asAttribute;
  };
  const std::vector<Case> cases = {
      {"&", "&amp;", "&amp;"},
      {"<", "&lt;", "&lt;"},
      {">", "&gt;", "&gt;"},
      {"\"", "\"", "&quot;"},
      {"\xc2\xa0", "&nbsp;", "&nbsp;"},
      {"\xc2\xa9", "\xc2\xa9", "\xc2\xa9"},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"<>&&\xc2\xa0\"", "&lt;&gt;&amp;&amp;&nbsp;\"", "&lt;&gt;&amp;&amp;&nbsp;&quot;"},
  };
  // Text after the value shows that copying goes on correctly once an escape has been written.
  const std::string after(19, 'y');
  for (const Case& c : cases) {
    // Forty offsets move the value across the borders of small blocks. With blocks of 16 bytes,
    // for example, offset 15 leaves \xc2 in one block and puts \xa0 in the next.
    for (std::size_t offset = 0; offset < 40; ++offset) {
      const std::string before(offset, 'x');
      auto document = headless::dom::Document::Parse("<p></p>");
      headless::dom::Node* p = document->Body()->children()[0];
      document->SetText(*p, before + c.value + after);
      p->SetAttribute("title", before + c.value + after);
      EXPECT_EQ(OuterHtmlUtf8(*p), "<p title=\"" + before + c.asAttribute + after + "\">" + before +
                                       c.asText + after + "</p>")
          << c.value << " at " << offset;
    }
  }
}

TEST(DomTest, ScriptSeesAndChangesTheDocument) {
  CefRefPtr<TestApp> app = new TestApp();
  headless::InProcessRenderer renderer(app);
  ASSERT_TRUE(renderer.Load(1, "http://test/",
                            "<html><head><title> A  title </title></head>"
                            "<body><div id=main class=c>one<b>two</b></div></body></html>"));
  // Results are compared as JSON, so strings keep their quotes while null, true and numbers stand
  // bare.
  struct Case {
    const char* code;
    const char* json;
  };
  // The cases run in order on one page and later ones depend on earlier changes. The last count of
  // 7 is html, head, title, body, div, the i that replaced b, and the appended span; put before
  // the changes, it would be 6. Other cases fix finer rules: white space in the title is trimmed
  // and collapsed, attribute names ignore case, one node gives one script object, and an element
  // cannot be appended to its own descendant.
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
    EXPECT_EQ(renderer.Eval(1, c.code).value, c.json) << c.code;
  }
}

// Objects the engine makes for native code carry data of their own, which is no node: the
// document's and elements' methods refuse them as they refuse any other object.
TEST(DomTest, NodeMethodsRefuseObjectsOfNativeCode) {
  CefRefPtr<TestApp> app = new TestApp();
  // Must be set before Load, because the callback puts the native objects into the page's context
  // when that context is created.
  app->onContextCreated = [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                             CefRefPtr<CefV8Context> context) {
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    // The handler does nothing and reports success, since the tests pass the function around as an
    // object and never call it directly.
    CefRefPtr<CefV8Handler> handler =
        new FunctionHandler([](const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                               CefRefPtr<CefV8Value>&, CefString&) { return true; });
    global->SetValue(CefString("nativeFunction"),
                     CefV8Value::CreateFunction(CefString("nativeFunction"), handler),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    global->SetValue(CefString("nativeObject"), CefV8Value::CreateObject(nullptr),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  };
  headless::InProcessRenderer renderer(app);
  ASSERT_TRUE(renderer.Load(1, "http://test/", "<body><p id=p></p></body>"));
  // The native object takes the place of the receiver in all calls but one: in appendChild(%s) it
  // is the argument, so the child is checked as well as the node it is added to.
  const char* const calls[] = {
      "document.getElementsByTagName.call(%s, 'p')",
      "document.getElementById.call(%s, 'p')",
      "document.createElement.call(%s, 'p')",
      "document.body.appendChild.call(%s, document.createElement('i'))",
      "document.body.appendChild(%s)",
      "document.body.getAttribute.call(%s, 'id')",
      "document.body.setAttribute.call(%s, 'id', 'x')",
  };
  for (const char* native : {"nativeFunction", "nativeObject"}) {
    for (const char* call : calls) {
      std::string code(call);
      // Puts the global's name in place of the two characters of the marker, giving for example
      // document.body.appendChild(nativeObject).
      code.replace(code.find("%s"), 2, native);
      // If a method accepted the object, the script would go on to 'no'. An error other than a
      // TypeError would give false, so either outcome fails the test.
      EXPECT_EQ(
          renderer.Eval(1, "try { " + code + "; 'no' } catch (e) { e instanceof TypeError }").value,
          "true")
          << code;
    }
    // addEventListener is the exception: it accepts a native receiver, so this call must finish
    // without throwing.
    EXPECT_EQ(renderer
                  .Eval(1, std::string("document.addEventListener.call(") + native +
                               ", 'load', function () {}); 'added'")
                  .value,
              "\"added\"");
  }
  // The refused appendChild calls must have left the page alone: the body still holds just its
  // paragraph.
  EXPECT_EQ(renderer.Eval(1, "document.body.children.length").value, "1");
}

}  // namespace
}  // namespace headless_test
