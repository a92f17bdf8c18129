// The navigation policy on an arbitrary filter list and URL, the URL cleaned and resolved as
// the headless engine does before it asks the policy. The split must give back the filter,
// separators aside; the policy must cancel exactly the mail URLs and the URLs that begin with
// a non-empty entry, never an empty URL; and no record it logs may hold a line break.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fake_request.h"
#include "log/appender.h"
#include "log/logger.h"
#include "platform/win32.h"
#include "renderer/navigation_policy.h"
#include "renderer/url_filter.h"
#include "require.h"
#include "standin/headless/url.h"

namespace {

class LineCheckingAppender : public comlib::log::Appender {
 public:
  void append(const std::string& record) override {
    FUZZ_REQUIRE(record.find_first_of("\r\n") == std::string::npos);
    ++records;
  }
  int records = 0;
};

std::shared_ptr<LineCheckingAppender>& Appender() {
  static std::shared_ptr<LineCheckingAppender> appender;
  return appender;
}

// Trimmed of C0 controls and blanks at both ends, as the engine promises its URLs are.
bool IsTrimmed(const std::string& url) {
  return url.empty() || (static_cast<unsigned char>(url.front()) > 0x20 &&
                         static_cast<unsigned char>(url.back()) > 0x20);
}

// The filter minus its separators, as the scan meets them from the left.
std::wstring WithoutSeparators(const std::wstring& filter, const std::wstring& separator) {
  if (separator.empty()) return filter;
  std::wstring rest;
  for (std::size_t i = 0; i < filter.size();) {
    if (filter.compare(i, separator.size(), separator) == 0) {
      i += separator.size();
    } else {
      rest += filter[i++];
    }
  }
  return rest;
}

void CheckSplit(const std::wstring& separator) {
  const std::vector<std::wstring> entries = SplitUrlFilter(separator);
  std::wstring joined;
  for (const std::wstring& entry : entries) {
    if (!separator.empty()) FUZZ_REQUIRE(entry.find(separator) == std::wstring::npos);
    joined += entry;
  }
  FUZZ_REQUIRE(joined == WithoutSeparators(g_urlFilter, separator));
  if (g_urlFilter.empty()) FUZZ_REQUIRE(entries.empty());
}

bool BeginsWithAnEntry(const std::wstring& url) {
  for (const std::wstring& entry : SplitUrlFilter(L";")) {
    if (!entry.empty() && url.compare(0, entry.size(), entry) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Mail URLs reach the shell call; an opener that does not exist keeps each run cheap and
  // starts nothing.
  setenv("TESSALY_SHELL_OPEN", "/nonexistent/tessaly-fuzz-opener", 1);
  Appender() = std::make_shared<LineCheckingAppender>();
  comlib::log::Logger::getLogger("")->addAppender(Appender());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool resolved = input.ConsumeBool();
  const std::string separator = input.ConsumeRandomLengthString(4);
  g_urlFilter = platform::Utf8ToWide(input.ConsumeRandomLengthString(200));
  const std::string base = input.ConsumeRandomLengthString(100);
  const std::string raw = input.ConsumeRemainingBytesAsString();

  CheckSplit(L";");
  CheckSplit(platform::Utf8ToWide(separator));

  const std::string url = resolved ? headless::ResolveUrl(base, raw) : headless::NormalizeUrl(raw);
  FUZZ_REQUIRE(url.find_first_of("\t\r\n") == std::string::npos);
  FUZZ_REQUIRE(IsTrimmed(url));
  const CefString cefUrl(url);
  const std::wstring wideUrl = cefUrl.ToWString();
  const bool mail = cefUrl.ToString().starts_with("mailto:");
  const bool expected = mail || BeginsWithAnEntry(wideUrl);

  const int recordsBefore = Appender()->records;
  FUZZ_REQUIRE(ApplyNavigationPolicy(nullptr, new FakeRequest(cefUrl)) == expected);
  FUZZ_REQUIRE(Appender()->records == recordsBefore + (expected ? 1 : 0));
  return 0;
}
