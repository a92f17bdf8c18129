// A long-lived page that rewrites an element's content again and again, in the real child:
// what it replaced goes once script can no longer reach it, while what script still holds
// keeps working. Judged as ExpectResidentSizeCameBack says.
#include <gtest/gtest.h>

#include <string>

#include "measurements.h"
#include "stress_child.h"
#include "stress_scale.h"

namespace {

using stress::StressChild;

constexpr int kBrowser = 1;

struct RewriteCase {
  const char* what;
  // Runs once for each `i` below `rewrites`; `box` is the element rewritten, `last` the last i.
  const char* body;
  // After both rounds: true when the last rewrite shows and what script kept still works.
  const char* check;
};

void PrintTo(const RewriteCase& rewrite, std::ostream* out) { *out << rewrite.what; }

const RewriteCase kCases[] = {
    {"innerHTML replaced",
     "box.innerHTML = '<p class=item>item ' + i + '</p><span>' + i + '</span>';",
     "box.textContent == 'item ' + last + last"},
    {"text replaced", "box.textContent = 'text ' + i;", "box.textContent == 'text ' + last"},
    // Wrappers of the replaced nodes are made, and some kept: those and their trees stay.
    {"replaced nodes touched and some kept",
     "box.innerHTML = '<p>kept ' + i + '<b>' + i + '</b></p>'; var p = box.children[0];"
     " p.id = 'p' + i; if (i % 1000 == 0) kept.push(p.children[0]);",
     "kept.length == 2 * (last + 1) / 1000 && kept[0].parentNode.id == 'p0' &&"
     " kept[0].textContent == '0' && kept[kept.length - 1].parentNode.textContent =="
     " 'kept ' + (last + 1 - 1000) + (last + 1 - 1000)"},
};

class PageMemory : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(PageMemory, RewritingAnElementHoldsNoMoreMemoryRoundAfterRound) {
  const RewriteCase& rewrite = GetParam();
  const std::int64_t rewrites = stress::Sized(20000, 100000);
  StressChild child;
  ASSERT_TRUE(child.ready());
  ASSERT_EQ(child.driver().Load(kBrowser, "http://memory.test/page.html",
                                "<body><div id=box></div><script>var kept = [];"
                                "var box = document.getElementById('box');</script></body>"),
            browser_process::LoadOutcome::kLoaded);
  const std::string round = "var last = " + std::to_string(rewrites - 1) +
                            "; for (var i = 0; i <= last; ++i) { " + rewrite.body + " } 'done'";
  ASSERT_EQ(child.Eval(kBrowser, round), "\"done\"");
  const std::optional<long> before = child.SettledResidentKiB(kBrowser);
  ASSERT_TRUE(before);
  ASSERT_EQ(child.Eval(kBrowser, round), "\"done\"");
  const std::optional<long> after = child.SettledResidentKiB(kBrowser);
  ASSERT_TRUE(after);
  stress::ExpectResidentSizeCameBack("rewrite", *before, *after);
  EXPECT_EQ(child.Eval(kBrowser, rewrite.check), "true");
  EXPECT_EQ(child.driver().Quit().code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
