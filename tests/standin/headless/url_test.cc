#include "standin/headless/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlTest, NormalisationRemovesWhatBrowsersRemove) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a/b", "http://a/b"},
      {"  http://a/b  ", "http://a/b"},
      {"\x01\x1f http://a/\tb\n\r?c=d\x7f", "http://a/b?c=d\x7f"},
      {"http://a/x\ny\rz\tw", "http://a/xyzw"},
      {"http://a/inner space/", "http://a/inner space/"},
      {"\n\t ", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(headless::NormalizeUrl(input), expected) << input;
  }
}

TEST(UrlTest, ResolutionAgainstTheDocument) {
  const char* base = "http://host:8/dir/page.html?q=1#top";
  const std::pair<const char*, const char*> cases[] = {
      {"other.html", "http://host:8/dir/other.html"},
      {"sub/x.html?y", "http://host:8/dir/sub/x.html?y"},
      {"../up.html", "http://host:8/up.html"},
      {"../../../up.html", "http://host:8/up.html"},
      {"./same.html", "http://host:8/dir/same.html"},
      {"/root.html", "http://host:8/root.html"},
      {"//other/x", "http://other/x"},
      {"?p=2", "http://host:8/dir/page.html?p=2"},
      {"#frag", "http://host:8/dir/page.html?q=1#frag"},
      {"", "http://host:8/dir/page.html?q=1"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"HTTPS://x/", "https://x/"},
      {" other\n.html", "http://host:8/dir/other.html"},
  };
  for (const auto& [reference, expected] : cases) {
    EXPECT_EQ(headless::ResolveUrl(base, reference), expected) << reference;
  }
  EXPECT_EQ(headless::ResolveUrl("http://host", "x.html"), "http://host/x.html");
}

// Controls inside a base or reference are kept, but resolving can bring them to an end of the
// result, where no URL may have them.
TEST(UrlTest, ResolutionNeverEndsInControlsOrBlanks) {
  using namespace std::string_literals;
  struct Case {
    std::string base;
    std::string reference;
    std::string expected;
  };
  const Case cases[] = {
      {"x:n\0\x1c #f"s, "", "x:n"},
      // The formatter would break the line where a literal is split to end a hex escape.
      // clang-format off
      {"", "../\0\x01" "a"s, "a"},
      // clang-format on
      {"http://h/a b/c", "..", "http://h/"},
  };
  for (const auto& [base, reference, expected] : cases) {
    EXPECT_EQ(headless::ResolveUrl(base, reference), expected) << base << " + " << reference;
  }
}

}  // namespace
