// URLs as the engine reports and resolves them.
#pragma once

#include <string>
#include <string_view>

namespace headless {

// Tabs and line breaks removed anywhere, leading and trailing C0 controls and blanks trimmed,
// as browsers clean a URL before they use it.
std::string NormalizeUrl(std::string_view url);

// `reference` against the document URL `base`: absolute when it names a scheme, otherwise
// relative to the base's root ("/..."), authority ("//..."), query or fragment, or directory.
// Dot segments are resolved. Both inputs are normalised first.
std::string ResolveUrl(std::string_view base, std::string_view reference);

}  // namespace headless
