#include "standin/headless/url.h"

#include <cctype>
#include <vector>

namespace headless {

namespace {

bool IsC0OrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The length of the scheme including its colon, or 0 when the text does not start with one.
std::size_t SchemeLength(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return i + 1;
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

std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  bool absolute = !path.empty() && path[0] == '/';
  std::size_t pos = absolute ? 1 : 0;
  bool trailingSlash = false;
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
  if (trailingSlash && !segments.empty()) result += '/';
  return result;
}

std::string Resolve(std::string_view baseText, std::string_view referenceText) {
  std::string base = NormalizeUrl(baseText);
  std::string reference = NormalizeUrl(referenceText);
  if (SchemeLength(reference) > 0) return reference;
  UrlParts parts = Split(base);
  std::string_view view(base);
  if (reference.empty()) return std::string(view.substr(0, base.find('#')));
  if (reference[0] == '#') return std::string(view.substr(0, base.find('#'))) + reference;
  if (reference[0] == '?') return std::string(view.substr(0, parts.pathEnd)) + reference;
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
  std::size_t tail = path.find_first_of("?#");
  std::string suffix = tail == std::string::npos ? "" : path.substr(tail);
  std::string pathOnly = tail == std::string::npos ? path : path.substr(0, tail);
  return prefix + RemoveDotSegments(pathOnly) + suffix;
}

}  // namespace

std::string NormalizeUrl(std::string_view url) {
  std::size_t begin = 0;
  std::size_t end = url.size();
  while (begin < end && IsC0OrBlank(url[begin])) ++begin;
  while (end > begin && IsC0OrBlank(url[end - 1])) --end;
  std::string result;
  result.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char c = url[i];
    if (c != '\t' && c != '\n' && c != '\r') result += c;
  }
  return result;
}

// Cutting away the fragment or dot segments can leave controls and blanks from inside the base or
// the reference at either end, which no URL this engine hands out may have.
std::string ResolveUrl(std::string_view baseText, std::string_view referenceText) {
  return NormalizeUrl(Resolve(baseText, referenceText));
}

}  // namespace headless
