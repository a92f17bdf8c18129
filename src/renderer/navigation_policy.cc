#include "renderer/navigation_policy.h"

#include <string_view>

#include "engine/cef_process_message.h"
#include "log/logger.h"
#include "log/record.h"
#include "platform/win32.h"
#include "renderer/browser_messages.h"
#include "renderer/renderer_app.h"
#include "renderer/url_filter.h"

namespace {

// Byte for byte and lower case only: "MAILTO:..." goes through the filter like any other URL.
bool IsMailUrl(std::string_view utf8Url) { return utf8Url.starts_with("mailto:"); }

bool MatchesFilter(const std::wstring& url) {
  for (const std::wstring& entry : SplitUrlFilter(L";")) {
    // An empty entry is a prefix of every URL, so without this test a filter such as "a;;b" would
    // cancel every navigation.
    if (!entry.empty() && url.starts_with(entry)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::wstring> SplitUrlFilter(const std::wstring& separator) {
  std::vector<std::wstring> entries;
  if (separator.empty()) {
    if (!g_urlFilter.empty()) entries.push_back(g_urlFilter);
    return entries;
  }
  // `cut` is where the current entry begins, `scan` the place being tested. With ";" the filter
  // "a;;b;" gives "a", "" and "b"; `cut` then equals the length, 5, so the last separator adds no
  // entry.
  std::size_t cut = 0;
  std::size_t scan = 0;
  while (scan < g_urlFilter.size()) {
    if (g_urlFilter.compare(scan, separator.size(), separator) == 0) {
      entries.push_back(g_urlFilter.substr(cut, scan - cut));
      scan += separator.size();
      cut = scan;
    } else {
      ++scan;
    }
  }
  if (cut < g_urlFilter.size()) entries.push_back(g_urlFilter.substr(cut));
  return entries;
}

bool ApplyNavigationPolicy(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request) {
  const CefString url = request->GetURL();
  const std::wstring wideUrl = url.ToWString();

  if (IsMailUrl(url.ToString())) {
    ShellExecuteW(nullptr, L"open", wideUrl.c_str(), nullptr, nullptr, SW_SHOW);
    comlib::log::Logger::getLogger("")->info(
        "RendererApp::OnBeforeNavigation IsAllowOSExcution strURL = {}",
        comlib::log::urlForRecord(wideUrl));
    return true;
  }

  if (!MatchesFilter(wideUrl)) return false;
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(before_navigation_message::kName);
  message->GetArgumentList()->SetString(before_navigation_message::kUrl, url);
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);
  comlib::log::Logger::getLogger("")->info(
      "RendererApp::OnBeforeNavigation IsCallDownDlg strURL = {}",
      comlib::log::urlForRecord(wideUrl));
  return true;
}

bool RendererApp::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request,
                                     CefNavigationType navigationType, bool isRedirect) {
  return ApplyNavigationPolicy(browser, request);
}
