// A document model with what pages and the system use: the parsed tree, lookups and a few
// mutations. Its HTML serialisation is html_serializer.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "standin/script/script_types.h"

struct GumboInternalNode;

namespace headless::dom {

enum class NodeType { kDocument, kElement, kText, kComment, kDoctype };

struct Attribute {
  std::string name;
  std::string value;
};

class Document;

class Node {
 public:
  Node(Document& document, NodeType type) : document_(&document), type_(type) {}

  Document& document() const { return *document_; }
  NodeType type() const { return type_; }
  bool IsElement() const { return type_ == NodeType::kElement; }
  // Elements: the lower-case tag name; doctypes: the doctype's name.
  const std::string& name() const { return name_; }
  // Text and comments: their data.
  const std::string& data() const { return data_; }
  Node* parent() const { return parent_; }
  const std::vector<Node*>& children() const { return children_; }
  int line() const { return line_; }

  const std::string* GetAttribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);
  bool RemoveAttribute(std::string_view name);
  const std::vector<Attribute>& attributes() const { return attributes_; }

  bool Contains(const Node* other) const;  // other is this node or one of its descendants

  // The script object that stands for this node in its document's context while the context
  // protects it: always for a node in the document's tree, until a collection for one outside.
  script::ObjectRef wrapper = nullptr;

 private:
  friend class Document;
  Document* document_;
  NodeType type_;
  std::string name_;
  std::string data_;
  std::vector<Attribute> attributes_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  int line_ = 0;
  std::uint32_t mark_ = 0;  // the collection that last found it reachable
};

// Owns every node made for it. Those in its tree live as long as it does; the others as long
// as script may reach them (through a wrapper of theirs or of a node of their tree) or native
// code pins them, and no longer once a collection finds them unreachable.
class Document {
 public:
  // The tree nests no deeper than kMaxTreeDepth (nesting_bound.h), whatever the markup.
  static std::unique_ptr<Document> Parse(std::string_view html);

  Node& root() { return *root_; }
  Node* DocumentElement() const;
  Node* Head() const;
  Node* Body() const;
  std::string Title() const;  // whitespace collapsed, as browsers give it

  Node* CreateElement(std::string_view tag);
  Node* CreateText(std::string_view text);

  // Descendants of `from` in tree order with that lower-case tag name, or all for "*".
  std::vector<Node*> ElementsByTagName(const Node& from, std::string_view tag) const;
  Node* ElementById(std::string_view id) const;

  // Moves `child` to the end of `parent`'s children; false when that would make a node its
  // own ancestor or `parent` cannot have children.
  bool AppendChild(Node& parent, Node& child);
  void RemoveChildren(Node& parent);
  void SetText(Node& parent, std::string_view text);
  // Replaces the children with the nodes parsed from `html` as body content.
  void SetInnerHtml(Node& parent, std::string_view html);

  const std::vector<std::unique_ptr<Node>>& nodes() const { return nodes_; }

  // Whether enough nodes were made since the last collection for one to be worth its cost:
  // as many as the tree held then, so that collections cost a constant per node made.
  bool WantsCollection() const;
  // Frees the nodes outside the tree that nothing holds. `unprotect` is called for each node
  // outside the tree whose wrapper is still protected: from then on the wrapper is loose,
  // script alone decides how long it lives, and its node stays until WrapperCollected.
  // Returns how many nodes outside the tree it kept.
  std::size_t Collect(const std::function<void(Node&)>& unprotect);
  void WrapperCollected(script::ObjectRef wrapper);
  // Makes a loose wrapper the node's own again (the caller protects it); false when `wrapper`
  // is not a loose wrapper of `node` or the node has a wrapper of its own.
  bool ReclaimWrapper(Node& node, script::ObjectRef wrapper);
  // The wrappers that are loose, with their nodes; the document forgets them all.
  std::unordered_map<script::ObjectRef, Node*> TakeLooseWrappers() {
    return std::move(looseWrappers_);
  }
  bool InTree(const Node& node) const { return root_->Contains(&node); }

 private:
  friend class PinnedNodes;
  Document();
  Node& Make(NodeType type);
  void MarkTree(Node& top, std::uint32_t mark);
  void Detach(Node& child);
  void BuildTree(const GumboInternalNode& from, Node& into);

  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_;
  std::unordered_map<script::ObjectRef, Node*> looseWrappers_;
  std::vector<const std::vector<Node*>*> pinnedLists_;
  std::size_t madeSinceCollection_ = 0;
  std::size_t treeSizeAtCollection_ = 0;
  std::uint32_t collections_ = 0;
};

// Keeps nodes that native code goes on using while script runs, attached or not.
class PinnedNodes {
 public:
  PinnedNodes(Document& document, std::vector<Node*> nodes);
  ~PinnedNodes();
  PinnedNodes(const PinnedNodes&) = delete;
  PinnedNodes& operator=(const PinnedNodes&) = delete;
  const std::vector<Node*>& nodes() const { return nodes_; }

 private:
  Document& document_;
  std::vector<Node*> nodes_;
};

// The text of the node's text descendants in document order, as `textContent` gives it.
std::string TextContent(const Node& node);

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

}  // namespace headless::dom
