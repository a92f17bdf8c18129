#include "standin/headless/url.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "standin/headless/ascii_case.h"

namespace headless {

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and would be trimmed
// as blanks.
bool IsC0OrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The length of the scheme including its colon, or 0 when the text does not start with one.
std::size_t SchemeLength(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return i + 1;
    // A character that no scheme may hold ends the search, so "x/y:z" is a relative path while
    // "x:z" has the scheme "x:".
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Where the path of an absolute URL starts (after scheme and authority), and where it ends.
struct UrlParts {
  std::size_t pathStart;
  std::size_t pathEnd;  // start of "?" or "#", or the size
  bool hasAuthority;
};

UrlParts Split(std::string_view url) {
  std::size_t scheme = SchemeLength(url);
  UrlParts parts{scheme, url.size(), false};
  if (url.substr(scheme, 2) == "//") {
    parts.hasAuthority = true;
    std::size_t end = url.find_first_of("/?#", scheme + 2);
    parts.pathStart = end == std::string_view::npos ? url.size() : end;
  }
  std::size_t end = url.find_first_of("?#", parts.pathStart);
  if (end != std::string_view::npos) parts.pathEnd = end;
  return parts;
}

// Works as a stack of segments: ".." pops one and has no effect at the root. "/a/b/../c/." pushes
// a and b, pops b, pushes c, and ends on a dot, which gives "/a/c/". Empty segments are kept, so
// "/a//b" is unchanged.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  bool absolute = !path.empty() && path[0] == '/';
  std::size_t pos = absolute ? 1 : 0;
  bool trailingSlash = false;
  // The bound is inclusive so that a path ending in "/" yields one last empty segment, which
  // brings the slash back when the segments are joined.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    std::string_view segment =
        path.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    bool last = next == std::string_view::npos;
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    pos = next + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) result += '/';
    result += segments[i];
  }
  // With no segments left, an absolute result is already "/", and a second slash would change the
  // path.
  if (trailingSlash && !segments.empty()) result += '/';
  return result;
}

// The cases go from the reference that replaces the most of the base to the ones that need a
// merged path. For the base path "/a/b" and the reference "../c#x", the directory "/a/" gives
// "/a/../c#x"; the suffix "#x" is set aside, the rest reduces to "/c", and the path becomes
// "/c#x".
std::string Resolve(std::string_view baseText, std::string_view referenceText) {
  std::string base = NormalizeUrl(baseText);
  std::string reference = NormalizeUrl(referenceText);
  if (SchemeLength(reference) > 0) return reference;
  UrlParts parts = Split(base);
  std::string_view view(base);
  // When the base has no "#", find returns npos and substr keeps the whole text.
  if (reference.empty()) return std::string(view.substr(0, base.find('#')));
  if (reference[0] == '#') return std::string(view.substr(0, base.find('#'))) + reference;
  if (reference[0] == '?') return std::string(view.substr(0, parts.pathEnd)) + reference;
  // Must be tested before the single slash below, which would take the new host for a path.
  if (reference.starts_with("//"))
    return std::string(view.substr(0, SchemeLength(base))) + reference;
  std::string prefix(view.substr(0, parts.pathStart));
  std::string path;
  if (reference[0] == '/') {
    path = reference;
  } else {
    std::string_view basePath = view.substr(parts.pathStart, parts.pathEnd - parts.pathStart);
    std::size_t slash = basePath.rfind('/');
    std::string directory = slash == std::string_view::npos
                                ? (parts.hasAuthority ? "/" : "")
                                : std::string(basePath.substr(0, slash + 1));
    path = directory + reference;
  }
  // The query and fragment are split off first, because dots and slashes in them are not path
  // segments.
  std::size_t tail = path.find_first_of("?#");
  std::string suffix = tail == std::string::npos ? "" : path.substr(tail);
  std::string pathOnly = tail == std::string::npos ? path : path.substr(0, tail);
  return prefix + RemoveDotSegments(pathOnly) + suffix;
}

