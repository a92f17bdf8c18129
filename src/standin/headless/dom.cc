/*
 * Builds a page's node tree from HTML and answers the lookups and edits made on it. A Document
 * owns its nodes in one list, in or out of the tree, while parent and child links are plain
 * pointers kept beside it. Detaching a node therefore frees nothing; Collect does that later,
 * sparing the tree, nodes whose wrappers script may still hold, and pinned lists. Whole pages and
 * inner HTML share one parsing path, after which a fragment's nodes are moved into the receiving
 * document.
 */
#include "standin/headless/dom.h"

#include <gumbo.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "standin/headless/ascii_case.h"
#include "standin/headless/nesting_bound.h"

namespace headless::dom {

namespace {

std::string TagName(const GumboElement& element) {
  // The parser has no name for unknown tags, so theirs is cut from the source text, which must
  // still be in memory: a tag written My-Card gives "my-card".
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);
  return AsciiLowercase(std::string_view(original.data, original.length));
}

}  // namespace

// Compares the name as given, whereas SetAttribute lowercases its own, so what that stored is
// found by its lower-case name. The pointer is good until the attributes change.
const std::string* Node::GetAttribute(std::string_view name) const {
  for (const Attribute& attribute : attributes_) {
    if (attribute.name == name) return &attribute.value;
  }
  return nullptr;
}

void Node::SetAttribute(std::string_view name, std::string_view value) {
  std::string lower = AsciiLowercase(name);
  for (Attribute& attribute : attributes_) {
    if (attribute.name == lower) {
      attribute.value = value;
      return;
    }
  }
  attributes_.push_back({std::move(lower), std::string(value)});
}

bool Node::RemoveAttribute(std::string_view name) {
  std::string lower = AsciiLowercase(name);
  auto found = std::find_if(attributes_.begin(), attributes_.end(),
                            [&](const Attribute& a) { return a.name == lower; });
  if (found == attributes_.end()) return false;
  attributes_.erase(found);
  return true;
}

// The climb starts at `other` itself, so a node contains itself, and null gives false. AppendChild
// relies on this to refuse cycles.
bool Node::Contains(const Node* other) const {
  for (; other; other = other->parent_) {
    if (other == this) return true;
  }
  return false;
}

Document::Document() : root_(&Make(NodeType::kDocument)) {}

Node& Document::Make(NodeType type) {
  nodes_.push_back(std::make_unique<Node>(*this, type));
  ++madeSinceCollection_;
  return *nodes_.back();
}

// Below this many nodes made, a collection would cost more than it frees.
constexpr std::size_t kFewestNodesWorthCollecting = 4096;

bool Document::WantsCollection() const {
  // The allowance grows with the tree: after a collection that left 10000 nodes in it, the next is
  // wanted at the 10001st node made, while a small page waits for the 4097th.
  return madeSinceCollection_ > std::max(kFewestNodesWorthCollecting, treeSizeAtCollection_);
}

void Document::MarkTree(Node& top, std::uint32_t mark) {
  top.mark_ = mark;
  Walk(
      top,
      [mark](const Node& node) {
        const_cast<Node&>(node).mark_ = mark;
        return true;
      },
      [](const Node&) {});
}

// Frees nodes that neither the tree, a loose wrapper nor a pinned list can reach, and returns how
// many outside the tree were kept. `unprotect` is called for wrappers whose node has left the
// tree, before the node forgets its wrapper.
std::size_t Document::Collect(const std::function<void(Node&)>& unprotect) {
  // Two marks a collection: one for the tree, one for what is reachable outside it.
  collections_ += 2;
  // Marks of earlier collections are lower than this one's, so nothing needs resetting: if this
  // one uses 4 and 5, the next uses 6 and 7 and takes 5 as unmarked.
  const std::uint32_t inTree = collections_;
  const std::uint32_t held = collections_ + 1;
  MarkTree(*root_, inTree);
  for (const auto& node : nodes_) {
    if (node->wrapper && node->mark_ != inTree) {
      unprotect(*node);
      // The loose list keeps the node alive until WrapperCollected removes the entry, as script
      // may still hold the wrapper; ReclaimWrapper can also put it back on its node.
      looseWrappers_.emplace(node->wrapper, node.get());
      node->wrapper = nullptr;
    }
  }
  const auto hold = [&](Node* node) {
    if (node->mark_ >= inTree) return;
    // A detached tree is kept whole, from its top, since its nodes point at one another and
    // freeing some of them would leave dangling links.
    Node* top = node;
    while (top->parent_) top = top->parent_;
    MarkTree(*top, held);
  };
  for (const auto& [wrapper, node] : looseWrappers_) hold(node);
  for (const std::vector<Node*>* pinned : pinnedLists_) {
    for (Node* node : *pinned) hold(node);
  }
  std::erase_if(nodes_,
                [inTree](const std::unique_ptr<Node>& node) { return node->mark_ < inTree; });
  madeSinceCollection_ = 0;
  const auto heldOutside = static_cast<std::size_t>(std::count_if(
      nodes_.begin(), nodes_.end(), [held](const auto& node) { return node->mark_ == held; }));
  treeSizeAtCollection_ = nodes_.size() - heldOutside;
  return heldOutside;
}

void Document::WrapperCollected(script::ObjectRef wrapper) { looseWrappers_.erase(wrapper); }

