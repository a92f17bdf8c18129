/*
 * Checks how the process-wide filter string is cut into entries: the parameterised cases set
 * g_urlFilter through the fixture, while a separate test covers an empty separator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/navigation_policy.h"
#include "url_filter_fixture.h"

namespace {

struct Split {
  const wchar_t* filter;
  std::vector<std::wstring> entries;
};

class SplitUrlFilterTest : public UrlFilterFixture, public testing::WithParamInterface<Split> {};

TEST_P(SplitUrlFilterTest, GivesTheEntriesInOrder) {
  g_urlFilter = GetParam().filter;
  EXPECT_EQ(SplitUrlFilter(L";"), GetParam().entries);
}

// Empty entries at the front or in the middle are kept, but a final separator adds none after it:
// "a;" gives one entry and ";;" gives two empty ones. Spaces stay part of their entry.
INSTANTIATE_TEST_SUITE_P(Values, SplitUrlFilterTest,
                         testing::Values(Split{L"", {}}, Split{L"https://a/", {L"https://a/"}},
                                         Split{L"https://a/;ftp://", {L"https://a/", L"ftp://"}},
                                         Split{L"a;;b", {L"a", L"", L"b"}},
                                         Split{L";a", {L"", L"a"}}, Split{L"a;", {L"a"}},
                                         Split{L";", {L""}}, Split{L";;", {L"", L""}},
                                         Split{L" a ; b", {L" a ", L" b"}}));

TEST(SplitUrlFilter, EmptySeparatorGivesTheWholeValue) {
  g_urlFilter = L"a;b";
  EXPECT_EQ(SplitUrlFilter(L""), std::vector<std::wstring>{L"a;b"});
  // Clearing sets up the empty case and also leaves no filter behind, since this test runs without
  // the fixture.
  g_urlFilter.clear();
  EXPECT_TRUE(SplitUrlFilter(L"").empty());
}

}  // namespace
