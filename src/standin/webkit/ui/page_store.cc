/*
 * Files page contents under a normalised form of their URL, so that different spellings of one
 * address reach the same page. Put and Find both turn their URL into that form with Key, which
 * percent-encodes it and then has GLib parse and rebuild it. One mutex guards the map; Key touches
 * no shared state and needs no lock.
 */
#include "standin/webkit/ui/page_store.h"

#include <glib.h>

#include <memory>

namespace webkit_ui {

void PageStore::Put(std::string_view url, std::string content) {
  std::lock_guard lock(mutex_);
  // A second Put for the same key replaces the earlier content.
  pages_[Key(url)] = std::move(content);
}

std::optional<std::string> PageStore::Find(std::string_view url) const {
  const std::string key = Key(url);
  std::lock_guard lock(mutex_);
  auto found = pages_.find(key);
  if (found == pages_.end()) return std::nullopt;
  // Returned as a copy, made under the lock, so a later Put cannot change it in the reader's
  // hands.
  return found->second;
}

namespace {

// What WebKit percent-encodes in a URL it requests: blanks, controls, quotes, angle brackets and
// bytes past ASCII everywhere, and in the path also backticks and braces, in the query also
// apostrophes. A "%" stays, so a URL given encoded keys as the same URL given plain.
std::string EncodeAsRequested(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t queryAt = url.find('?');
  std::string encoded;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const auto byte = static_cast<unsigned char>(c);
    // The "?" itself counts as outside the query.
    const bool inQuery = queryAt != std::string_view::npos && i > queryAt;
    const bool encode = byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' ||
                        (!inQuery && (c == '`' || c == '{' || c == '}')) || (inQuery && c == '\'');
    if (!encode) {
      encoded += c;
      continue;
    }
    encoded += '%';
    // High half first, then the low: a blank, 0x20, becomes %20.
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0xF];
  }
  return encoded;
}

}  // namespace

std::string PageStore::Key(std::string_view url) {
  std::string text = EncodeAsRequested(url);
  const std::size_t fragment = text.find('#');
  // The encoding above leaves "#" as it is, so the fragment can still be found and cut here: "/a
  // b#x" is now "/a%20b".
  if (fragment != std::string::npos) text.resize(fragment);
  constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED |
                                                 G_URI_FLAGS_SCHEME_NORMALIZE);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), kFlags, nullptr),
                                                    &g_uri_unref);
  // Text that does not parse is still a usable key, since Put and Find arrive at the same one.
  if (!uri) return text;
  const char* host = g_uri_get_host(uri.get());
  // Host names ignore case, so the host is lowered before the URL is put together again. A URL
  // without a host passes null on.
  std::unique_ptr<char, decltype(&g_free)> lowerHost(host ? g_ascii_strdown(host, -1) : nullptr,
                                                     &g_free);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> bare(
      g_uri_build(kFlags, g_uri_get_scheme(uri.get()), g_uri_get_userinfo(uri.get()),
                  lowerHost.get(), g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                  g_uri_get_query(uri.get()), nullptr),
      &g_uri_unref);
  std::unique_ptr<char, decltype(&g_free)> key(g_uri_to_string(bare.get()), &g_free);
  return key ? std::string(key.get()) : text;
}

std::string PageStore::HostOf(std::string_view url) {
  // Parsing the key and not the raw URL is what gives the host in lower case.
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(Key(url).c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  return host ? std::string(host) : std::string();
}

}  // namespace webkit_ui
