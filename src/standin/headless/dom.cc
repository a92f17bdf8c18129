#include "standin/headless/dom.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

#include "standin/core/utf.h"

namespace headless::dom {

namespace {

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string TagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);
  return LowerCase(std::string_view(original.data, original.length));
}

// Children whose text a browser writes out unescaped.
bool HasRawText(const Node* parent) {
  if (!parent || !parent->IsElement()) return false;
  static constexpr std::string_view kRaw[] = {"style", "script", "xmp", "iframe",
                                              "noembed", "noframes", "plaintext", "noscript"};
  return std::find(std::begin(kRaw), std::end(kRaw), parent->name()) != std::end(kRaw);
}

// Which bytes start a character that text (kInText) or attribute values (kInAttribute) escape;
// 0xC2 starts U+00A0, the only character escaped as an entity past ASCII.
enum : std::uint8_t { kInText = 1, kInAttribute = 2 };
constexpr std::array<std::uint8_t, 256> kEscapedBytes = [] {
  std::array<std::uint8_t, 256> table{};
  table['&'] = kInText | kInAttribute;
  table[0xC2] = kInText | kInAttribute;
  table['"'] = kInAttribute;
  table['<'] = kInText;
  table['>'] = kInText;
  return table;
}();

// Whether a block of kBlock bytes holds one that may need an escape. A block of fixed size,
// tested without an early exit, lets the compiler compare all its bytes at once.
constexpr std::size_t kBlock = 16;
template <bool kAttribute>
bool BlockMayNeedEscape(const char* block) {
  std::uint8_t seen = 0;
  for (std::size_t k = 0; k < kBlock; ++k) {
    const auto byte = static_cast<std::uint8_t>(block[k]);
    const std::uint8_t special =
        kAttribute ? (byte == '"') : static_cast<std::uint8_t>((byte == '<') | (byte == '>'));
    seen |= static_cast<std::uint8_t>((byte == '&') | (byte == 0xC2) | special);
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
    if (text.size() - i >= kBlock && !BlockMayNeedEscape<kAttribute>(text.data() + i)) {
      i += kBlock;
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
    default:
      break;
  }
}

// Walks the subtree below `top` in document order without recursion, so deeply nested
// documents cannot exhaust the stack. `enter` sees every node, `leave` every element after
// its children.
template <class Enter, class Leave>
void Walk(const Node& top, Enter enter, Leave leave) {
  std::vector<std::pair<const Node*, std::size_t>> stack;
  stack.emplace_back(&top, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < node->children().size()) {
      const Node* child = node->children()[next++];
      if (enter(*child) && !child->children().empty()) {
        stack.emplace_back(child, 0);
      } else if (child->IsElement()) {
        leave(*child);
      }
    } else {
      const Node* done = node;
      stack.pop_back();
      if (!stack.empty() && done->IsElement()) leave(*done);
    }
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
  static constexpr std::string_view kVoid[] = {
      "area", "base",   "basefont", "bgsound", "br",    "col",   "embed", "frame", "hr",
      "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

const std::string* Node::GetAttribute(std::string_view name) const {
  for (const Attribute& attribute : attributes_) {
    if (attribute.name == name) return &attribute.value;
  }
  return nullptr;
}

void Node::SetAttribute(std::string_view name, std::string_view value) {
  std::string lower = LowerCase(name);
  for (Attribute& attribute : attributes_) {
    if (attribute.name == lower) {
      attribute.value = value;
      return;
    }
  }
  attributes_.push_back({std::move(lower), std::string(value)});
}

bool Node::RemoveAttribute(std::string_view name) {
  std::string lower = LowerCase(name);
  auto found = std::find_if(attributes_.begin(), attributes_.end(),
                            [&](const Attribute& a) { return a.name == lower; });
  if (found == attributes_.end()) return false;
  attributes_.erase(found);
  return true;
}

bool Node::Contains(const Node* other) const {
  for (; other; other = other->parent_) {
    if (other == this) return true;
  }
  return false;
}

Document::Document() : root_(&Make(NodeType::kDocument)) {}

Node& Document::Make(NodeType type) {
  nodes_.push_back(std::make_unique<Node>(*this, type));
  return *nodes_.back();
}

std::unique_ptr<Document> Document::Parse(std::string_view html) {
  std::unique_ptr<Document> document(new Document());
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  const GumboDocument& parsed = output->document->v.document;
  if (parsed.has_doctype) {
    Node& doctype = document->Make(NodeType::kDoctype);
    doctype.name_ = parsed.name;
    doctype.parent_ = document->root_;
    document->root_->children_.push_back(&doctype);
  }
  document->Adopt(*output->document, *document->root_);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return document;
}

void Document::Adopt(const GumboNode& from, Node& into) {
  // Without recursion, for the same reason as Walk.
  std::vector<std::pair<const GumboNode*, Node*>> pending{{&from, &into}};
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    const GumboVector& children = source->type == GUMBO_NODE_DOCUMENT
                                      ? source->v.document.children
                                      : source->v.element.children;
    std::vector<std::pair<const GumboNode*, Node*>> descend;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      Node* made = nullptr;
      switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          made = &Make(NodeType::kElement);
          made->name_ = TagName(child->v.element);
          made->line_ = static_cast<int>(child->v.element.start_pos.line);
          const GumboVector& attributes = child->v.element.attributes;
          for (unsigned a = 0; a < attributes.length; ++a) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[a]);
            made->attributes_.push_back({attribute->name, attribute->value});
          }
          descend.emplace_back(child, made);
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          made = &Make(NodeType::kText);
          made->data_ = child->v.text.text;
          made->line_ = static_cast<int>(child->v.text.start_pos.line);
          break;
        case GUMBO_NODE_COMMENT:
          made = &Make(NodeType::kComment);
          made->data_ = child->v.text.text;
          break;
        case GUMBO_NODE_DOCUMENT:
          break;
      }
      if (!made) continue;
      made->parent_ = target;
      target->children_.push_back(made);
    }
    pending.insert(pending.end(), descend.rbegin(), descend.rend());
  }
}

