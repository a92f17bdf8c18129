// The frames of each browser's current document, as the run's "loaded" events show them, so
// that a scenario can name a frame by its URL instead of the engine's id for it.
//
// A sub-frame's "load" comes before its document's on both engines, so the frames of a
// document are the main frame and the sub-frames that loaded since the main frame's previous
// load, or later.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "value_json.h"

namespace host_tool {

class FrameDirectory {
 public:
  // Takes in the events printed since the last call; `events` only grows.
  void Follow(const std::vector<Json>& events);
  void Forget(int browser) { browsers_.erase(browser); }

  // The frame a line names: `frame` ("main" or an id) as it is, or with a `urlPattern` (not
  // null) the id of the one current frame whose URL matches it. Empty, with `error` set, when
  // none or more than one does.
  std::optional<std::string> Resolve(int browser, const std::string& frame, const Json& urlPattern,
                                     std::string* error) const;

 private:
  struct Frame {
    std::string url;
    std::size_t loadedAt = 0;  // the event's index
  };
  struct Browser {
    std::string mainId;
    std::string mainUrl;
    std::size_t mainLoadedAt = 0;
    std::map<std::string, Frame> subFrames;  // by id
  };

  void Take(const Json& event, std::size_t index);

  std::map<int, Browser> browsers_;
  std::size_t followed_ = 0;
};

}  // namespace host_tool
