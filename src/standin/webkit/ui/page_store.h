// The pages the host gave, by URL: what the view's own loads and the memory proxy serve.
// Shared with the proxy's threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace webkit_ui {

class PageStore {
 public:
  void Put(std::string_view url, std::string content);
  std::optional<std::string> Find(std::string_view url) const;

  // The form pages are filed and looked up by: the URL as the engine sends it on the wire
  // (scheme and host in lower case, no default port, dot segments resolved, an empty path as
  // "/", blanks, quotes and angle brackets percent-encoded) without its fragment, which never
  // reaches a server.
  static std::string Key(std::string_view url);
  // The host of a URL as its key names it (in lower case); empty when it names none.
  static std::string HostOf(std::string_view url);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> pages_;
};

}  // namespace webkit_ui