Node* Document::DocumentElement() const {
  for (Node* child : root_->children_) {
    if (child->IsElement()) return child;
  }
  return nullptr;
}

namespace {

Node* ChildElement(const Node* parent, std::string_view tag) {
  if (!parent) return nullptr;
  for (Node* child : parent->children()) {
    if (child->IsElement() && child->name() == tag) return child;
  }
  return nullptr;
}

}  // namespace

Node* Document::Head() const { return ChildElement(DocumentElement(), "head"); }

Node* Document::Body() const {
  Node* html = DocumentElement();
  Node* body = ChildElement(html, "body");
  return body ? body : ChildElement(html, "frameset");
}

std::string Document::Title() const {
  std::vector<Node*> titles = ElementsByTagName(*root_, "title");
  if (titles.empty()) return {};
  std::string text = TextContent(*titles.front());
  std::string collapsed;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = !collapsed.empty();
    } else {
      if (blank) collapsed += ' ';
      blank = false;
      collapsed += c;
    }
  }
  return collapsed;
}

Node* Document::CreateElement(std::string_view tag) {
  Node& element = Make(NodeType::kElement);
  element.name_ = LowerCase(tag);
  return &element;
}

Node* Document::CreateText(std::string_view text) {
  Node& node = Make(NodeType::kText);
  node.data_ = text;
  return &node;
}

std::vector<Node*> Document::ElementsByTagName(const Node& from, std::string_view tag) const {
  std::vector<Node*> found;
  std::string lower = LowerCase(tag);
  Walk(
      from,
      [&](const Node& node) {
        if (node.IsElement() && (lower == "*" || node.name() == lower)) {
          found.push_back(const_cast<Node*>(&node));
        }
        return node.IsElement();
      },
      [](const Node&) {});
  return found;
}

Node* Document::ElementById(std::string_view id) const {
  Node* found = nullptr;
  if (id.empty()) return nullptr;
  Walk(
      *root_,
      [&](const Node& node) {
        if (found || !node.IsElement()) return false;
        const std::string* value = node.GetAttribute("id");
        if (value && *value == id) found = const_cast<Node*>(&node);
        return !found;
      },
      [](const Node&) {});
  return found;
}

void Document::Detach(Node& child) {
  if (!child.parent_) return;
  auto& siblings = child.parent_->children_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), &child));
  child.parent_ = nullptr;
}

bool Document::AppendChild(Node& parent, Node& child) {
  bool container = parent.type_ == NodeType::kDocument || parent.type_ == NodeType::kElement;
  if (!container || child.document_ != this || child.type_ == NodeType::kDocument ||
      child.Contains(&parent)) {
    return false;
  }
  Detach(child);
  child.parent_ = &parent;
  parent.children_.push_back(&child);
  return true;
}

void Document::RemoveChildren(Node& parent) {
  for (Node* child : parent.children_) child->parent_ = nullptr;
  parent.children_.clear();
}

void Document::SetText(Node& parent, std::string_view text) {
  RemoveChildren(parent);
  if (!text.empty()) AppendChild(parent, *CreateText(text));
}

void Document::SetInnerHtml(Node& parent, std::string_view html) {
  RemoveChildren(parent);
  std::unique_ptr<Document> fragment = Parse("<body>" + std::string(html));
  Node* body = fragment->Body();
  if (!body) return;
  // Nodes move into this document's arena, so they live as long as the others.
  for (auto& node : fragment->nodes_) {
    Node* moved = node.get();
    nodes_.push_back(std::move(node));
    moved->document_ = this;
  }
  std::vector<Node*> children = body->children_;
  for (Node* child : children) {
    child->parent_ = nullptr;
    AppendChild(parent, *child);
  }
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

std::string TextContent(const Node& node) {
  if (node.type() == NodeType::kText || node.type() == NodeType::kComment) return node.data();
  std::string text;
  Walk(
      node,
      [&text](const Node& child) {
        if (child.type() == NodeType::kText) text += child.data();
        return child.IsElement();
      },
      [](const Node&) {});
  return text;
}

}  // namespace headless::dom