bool Document::ReclaimWrapper(Node& node, script::ObjectRef wrapper) {
  if (node.wrapper) return false;
  auto found = looseWrappers_.find(wrapper);
  if (found == looseWrappers_.end() || found->second != &node) return false;
  looseWrappers_.erase(found);
  node.wrapper = wrapper;
  return true;
}

PinnedNodes::PinnedNodes(Document& document, std::vector<Node*> nodes)
    : document_(document), nodes_(std::move(nodes)) {
  // The address of the member list is what is registered and later searched for, so this object
  // must stay where it was built.
  document_.pinnedLists_.push_back(&nodes_);
}

PinnedNodes::~PinnedNodes() {
  auto& pinned = document_.pinnedLists_;
  pinned.erase(std::find(pinned.begin(), pinned.end(), &nodes_));
}

// Nobody reads the parser's errors, and it keeps a copy of the stack of open elements with
// each: kept, they would grow with the square of the depth.
GumboOptions ParseOptions() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  return options;
}

std::unique_ptr<Document> Document::Parse(std::string_view html) {
  std::unique_ptr<Document> document(new Document());
  static const GumboOptions kOptions = ParseOptions();
  const std::optional<std::string> bounded = BoundNesting(html);
  // The rewritten markup has to outlive both the parse and BuildTree, as the parser's output
  // points into the text it was given.
  if (bounded) html = *bounded;
  GumboOutput* output = gumbo_parse_with_options(&kOptions, html.data(), html.size());
  const GumboDocument& parsed = output->document->v.document;
  if (parsed.has_doctype) {
    Node& doctype = document->Make(NodeType::kDoctype);
    doctype.name_ = parsed.name;
    doctype.parent_ = document->root_;
    document->root_->children_.push_back(&doctype);
  }
  document->BuildTree(*output->document, *document->root_);
  gumbo_destroy_output(&kOptions, output);
  return document;
}

void Document::BuildTree(const GumboNode& from, Node& into) {
  // In document order and without recursion, for the same reason as Walk. An element deeper
  // than kMaxTreeDepth goes beside the deepest one allowed, as the bounded markup has it
  // already; here that holds even where the bound's picture of the parser's stack falls short.
  struct Level {
    const GumboNode* source;
    Node* target;
    int depth;             // the target's, in elements
    Node* siblingsParent;  // where elements too deep for the target go
    unsigned next = 0;
  };
  std::vector<Level> levels{{&from, &into, 0, &into}};
  while (!levels.empty()) {
    Level& level = levels.back();
    const GumboVector& children = level.source->type == GUMBO_NODE_DOCUMENT
                                      ? level.source->v.document.children
                                      : level.source->v.element.children;
    if (level.next == children.length) {
      levels.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children.data[level.next++]);
    Node* made = nullptr;
    Node* parent = level.target;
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
        const bool tooDeep = level.depth >= kMaxTreeDepth;
        // With a limit of 3, html, body and a div sit at depths 1, 2 and 3. An element inside that
        // div goes into body beside it, with depth 3 and body as its siblingsParent, so its own
        // child elements land in body too. Text stays in its element.
        if (tooDeep) parent = level.siblingsParent;
        const int depth = tooDeep ? kMaxTreeDepth : level.depth + 1;
        Node* siblingsParent = tooDeep ? level.siblingsParent : level.target;
        made->parent_ = parent;
        parent->children_.push_back(made);
        // Growing the vector can invalidate `level`, so what is needed from it is read beforehand
        // and the loop starts over with the new top, which handles this element's children before
        // its next sibling.
        levels.push_back({child, made, depth, siblingsParent});
        continue;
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
      case GUMBO_NODE_DOCUMENT: continue;
    }
    made->parent_ = parent;
    parent->children_.push_back(made);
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
      // A run of blanks is just noted here and written as one space when another character
      // follows, which drops it at both ends: "  A \n B " gives "A B".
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
  element.name_ = AsciiLowercase(tag);
  return &element;
}

Node* Document::CreateText(std::string_view text) {
  Node& node = Make(NodeType::kText);
  node.data_ = text;
  return &node;
}

std::vector<Node*> Document::ElementsByTagName(const Node& from, std::string_view tag) const {
  std::vector<Node*> found;
  std::string lower = AsciiLowercase(tag);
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
        // Once a match is found, later nodes are turned down without being compared, so with
        // duplicate ids the first in document order wins.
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

// Moves a child that already has a parent. The checks come before Detach, so a refused call leaves
// the tree unchanged. Refused are a parent that is neither document nor element, a node of another
// document, a document as child, and a child that contains the parent.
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
  // The leading body tag makes the parser take the text as body content, so that a script or style
  // element at its start is not put into the head.
  std::unique_ptr<Document> fragment = Parse("<body>" + std::string(html));
  Node* body = fragment->Body();
  if (!body) return;
  // Nodes move into this document's arena, and its collections free them.
  madeSinceCollection_ += fragment->nodes_.size();
  for (auto& node : fragment->nodes_) {
    Node* moved = node.get();
    nodes_.push_back(std::move(node));
    // Has to be done before AppendChild, which refuses nodes of another document.
    moved->document_ = this;
  }
  std::vector<Node*> children = body->children_;
  for (Node* child : children) {
    // Cleared by hand so that Detach skips its search of the old body's list. That body stays out
    // of the tree and goes at the next collection.
    child->parent_ = nullptr;
    AppendChild(parent, *child);
  }
}

// A comment gives its own text when asked directly, but comments below an element are left out of
// that element's text.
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
