// Medians, and the figures a benchmark hands to a runner that prints several benchmarks' figures
// in one table: a JSON object of named numbers, written to the file given with --figures FILE.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The middle value, or the upper of the two middle ones; 0 when there is none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Takes "--figures FILE" (or "--figures=FILE") out of `arguments`: the file, or "" when none
// is named; `missing` is set when the option has no file.
inline std::string TakeFiguresPath(std::vector<std::string>& arguments, bool* missing) {
  *missing = false;
  std::string path;
  for (std::size_t i = 0; i < arguments.size();) {
    if (arguments[i].rfind("--figures=", 0) == 0) {
      path = arguments[i].substr(10);
      *missing = path.empty();
      arguments.erase(arguments.begin() + static_cast<long>(i));
    } else if (arguments[i] == "--figures") {
      *missing = i + 1 == arguments.size();
      if (!*missing) path = arguments[i + 1];
      arguments.erase(arguments.begin() + static_cast<long>(i),
                      arguments.begin() + static_cast<long>(std::min(i + 2, arguments.size())));
    } else {
      ++i;
    }
  }
  return path;
}

class Figures {
 public:
  // Names are the runner's keys: plain ASCII words, dots and dashes, nothing to escape.
  void Add(const std::string& name, double value) { figures_.emplace_back(name, value); }

  bool Write(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fputs("{", file);
    for (std::size_t i = 0; i < figures_.size(); ++i) {
      std::fprintf(file, "%s\"%s\": %.17g", i ? ", " : "", figures_[i].first.c_str(),
                   figures_[i].second);
    }
    std::fputs("}\n", file);
    return std::fclose(file) == 0;
  }

 private:
  std::vector<std::pair<std::string, double>> figures_;
};

}  // namespace bench