// The schemes whose URLs have a host, with their default ports ("" for none).
std::string_view DefaultPort(std::string_view scheme, bool* special) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpecial = {
      {{"http", "80"},
       {"https", "443"},
       {"ws", "80"},
       {"wss", "443"},
       {"ftp", "21"},
       {"file", ""}}};
  for (const auto& [name, port] : kSpecial) {
    if (name == scheme) {
      *special = true;
      return port;
    }
  }
  *special = false;
  return {};
}

enum class UrlPart { kPath, kQuery, kFragment };

// Percent-encodes what browsers encode in that part of a URL with a host; "%" itself stays.
void AppendEncoded(std::string& out, std::string_view text, UrlPart part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The upper bound takes in DEL and all non-ASCII bytes, each encoded on its own: 0xE9 becomes
    // "%E9". Since "%" passes through, text that is already encoded is not encoded twice.
    bool encode = byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>';
    if (part == UrlPart::kPath) encode = encode || c == '`' || c == '{' || c == '}';
    if (part == UrlPart::kQuery) encode = encode || c == '\'';
    if (part == UrlPart::kFragment) encode = encode || c == '`';
    if (!encode) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

}  // namespace

std::string CanonicalizeUrl(std::string_view given) {
  const std::string url = NormalizeUrl(given);
  const std::size_t schemeLength = SchemeLength(url);
  if (schemeLength == 0) return url;
  const std::string scheme = AsciiLowercase(std::string_view(url).substr(0, schemeLength - 1));
  bool special = false;
  const std::string_view defaultPort = DefaultPort(scheme, &special);
  std::string rest = url.substr(schemeLength);
  if (!special) return scheme + ":" + rest;

  const std::size_t fragmentAt = rest.find('#');
  const std::string fragment = fragmentAt == std::string::npos ? "" : rest.substr(fragmentAt + 1);
  if (fragmentAt != std::string::npos) rest.resize(fragmentAt);
  const std::size_t queryAt = rest.find('?');
  const std::string query = queryAt == std::string::npos ? "" : rest.substr(queryAt + 1);
  if (queryAt != std::string::npos) rest.resize(queryAt);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  std::string authority;
  std::string path = rest;
  if (rest.starts_with("//")) {
    const std::size_t pathAt = rest.find('/', 2);
    authority = rest.substr(2, pathAt == std::string::npos ? std::string::npos : pathAt - 2);
    path = pathAt == std::string::npos ? "" : rest.substr(pathAt);
  }
  // The user name and password are kept as given; the host and port follow the last "@".
  const std::size_t at = authority.rfind('@');
  const std::string userInfo = at == std::string::npos ? "" : authority.substr(0, at + 1);
  std::string host = authority.substr(userInfo.size());
  std::string port;
  const std::size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
    if (port == defaultPort) port.clear();
  }
  std::string out =
      scheme + "://" + userInfo + AsciiLowercase(host) + (port.empty() ? "" : ":" + port);
  AppendEncoded(out,
                path.empty() ? "/" : RemoveDotSegments(path.front() == '/' ? path : "/" + path),
                UrlPart::kPath);
  if (queryAt != std::string::npos) {
    out += '?';
    AppendEncoded(out, query, UrlPart::kQuery);
  }
  if (fragmentAt != std::string::npos) {
    out += '#';
    AppendEncoded(out, fragment, UrlPart::kFragment);
  }
  return out;
}

std::string NormalizeUrl(std::string_view url) {
  std::size_t begin = 0;
  std::size_t end = url.size();
  while (begin < end && IsC0OrBlank(url[begin])) ++begin;
  while (end > begin && IsC0OrBlank(url[end - 1])) --end;
  std::string result;
  result.reserve(end - begin);
  // The ends are already neither blank nor control characters, so removing tabs and breaks from
  // the middle cannot expose a new blank at either end.
  for (std::size_t i = begin; i < end; ++i) {
    char c = url[i];
    if (c != '\t' && c != '\n' && c != '\r') result += c;
  }
  return result;
}

// Cutting away the fragment or dot segments can leave controls and blanks from inside the base or
// the reference at either end, which no URL this engine hands out may have.
std::string ResolveUrl(std::string_view baseText, std::string_view referenceText) {
  return CanonicalizeUrl(Resolve(baseText, referenceText));
}

}  // namespace headless
