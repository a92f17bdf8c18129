/*
 * Checks that `RendererApp` is one object behind two interfaces, with one reference count for
 * both, and that its default handlers return nothing and hold on to nothing.
 */
#include "renderer/renderer_app.h"

#include <gtest/gtest.h>

#include "bridge/fake_browser.h"

namespace {

TEST(RendererApp, ApplicationAndHandlerShareOneCount) {
  RendererApp* created = new RendererApp();
  EXPECT_FALSE(created->HasOneRef()) << "a new object is not referenced yet";
  CefRefPtr<CefApp> app = created;
  EXPECT_TRUE(app->HasOneRef());

  CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler();
  ASSERT_TRUE(handler);
  // Casting to `void*` gives the address of the whole object, so pointers to two different bases
  // can be compared for identity.
  EXPECT_EQ(dynamic_cast<void*>(handler.get()), dynamic_cast<void*>(app.get()));
  EXPECT_FALSE(app->HasOneRef());
  // Dropping the handler gives back just its own reference.
  handler = nullptr;
  EXPECT_TRUE(app->HasOneRef());
}

TEST(RendererApp, DefaultsOfferNothingAndKeepNoReference) {
  CefRefPtr<CefApp> app = new RendererApp();
  EXPECT_FALSE(app->GetBrowserProcessHandler());
  EXPECT_FALSE(app->GetResourceBundleHandler());
  CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler();
  EXPECT_FALSE(handler->GetLoadHandler());

  CefRefPtr<FakeBrowser> browser = new FakeBrowser();
  handler->OnBrowserCreated(browser);
  handler->OnBrowserDestroyed(browser);
  handler->OnFocusedNodeChanged(browser, nullptr, nullptr);
  EXPECT_TRUE(browser->HasOneRef());
  EXPECT_TRUE(browser->sent.empty());
}

}  // namespace
