#include "standin/headless/html_serializer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "standin/core/utf.h"

namespace headless::dom {

namespace {

// Children whose text a browser writes out unescaped.
bool HasRawText(const Node* parent) {
  if (!parent || !parent->IsElement()) return false;
  static constexpr std::string_view kRaw[] = {"style",   "script",   "xmp",       "iframe",
                                              "noembed", "noframes", "plaintext", "noscript"};
  return std::find(std::begin(kRaw), std::end(kRaw), parent->name()) != std::end(kRaw);
}

// Which bytes start a character that text (kInText) or attribute values (kInAttribute) escape;
// 0xC2 starts U+00A0, the only character escaped as an entity past ASCII. Browsers escape "<"
// and ">" in attribute values too since 2025, so that no serialised attribute can read as markup
// to a parser that goes by angle brackets.
enum : std::uint8_t { kInText = 1, kInAttribute = 2 };
constexpr std::array<std::uint8_t, 256> kEscapedBytes = [] {
  std::array<std::uint8_t, 256> table{};
  table['&'] = kInText | kInAttribute;
  table[0xC2] = kInText | kInAttribute;
  table['<'] = kInText | kInAttribute;
  table['>'] = kInText | kInAttribute;
  table['"'] = kInAttribute;
  return table;
}();

// Whether a block of kBlockSize bytes holds one that may need an escape. A block of fixed size,
// tested without an early exit, lets the compiler compare all its bytes at once.
constexpr std::size_t kBlockSize = 16;
template <bool kAttribute>
bool BlockMayNeedEscape(const char* block) {
  std::uint8_t seen = 0;
  for (std::size_t k = 0; k < kBlockSize; ++k) {
    const auto byte = static_cast<std::uint8_t>(block[k]);
    const std::uint8_t special = kAttribute ? (byte == '"') : 0;
    seen |= static_cast<std::uint8_t>((byte == '&') | (byte == 0xC2) | (byte == '<') |
                                      (byte == '>') | special);
  }
  return seen != 0;
}

// The serialisation is made as script sees it, in UTF-16, converted from the tree's UTF-8 as
// it is written.
void Append(std::u16string& out, std::string_view utf8) { engine::AppendUtf16(utf8, out); }

// Copies the text between escapes in whole runs, and skips whole blocks where none needs one:
// documents are mostly plain text.
template <bool kAttribute>
void AppendEscaped(std::u16string& out, std::string_view text) {
  const std::uint8_t mask = kAttribute ? kInAttribute : kInText;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= kBlockSize && !BlockMayNeedEscape<kAttribute>(text.data() + i)) {
      i += kBlockSize;
      continue;
    }
    if (!(kEscapedBytes[static_cast<unsigned char>(text[i])] & mask)) {
      ++i;
      continue;
    }
    std::u16string_view escape;
    std::size_t length = 1;
    switch (text[i]) {
      case '&': escape = u"&amp;"; break;
      case '"': escape = u"&quot;"; break;
      case '<': escape = u"&lt;"; break;
      case '>': escape = u"&gt;"; break;
      default:
        if (i + 1 == text.size() || text[i + 1] != '\xA0') {
          ++i;
          continue;
        }
        escape = u"&nbsp;";
        length = 2;
        break;
    }
    Append(out, text.substr(copied, i - copied));
    out += escape;
    i += length;
    copied = i;
  }
  Append(out, text.substr(copied));
}

void AppendStartTag(std::u16string& out, const Node& element) {
  out += u'<';
  Append(out, element.name());
  for (const Attribute& attribute : element.attributes()) {
    out += u' ';
    Append(out, attribute.name);
    out += u"=\"";
    AppendEscaped<true>(out, attribute.value);
    out += u'"';
  }
  out += u'>';
}

void AppendEndTag(std::u16string& out, const Node& element) {
  out += u"</";
  Append(out, element.name());
  out += u'>';
}

void AppendLeaf(std::u16string& out, const Node& node) {
  switch (node.type()) {
    case NodeType::kText:
      if (HasRawText(node.parent())) {
        Append(out, node.data());
      } else {
        AppendEscaped<false>(out, node.data());
      }
      break;
    case NodeType::kComment:
      out += u"<!--";
      Append(out, node.data());
      out += u"-->";
      break;
    case NodeType::kDoctype:
      out += u"<!DOCTYPE ";
      Append(out, node.name());
      out += u'>';
      break;
    default: break;
  }
}

// The subtree's HTML before escaping, in UTF-8 bytes, which are at least as many as its UTF-16
// units: the output grows in one step unless escapes lengthen it.
std::size_t UnescapedSize(const Node& top) {
  std::size_t size = 0;
  const auto count = [&size](const Node& node) {
    size += node.data().size() + 2 * node.name().size() + sizeof "<></>";
    for (const Attribute& attribute : node.attributes()) {
      size += attribute.name.size() + attribute.value.size() + sizeof " =\"\"";
    }
  };
  count(top);
  Walk(
      top,
      [&count](const Node& node) {
        count(node);
        return true;
      },
      [](const Node&) {});
  return size;
}

void AppendChildrenHtml(std::u16string& out, const Node& parent) {
  Walk(
      parent,
      [&out](const Node& node) {
        if (!node.IsElement()) {
          AppendLeaf(out, node);
          return false;
        }
        AppendStartTag(out, node);
        return !IsVoidElement(node.name());
      },
      [&out](const Node& element) {
        if (!IsVoidElement(element.name())) AppendEndTag(out, element);
      });
}

}  // namespace

bool IsVoidElement(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",   "basefont", "bgsound", "br",
                                               "col",    "embed",  "frame",    "hr",      "img",
                                               "input",  "keygen", "link",     "meta",    "param",
                                               "source", "track",  "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

std::u16string OuterHtml(const Node& node) {
  std::u16string out;
  out.reserve(UnescapedSize(node));
  if (node.type() == NodeType::kDocument) {
    AppendChildrenHtml(out, node);
  } else if (!node.IsElement()) {
    AppendLeaf(out, node);
  } else {
    AppendStartTag(out, node);
    if (!IsVoidElement(node.name())) {
      AppendChildrenHtml(out, node);
      AppendEndTag(out, node);
    }
  }
  return out;
}

std::u16string InnerHtml(const Node& node) {
  std::u16string out;
  if (node.IsElement() && IsVoidElement(node.name())) return out;
  out.reserve(UnescapedSize(node));
  AppendChildrenHtml(out, node);
  return out;
}

}  // namespace headless::dom
