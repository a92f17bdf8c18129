// A real renderer process: every frame's DOM-ready report and the end of sessions.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "renderer_child.h"

namespace {

using renderer_e2e::RendererChild;

// The list is taken by value, so the filter can erase in place. What remains keeps the order in
// which it was sent.
std::vector<browser_process::Event> Named(std::vector<browser_process::Event> messages,
                                          const std::string& name) {
  std::erase_if(messages, [&](const browser_process::Event& message) {
    return message.name.ToString() != name;
  });
  return messages;
}

class RendererPages : public renderer_e2e::EngineTest {};

TEST_P(RendererPages, EveryFrameReportsItsOwnHtmlAndUrl) {
  RendererChild child(engine());
  ASSERT_TRUE(child.ready());
  // The inner page is registered before the load, because the iframe asks for it while the outer
  // page is loading.
  child.driver().AddResource("http://e2e.test/inner.html",
                             "<html><head></head><body>inner</body></html>");
  ASSERT_EQ(child.driver().Load(
                1, "http://e2e.test/outer.html",
                "<html><head></head><body>outer<iframe src=\"http://e2e.test/inner.html\"></iframe>"
                "</body></html>"),
            browser_process::LoadOutcome::kLoaded);

  // Keyed by URL, so the test does not depend on which frame reports first.
  std::map<std::string, std::string> htmlByUrl;
  for (const browser_process::Event& query : Named(child.TakeMessages(), "cefQueryMsg")) {
    // Argument 5 is the request as JSON text. Its params hold the HTML first and the URL second,
    // hence the swapped indices below.
    const nlohmann::json request = nlohmann::json::parse(query.args->GetString(5).ToString());
    EXPECT_EQ(request.at("method"), "external._OnDOMContentLoaded");
    htmlByUrl[request.at("params").at(1)] = request.at("params").at(0);
  }
  ASSERT_EQ(htmlByUrl.size(), 2u);
  EXPECT_EQ(htmlByUrl["http://e2e.test/inner.html"],
            "<html><head></head><body>inner</body></html>");
  EXPECT_EQ(htmlByUrl["http://e2e.test/outer.html"],
            "<html><head></head><body>outer<iframe src=\"http://e2e.test/inner.html\"></iframe>"
            "</body></html>");
}

// A collector that scans finds the dropped session at the collection; one that counts
// references may have freed it as soon as nothing held it: either way it is reported once by then.
TEST_P(RendererPages, ADroppedSessionIsReportedAfterACollection) {
  RendererChild child(engine());
  ASSERT_TRUE(child.ready());
  ASSERT_EQ(child.driver().Load(
                1, "http://e2e.test/",
                "<script>window.kept = cefNewSession('kept');"
                "(function () { cefNewSession('dropped').name = 'renamed'; })();</script>"),
            browser_process::LoadOutcome::kLoaded);
  std::vector<browser_process::Event> released = Named(child.TakeMessages(), "sessionReleased");

  ASSERT_TRUE(child.driver().CollectGarbage());
  for (browser_process::Event& event : Named(child.TakeMessages(), "sessionReleased")) {
    released.push_back(std::move(event));
  }
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].browser, 1);
  EXPECT_EQ(released[0].args->GetInt(0), 2002) << "the first session of a renderer is 2001";
  EXPECT_EQ(released[0].args->GetString(1).ToString(), "dropped");
}

INSTANTIATE_TEST_SUITE_P(, RendererPages, ::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                         renderer_e2e::EngineTestName);

}  // namespace
