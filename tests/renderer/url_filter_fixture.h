// For tests that set the process-wide navigation filter.
#pragma once

#include <gtest/gtest.h>

#include "renderer/url_filter.h"

// Each test starts without a filter and leaves none behind, even when a failed assertion ends it
// early, so no later test of the program runs with another's filter.
class UrlFilterFixture : public testing::Test {
 protected:
  void SetUp() override { g_urlFilter.clear(); }
  void TearDown() override { g_urlFilter.clear(); }
};
