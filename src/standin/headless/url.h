// URLs as the engine reports and resolves them.
#pragma once

#include <string>
#include <string_view>

namespace headless {

// Tabs and line breaks removed anywhere, leading and trailing C0 controls and blanks trimmed,
// as browsers clean a URL before they use it.
std::string NormalizeUrl(std::string_view url);

// As a browser writes a URL it was given (normalised first): the scheme in lower case; for the
// schemes with hosts (http, https, ws, wss, ftp, file) also the host in lower case, the scheme's
// default port left out, an empty path as "/", backslashes in the path as slashes, dot segments
// resolved, and blanks, controls, quotes, angle brackets and non-ASCII bytes percent-encoded
// where browsers encode them. Hosts stay as given otherwise (no IDNA, no IPv4 forms).
std::string CanonicalizeUrl(std::string_view url);

// `reference` against the document URL `base`: absolute when it names a scheme, otherwise
// relative to the base's root ("/..."), authority ("//..."), query or fragment, or directory.
// Both inputs are normalised first, and the result is canonical (see CanonicalizeUrl).
std::string ResolveUrl(std::string_view base, std::string_view reference);

}  // namespace headless
