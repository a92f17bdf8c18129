// gumbo as built here: documents are completed as browsers complete them, and text keeps its
// characters whatever the system's code page.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>

namespace {

// The tree in a compact form: elements by tag name with their children in brackets, text quoted.
std::string Outline(const GumboNode* node) {
  // A node's data is a union, so its type must be checked before a member is read.
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
    return '"' + std::string(node->v.text.text) + '"';
  }
  if (node->type == GUMBO_NODE_COMMENT) return "<!---->";
  const GumboVector* children = nullptr;
  std::string outline;
  // The document has children but no tag name, so its outline starts with the bracket, as in
  // [html[head body]].
  if (node->type == GUMBO_NODE_DOCUMENT) {
    children = &node->v.document.children;
  } else {
    children = &node->v.element.children;
    outline = gumbo_normalized_tagname(node->v.element.tag);
  }
  if (children->length == 0) return outline;
  outline += '[';
  for (unsigned i = 0; i < children->length; ++i) {
    if (i > 0) outline += ' ';
    outline += Outline(static_cast<const GumboNode*>(children->data[i]));
  }
  return outline + ']';
}

std::string ParsedOutline(const std::string& html) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  // The nodes and their text belong to output, so the outline is copied out before output is
  // destroyed.
  std::string outline = Outline(output->document);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return outline;
}

TEST(GumboTest, CompletesDocumentsAsBrowsersDo) {
  struct Case {
    const char* html;
    const char* outline;
  };
  // In the misnested case b ends while i is open: i is closed with it and opened again beside it,
  // so y gets an i of its own. A bare td gains the tbody and tr it needs, and a leading comment
  // hangs off the document, outside html.
  const Case cases[] = {
      {"", "[html[head body]]"},
      {"<p>one<p>two", "[html[head body[p[\"one\"] p[\"two\"]]]]"},
      {"<title>T</title><b><i>x</b>y</i>", "[html[head[title[\"T\"]] body[b[i[\"x\"]] i[\"y\"]]]]"},
      {"<table><td>cell</table>", "[html[head body[table[tbody[tr[td[\"cell\"]]]]]]]"},
      {"<!-- note --><div>caf\xc3\xa9 \xe2\x98\x83 &amp; &eacute;</div>",
       "[<!----> html[head body[div[\"caf\xc3\xa9 \xe2\x98\x83 & \xc3\xa9\"]]]]"},
      {"<script>if (a </b>) {}</script>", "[html[head[script[\"if (a </b>) {}\"]] body]]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsedOutline(c.html), c.outline) << c.html;
  }
}

TEST(GumboTest, AttributesKeepTheirValuesAndPositions) {
  const std::string html = "<a href='x?a=1&amp;b=2' data-v=\"\xc3\xbc\">link</a>";
  GumboOutput* output = gumbo_parse(html.c_str());
  // The source names neither head nor body, but the parser adds both, which puts body at index 1
  // under html.
  const GumboNode* body = static_cast<const GumboNode*>(output->root->v.element.children.data[1]);
  const GumboNode* link = static_cast<const GumboNode*>(body->v.element.children.data[0]);
  ASSERT_EQ(link->v.element.tag, GUMBO_TAG_A);
  const GumboAttribute* href = gumbo_get_attribute(&link->v.element.attributes, "href");
  const GumboAttribute* data = gumbo_get_attribute(&link->v.element.attributes, "data-v");
  ASSERT_TRUE(href && data);
  EXPECT_STREQ(href->value, "x?a=1&b=2");
  EXPECT_STREQ(data->value, "\xc3\xbc");
  EXPECT_EQ(link->v.element.start_pos.offset, 0u);
  // The original value still includes its quotes: those two and the two UTF-8 bytes of the letter
  // make 4.
  EXPECT_EQ(data->original_value.length, 4u);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

}  // namespace
