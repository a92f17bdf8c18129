// Names a parameterised case after the letters and digits of its parameter's `description`:
// GoogleTest allows nothing else in a test's name.
#pragma once

#include <cctype>
#include <string>

namespace test_support {

struct NameFromDescription {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    std::string name;
    for (const char c : std::string(info.param.description)) {
      if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
  }
};

}  // namespace test_support
