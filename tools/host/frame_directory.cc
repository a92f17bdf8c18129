/*
 * Keeps, for each browser, the ids and URLs of the frames that have loaded, and picks one of them
 * by a URL pattern. Follow hands new events to Take, which files a sub-frame under its id and lets
 * a main-frame load start a new document. Resolve reads these records without changing them, so it
 * knows of a load once Follow has been given the event.
 */
#include "frame_directory.h"

#include "event_format.h"
#include "event_pattern.h"

namespace host_tool {

void FrameDirectory::Follow(const std::vector<Json>& events) {
  for (; followed_ < events.size(); ++followed_) Take(events[followed_], followed_);
}

// A main load is compared with the previous one, so mainLoadedAt may move on only after the old
// sub-frames are dropped. With a sub-frame at index 3, main at 5, a sub-frame at 8 and main at 10,
// the load at 10 drops the first (3 < 5) and keeps the second.
void FrameDirectory::Take(const Json& event, std::size_t index) {
  if (event.value("event", "") != "loaded") return;
  const std::string id = event.value("frame", "");
  Browser& browser = browsers_[event.value("browser", 0)];
  if (!event.value("main", false)) {
    browser.subFrames[id] = Frame{event.value("url", ""), index};
    return;
  }
  // The document before this one had sub-frames that loaded before its own load: they went
  // with it.
  std::erase_if(browser.subFrames,
                [&](const auto& entry) { return entry.second.loadedAt < browser.mainLoadedAt; });
  browser.mainId = id;
  browser.mainUrl = event.value("url", "");
  browser.mainLoadedAt = index;
  // An id left in both places would be considered twice by Resolve, and a URL that one frame has
  // would count as ambiguous.
  browser.subFrames.erase(id);
}

std::optional<std::string> FrameDirectory::Resolve(int browserId, const std::string& frame,
                                                   const Json& urlPattern,
                                                   std::string* error) const {
  const auto found = browsers_.find(browserId);
  if (urlPattern.is_null()) return frame;
  std::vector<std::string> matching;  // ids
  std::string matchingUrls;
  std::string allUrls;
  const auto consider = [&](const std::string& id, const std::string& url) {
    const std::string quoted = JsonText(Json(url));
    allUrls += (allUrls.empty() ? "" : ", ") + quoted;
    if (!MatchesPattern(Json(url), urlPattern)) return;
    matching.push_back(id);
    matchingUrls += (matchingUrls.empty() ? "" : ", ") + quoted;
  };
  if (found != browsers_.end()) {
    const Browser& browser = found->second;
    if (!browser.mainId.empty()) consider(browser.mainId, browser.mainUrl);
    for (const auto& [id, subFrame] : browser.subFrames) consider(id, subFrame.url);
  }
  if (matching.size() == 1) return matching[0];
  const std::string like = "a URL like " + JsonText(urlPattern);
  const std::string browserText = " of browser " + std::to_string(browserId);
  if (matching.empty()) {
    *error = "no frame" + browserText + " has " + like +
             (allUrls.empty() ? " (none has loaded yet)" : "; its frames: " + allUrls);
  } else {
    *error = std::to_string(matching.size()) + " frames" + browserText + " have " + like + ": " +
             matchingUrls + "; give a pattern that only one of them matches";
  }
  return std::nullopt;
}

}  // namespace host_tool
