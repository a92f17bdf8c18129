#include "standin/headless/nesting_bound.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin/headless/ascii_case.h"

namespace headless::dom {

namespace {

// Kinds of element the parser's searches of its stack stop at or look for.
enum Kind : std::uint8_t {
  kSpecial,      // ends the search for the element an ordinary end tag closes
  kListStop,     // ends the search for the <li>, <dd> or <dt> a new one closes
  kScope,        // bounds "in scope"
  kButtonScope,  // bounds "in button scope", which <p> is closed in
  kForeign,      // <svg> and <math>
  kIntegration,  // where HTML goes on inside foreign content
  kListScope,    // bounds "in list item scope", which </li> is closed in
  kTableScope,   // bounds "in table scope", which the parts of a table are closed in
  kKindCount
};

enum Flag : std::uint32_t {
  kIsSpecial = 1 << kSpecial,
  kIsListStop = 1 << kListStop,
  kIsScope = 1 << kScope,
  kIsButtonScope = 1 << kButtonScope,
  kIsForeign = 1 << kForeign,
  kIsIntegration = 1 << kIntegration,
  kIsListScope = 1 << kListScope,
  kIsTableScope = 1 << kTableScope,
  kIsVoid = 1 << 8,
  kIsRawText = 1 << 9,
  kIsFormatting = 1 << 10,
  kClosesP = 1 << 11,
  kIsHeading = 1 << 12,
  kBreaksOut = 1 << 13,  // leaves foreign content
  kIgnoredInBody = 1 << 14,
  kIsTablePart = 1 << 15,  // closed by its end tag wherever it is open in table scope
};

struct KnownTag {
  std::string_view name;
  std::uint32_t flags;
};

constexpr std::uint32_t kSpecialBlock = kIsSpecial | kIsListStop;
constexpr std::uint32_t kMarker =
    kIsSpecial | kIsListStop | kIsScope | kIsButtonScope | kIsListScope;
constexpr std::uint32_t kBlock = kSpecialBlock | kClosesP;

constexpr KnownTag kKnownTags[] = {
    {"address", kIsSpecial | kClosesP | kBreaksOut},
    {"applet", kMarker},
    {"area", kSpecialBlock | kIsVoid},
    {"article", kBlock},
    {"aside", kBlock},
    {"a", kIsFormatting},
    {"b", kIsFormatting | kBreaksOut},
    {"base", kSpecialBlock | kIsVoid},
    {"basefont", kSpecialBlock | kIsVoid},
    {"bgsound", kSpecialBlock | kIsVoid},
    {"big", kIsFormatting | kBreaksOut},
    {"blockquote", kBlock | kBreaksOut},
    {"body", kIgnoredInBody | kBreaksOut},
    {"br", kSpecialBlock | kIsVoid | kBreaksOut},
    {"button", kSpecialBlock | kIsButtonScope},
    {"caption", kMarker | kIsTablePart},
    {"center", kBlock | kBreaksOut},
    {"code", kIsFormatting | kBreaksOut},
    {"col", kSpecialBlock | kIsVoid},
    {"colgroup", kSpecialBlock},
    {"dd", kBlock | kBreaksOut},
    {"details", kBlock},
    {"dialog", kClosesP},
    {"dir", kBlock},
    {"div", kIsSpecial | kClosesP | kBreaksOut},
    {"dl", kBlock | kBreaksOut},
    {"dt", kBlock | kBreaksOut},
    {"em", kIsFormatting | kBreaksOut},
    {"embed", kSpecialBlock | kIsVoid | kBreaksOut},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"font", kIsFormatting},
    {"footer", kBlock},
    {"form", kBlock},
    {"frame", kSpecialBlock | kIsVoid},
    {"frameset", kIgnoredInBody},
    {"h1", kBlock | kIsHeading | kBreaksOut},
    {"h2", kBlock | kIsHeading | kBreaksOut},
    {"h3", kBlock | kIsHeading | kBreaksOut},
    {"h4", kBlock | kIsHeading | kBreaksOut},
    {"h5", kBlock | kIsHeading | kBreaksOut},
    {"h6", kBlock | kIsHeading | kBreaksOut},
    {"head", kIgnoredInBody | kBreaksOut},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kSpecialBlock | kIsVoid | kClosesP | kBreaksOut},
    {"html", kIgnoredInBody},
    {"i", kIsFormatting | kBreaksOut},
    {"iframe", kSpecialBlock | kIsRawText},
    {"image", kIsVoid},
    {"img", kSpecialBlock | kIsVoid | kBreaksOut},
    {"input", kSpecialBlock | kIsVoid},
    {"keygen", kSpecialBlock | kIsVoid},
    {"li", kBlock | kBreaksOut},
    {"link", kSpecialBlock | kIsVoid},
    {"listing", kBlock | kBreaksOut},
    {"main", kBlock},
    {"marquee", kMarker},
    {"math", kIsForeign},
    {"menu", kBlock | kBreaksOut},
    {"meta", kSpecialBlock | kIsVoid | kBreaksOut},
    {"nav", kBlock},
    {"nobr", kIsFormatting | kBreaksOut},
    {"noembed", kSpecialBlock | kIsRawText},
    {"noframes", kSpecialBlock | kIsRawText},
    {"noscript", kSpecialBlock | kIsRawText},
    {"object", kMarker},
    {"ol", kBlock | kIsListScope | kBreaksOut},
    {"p", kIsSpecial | kClosesP | kBreaksOut},
    {"param", kSpecialBlock | kIsVoid},
    {"plaintext", kBlock | kIsRawText},
    {"pre", kBlock | kBreaksOut},
    {"s", kIsFormatting | kBreaksOut},
    {"script", kSpecialBlock | kIsRawText},
    {"search", kBlock},
    {"section", kBlock},
    {"select", kSpecialBlock},
    {"small", kIsFormatting | kBreaksOut},
    {"source", kSpecialBlock | kIsVoid},
    {"span", kBreaksOut},
    {"strike", kIsFormatting | kBreaksOut},
    {"strong", kIsFormatting | kBreaksOut},
    {"sub", kBreaksOut},
    {"style", kSpecialBlock | kIsRawText},
    {"summary", kBlock},
    {"sup", kBreaksOut},
    {"svg", kIsForeign},
    {"table", kMarker | kClosesP | kBreaksOut | kIsTableScope | kIsTablePart},
    {"tbody", kSpecialBlock | kIsTablePart},
    {"td", kMarker | kIsTablePart},
    {"template", kMarker | kIsTableScope},
    {"textarea", kSpecialBlock | kIsRawText},
    {"tfoot", kSpecialBlock | kIsTablePart},
    {"th", kMarker | kIsTablePart},
    {"thead", kSpecialBlock | kIsTablePart},
    {"title", kSpecialBlock | kIsRawText},
    {"tr", kSpecialBlock | kIsTablePart},
    {"track", kSpecialBlock | kIsVoid},
    {"tt", kIsFormatting | kBreaksOut},
    {"u", kIsFormatting | kBreaksOut},
    {"ul", kBlock | kIsListScope | kBreaksOut},
    {"var", kBreaksOut},
    {"wbr", kSpecialBlock | kIsVoid},
    {"xmp", kBlock | kIsRawText},
};

// Inside foreign content these are where HTML goes on; elsewhere they mean nothing special.
constexpr std::string_view kIntegrationPoints[] = {
    "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One tag as the tokenizer reads it.
struct Tag {
  bool isEndTag = false;
  bool selfClosing = false;
  std::string name;             // lower case
  std::string_view attributes;  // as written: what tells one formatting element from another
  std::size_t begin = 0;        // where "<" is
  std::size_t end = 0;          // just past ">"
};

class Bound {
 public:
  explicit Bound(std::string_view html)
      : html_(html),
        p_(Intern("p")),
        li_(Intern("li")),
        dd_(Intern("dd")),
        dt_(Intern("dt")),
        select_(Intern("select")),
        table_(Intern("table")),
        tbody_(Intern("tbody")),
        tr_(Intern("tr")),
        colgroup_(Intern("colgroup")) {}

  std::optional<std::string> Run() {
    while (position_ < html_.size()) {
      std::size_t open = html_.find('<', position_);
      if (open == std::string_view::npos) open = html_.size();
      if (open > position_) ReconstructActiveFormattingElements();
      position_ = open;
      if (position_ >= html_.size()) break;
      if (!Markup()) break;
    }
    if (!changed_) return std::nullopt;
    markup_.append(html_.substr(copied_));
    return std::move(markup_);
  }

 private:
  struct Entry {
    std::uint32_t name;
    bool closedEarly;  // the parser has closed it already; its end tag is left out
    // Holds stack indexes, or -1 for none. Each entry carries the answer for the whole stack below
    // it, so a scope test needs no walk down the stack.
    std::array<std::int32_t, kKindCount> nearest;  // the topmost entry of each kind at or below
  };

  struct Name {
    std::string text;
    std::uint32_t flags;
    std::vector<std::int32_t> open;  // where it is on the stack, bottom to top
    std::string latestAttributes;    // a formatting element's, as last written
  };

  // A formatting element closed over by an end tag of something around it: it stays among the
  // active formatting elements, which the parser reconstructs before the next text or tag that
  // is not a block, so it counts towards the parser's depth again.
  struct ClosedFormatting {
    std::uint32_t name;
    std::string identity;  // its name and attributes, which tell whether two are alike
  };

  std::uint32_t Intern(const std::string& text) {
    auto found = ids_.find(text);
    if (found != ids_.end()) return found->second;
    std::uint32_t flags = 0;
    for (const KnownTag& known : kKnownTags) {
      if (known.name == text) flags = known.flags;
    }
    for (std::string_view point : kIntegrationPoints) {
      if (point == text) {
        flags |= kIsIntegration | kIsScope | kIsButtonScope | kIsListScope | kIsSpecial;
      }
    }
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back({text, flags, {}, {}});
    ids_.emplace(text, id);
    return id;
  }

  std::uint32_t Flags(std::uint32_t id) const { return names_[id].flags; }
  std::int32_t Top(std::uint32_t id) const {
    const auto& open = names_[id].open;
    return open.empty() ? -1 : open.back();
  }
  std::int32_t Nearest(Kind kind) const {
    return stack_.empty() ? -1 : stack_.back().nearest[kind];
  }
  std::int32_t TopOf(std::initializer_list<std::uint32_t> ids) const {
    std::int32_t top = -1;
    for (std::uint32_t id : ids) top = std::max(top, Top(id));
    return top;
  }
  bool InForeignContent() const { return Nearest(kForeign) > Nearest(kIntegration); }

  void Push(std::uint32_t id) {
    auto index = static_cast<std::int32_t>(stack_.size());
    Entry entry{id, false, {}};
    for (int kind = 0; kind < kKindCount; ++kind) {
      entry.nearest[kind] = (Flags(id) & (1 << kind)) ? index : Nearest(static_cast<Kind>(kind));
    }
    stack_.push_back(entry);
    names_[id].open.push_back(index);
    ++parserDepth_;
  }

  void Pop() {
    const Entry& entry = stack_.back();
    names_[entry.name].open.pop_back();
    if (!entry.closedEarly) --parserDepth_;
    stack_.pop_back();
  }

  // Pops the entries above `index`, and the one there too unless `keep`. Formatting elements
  // popped on the way stay active when `formattingStaysActive`, as they do in the parser when
  // something around them closes.
  void PopTo(std::int32_t index, bool keep, bool formattingStaysActive) {
    const auto last = keep ? index + 1 : index;
    while (static_cast<std::int32_t>(stack_.size()) > last) {
      const Entry& top = stack_.back();
      if (formattingStaysActive && (Flags(top.name) & kIsFormatting) && !top.closedEarly) {
        KeepActive(top.name);
      }
      Pop();
    }
  }

  void KeepActive(std::uint32_t name) {
    // No more than the parser would nest, and, as in the parser, no more than three alike.
    if (closedFormatting_.size() >= kMaxTreeDepth) return;
    std::string identity = names_[name].text + '\0' + names_[name].latestAttributes;
    int& alike = alikeCounts_[identity];
    if (alike == 3) return;
    ++alike;
    closedFormatting_.push_back({name, std::move(identity)});
  }

  void ReconstructActiveFormattingElements() {
    for (ClosedFormatting& formatting : closedFormatting_) {
      --alikeCounts_[formatting.identity];
      Push(formatting.name);
    }
    closedFormatting_.clear();
  }

  // An end tag of a formatting element also takes it out of the active ones.
  void RemoveFromActiveFormattingElements(std::uint32_t id) {
    for (auto it = closedFormatting_.rbegin(); it != closedFormatting_.rend(); ++it) {
      if (it->name != id) continue;
      --alikeCounts_[it->identity];
      closedFormatting_.erase(std::next(it).base());
      return;
    }
  }

  void Change() {
    if (changed_) return;
    changed_ = true;
    markup_.reserve(html_.size() + html_.size() / 8);
  }

  void CopyUpTo(std::size_t position) {
    markup_.append(html_.substr(copied_, position - copied_));
    copied_ = position;
  }

  void WriteEndTag(std::uint32_t name) {
    markup_ += "</";
    markup_ += names_[name].text;
    markup_ += '>';
  }

  // Closes the element the parser would nest the next one in, so that it goes beside it.
  void CloseCurrent(std::size_t before) {
    Entry& top = stack_.back();
    Change();
    CopyUpTo(before);
    WriteEndTag(top.name);
    top.closedEarly = true;
    --parserDepth_;
  }

  // Reads the markup at position_; false at the end of the input.
  bool Markup() {
    const std::size_t begin = position_;
    if (html_.compare(begin, 4, "<!--") == 0) return SkipComment(begin + 4);
    if (begin + 1 >= html_.size()) return Advance(html_.size());
    const char next = html_[begin + 1];
    if (next == '!' || next == '?') return SkipTo(html_.find('>', begin + 2));
    if (next == '/') {
      if (begin + 2 < html_.size() && IsAsciiLetter(html_[begin + 2])) return ReadTag(true);
      return SkipTo(html_.find('>', begin + 2));
    }
    if (IsAsciiLetter(next)) return ReadTag(false);
    // A "<" that starts no tag is text.
    ReconstructActiveFormattingElements();
    return Advance(begin + 1);
  }

  bool Advance(std::size_t to) {
    position_ = to;
    return position_ < html_.size();
  }

  bool SkipTo(std::size_t closing) {
    return Advance(closing == std::string_view::npos ? html_.size() : closing + 1);
  }

  bool SkipComment(std::size_t from) {
    // "<!-->" and "<!--->" are complete comments, so these are tested before the search for a
    // closing "--".
    if (html_.compare(from, 1, ">") == 0) return Advance(from + 1);
    if (html_.compare(from, 2, "->") == 0) return Advance(from + 2);
    // Moves on by one character at a time so that "--->" is found: the first "--" is followed by
    // "-", the second by ">".
    for (std::size_t at = html_.find("--", from); at != std::string_view::npos;
         at = html_.find("--", at + 1)) {
      if (html_.compare(at + 2, 1, ">") == 0) return Advance(at + 3);
      if (html_.compare(at + 2, 2, "!>") == 0) return Advance(at + 4);
    }
    return Advance(html_.size());
  }

  bool ReadTag(bool isEndTag) {
    Tag tag;
    tag.isEndTag = isEndTag;
    tag.begin = position_;
    std::size_t at = position_ + (isEndTag ? 2 : 1);
    const std::size_t nameBegin = at;
    while (at < html_.size() && !IsBlank(html_[at]) && html_[at] != '/' && html_[at] != '>') ++at;
    tag.name = AsciiLowercase(html_.substr(nameBegin, at - nameBegin));
    const std::size_t attributesBegin = at;
    // The attributes, with quoted values that may hold ">".
    enum { kBetween, kName, kAfterName, kBeforeValue, kUnquoted } state = kBetween;
    while (true) {
      if (at >= html_.size()) return Advance(html_.size());  // a tag cut off is no tag
      const char c = html_[at];
      if (c == '>') break;
      if (state == kBeforeValue && (c == '"' || c == '\'')) {
        const std::size_t closing = html_.find(c, at + 1);
        if (closing == std::string_view::npos) return Advance(html_.size());
        at = closing + 1;
        state = kBetween;
        continue;
      }
      if (IsBlank(c)) {
        if (state == kName) state = kAfterName;
        if (state == kUnquoted) state = kBetween;
      } else if (c == '/' && state != kUnquoted && state != kBeforeValue) {
        if (at + 1 < html_.size() && html_[at + 1] == '>') tag.selfClosing = true;
        state = kBetween;
      } else if (c == '=' && (state == kName || state == kAfterName)) {
        state = kBeforeValue;
      } else if (state == kBeforeValue) {
        state = kUnquoted;
      } else if (state == kBetween || state == kAfterName) {
        state = kName;
      }
      ++at;
    }
    tag.end = at + 1;
    tag.attributes = html_.substr(attributesBegin, at - attributesBegin);
    position_ = tag.end;
    if (tag.isEndTag) {
      EndTag(tag);
    } else {
      StartTag(tag);
    }
    return position_ < html_.size();
  }

  // Whether the tag name at `at` is `name` (lower case), ended as the tokenizer ends it.
  bool TagNameAt(std::size_t at, std::string_view name) const {
    const std::size_t after = at + name.size();
    if (after > html_.size() || AsciiLowercase(html_.substr(at, name.size())) != name) {
      return false;
    }
    return after == html_.size() || IsBlank(html_[after]) || html_[after] == '/' ||
           html_[after] == '>';
  }

  void SkipRawText(const std::string& name) {
    for (std::size_t at = html_.find("</", position_); at != std::string_view::npos;
         at = html_.find("</", at + 2)) {
      if (TagNameAt(at + 2, name)) {
        position_ = at;
        return;
      }
    }
    position_ = html_.size();
  }

  // A script's text ends at "</script", but for the escapes that "<!--" starts in it: there a
  // "<script" holds the text open past the next "</script", up to the one after, or to "-->".
  void SkipScript() {
    enum { kData, kEscaped, kDoubleEscaped } state = kData;
    for (std::size_t at = position_; at < html_.size(); ++at) {
      if (html_[at] == '-' && state != kData && html_.compare(at, 3, "-->") == 0) {
        state = kData;
        at += 2;
      } else if (html_[at] != '<') {
        continue;
      } else if (html_.compare(at, 2, "</") == 0 && TagNameAt(at + 2, "script")) {
        if (state != kDoubleEscaped) {
          position_ = at;
          return;
        }
        state = kEscaped;
      } else if (state == kData && html_.compare(at, 4, "<!--") == 0) {
        state = kEscaped;
        ++at;  // its dashes may end the escape at once, as in "<!-->"
      } else if (state == kEscaped && TagNameAt(at + 1, "script")) {
        state = kDoubleEscaped;
      }
    }
    position_ = html_.size();
  }

  void StartTag(const Tag& tag) {
    std::uint32_t id = Intern(tag.name);
    std::uint32_t flags = Flags(id);
    if (InForeignContent()) {
      if (!(flags & kBreaksOut)) {
        if (!tag.selfClosing) PushElement(id, tag);
        return;
      }
      PopTo(Nearest(kForeign), false, false);
    }
    if (flags & kIgnoredInBody) return;
    if (flags & kIsRawText) {
      if (flags & kClosesP) CloseP();
      if (tag.name == "plaintext") {
        position_ = html_.size();
      } else if (tag.name == "script") {
        SkipScript();
      } else {
        SkipRawText(tag.name);
      }
      return;
    }
    const std::int32_t select = Top(select_);
    if (select >= 0 && select > Nearest(kScope)) {
      if (tag.name == "select") PopTo(select, false, false);
      if (tag.name == "option" || tag.name == "optgroup") CloseOptions(tag.name);
      if (tag.name == "option" || tag.name == "optgroup") PushElement(id, tag);
      return;
    }
    if (!(flags & (kClosesP | kIsFormatting)) || tag.name == "table") {
      ReconstructActiveFormattingElements();
    }
    if (id == li_ || id == dd_ || id == dt_) CloseItem(id);
    if (flags & kClosesP) CloseP();
    if ((flags & kIsHeading) && !stack_.empty() && (Flags(stack_.back().name) & kIsHeading)) {
      Pop();
    }
    if (tag.name == "option" || tag.name == "optgroup") CloseOptions(tag.name);
    if (!Table(tag.name)) return;
    if (flags & kIsFormatting) {
      ReconstructActiveFormattingElements();
      names_[id].latestAttributes = std::string(tag.attributes);
    }
    if (flags & kIsVoid) return;
    PushElement(id, tag);
  }

  // A new <li> closes the one open, and a <dd> or <dt> either of those, unless a list stop
  // comes first.
  void CloseItem(std::uint32_t id) {
    const std::int32_t item = id == li_ ? Top(id) : TopOf({dd_, dt_});
    if (item >= 0 && item >= Nearest(kListStop)) PopTo(item, false, true);
  }

  void CloseP() {
    const std::int32_t p = Top(p_);
    // In "<p><b><div>" the <p> and the <b> are popped and the <b> is remembered. A <button> opened
    // inside the <p> would stop the search.
    if (p >= 0 && p > Nearest(kButtonScope)) PopTo(p, false, true);
  }

  void CloseOptions(const std::string& name) {
    // An <optgroup> can close both an open option and the group around it; an <option> closes just
    // the option before it.
    if (!stack_.empty() && names_[stack_.back().name].text == "option") Pop();
    if (name == "optgroup" && !stack_.empty() && names_[stack_.back().name].text == "optgroup") {
      Pop();
    }
  }

  // The parts of a table imply the ones between them and the table, and close their likes;
  // outside a table they are ignored. False when the tag is ignored.
  bool Table(const std::string& name) {
    const bool row = name == "tr";
    const bool cell = name == "td" || name == "th";
    const bool section = name == "tbody" || name == "thead" || name == "tfoot" ||
                         name == "caption" || name == "colgroup" || name == "col";
    if (!row && !cell && !section && name != "table") return true;
    const std::int32_t table = Top(table_);
    const std::int32_t inCell = TopOf({Intern("td"), Intern("th"), Intern("caption")});
    if (name == "table") {
      // "<table><table>" closes the first table. When a cell or caption was opened after the
      // table, it lies above it on the stack and the new table nests.
      if (table >= 0 && table > inCell) PopTo(table, false, false);
      return true;
    }
    if (table < 0) return false;
    if (section) {
      PopTo(table, true, false);
      // A <col> implies a <colgroup>, which is pushed for it; the <col> itself is void and adds no
      // entry.
      if (name == "col") Push(colgroup_);
      return true;
    }
    const std::int32_t rowGroup =
        std::max(table, TopOf({tbody_, Intern("thead"), Intern("tfoot")}));
    if (row) {
      PopTo(rowGroup, true, false);
      if (rowGroup == table) Push(tbody_);
      return true;
    }
    const std::int32_t parentRow = std::max(rowGroup, Top(tr_));
    PopTo(parentRow, true, false);
    // For "<table><td>" the table is at 0 with no group or row, so a tbody goes to 1 and a tr to
    // 2, and the caller pushes the cell at 3. With a row already open in this table, neither is
    // added.
    if (parentRow == table) Push(tbody_);
    if (parentRow != Top(tr_)) Push(tr_);
    return true;
  }

  void PushElement(std::uint32_t id, const Tag& tag) {
    // Closing the current element takes the depth down by one and the push brings it back, so the
    // new element stands at the level of the one closed. If the top was closed early already,
    // there is nothing there to close.
    if (parserDepth_ >= kParserDepth && !stack_.empty() && !stack_.back().closedEarly) {
      CloseCurrent(tag.begin);
    }
    Push(id);
  }

  void EndTag(const Tag& tag) {
    std::uint32_t id = Intern(tag.name);
    const std::uint32_t flags = Flags(id);
    if (flags & kIsFormatting) RemoveFromActiveFormattingElements(id);
    const std::int32_t index = Top(id);
    if (index < 0) return;
    bool closes;
    if (flags & kIsTablePart) {
      // Whatever is open inside a cell, the parser closes it with the cell first.
      closes = id == table_ ? index == Nearest(kTableScope) : index > Nearest(kTableScope);
    } else if (flags & kIsFormatting) {
      closes = index > Nearest(kScope) && Nearest(kSpecial) < index;
    } else if (id == li_) {
      closes = index >= Nearest(kListScope);
    } else if (id == p_) {
      closes = index > Nearest(kButtonScope);
    } else if (flags & kIsSpecial) {
      closes = index >= Nearest(kScope);
    } else {
      closes = index >= Nearest(kSpecial);
    }
    if (!closes) return;
    if (stack_[index].closedEarly) return CloseClosedEarly(tag, index);
    // A cell, a caption and the like end the formatting elements opened inside them for good.
    const bool endsFormatting = (flags & kIsFormatting) || (flags & kMarker) == kMarker;
    PopTo(index, false, !endsFormatting);
  }

  // An end tag of an element the parser closed already: what it still has open above goes
  // now, by name, and the end tag itself is left out.
  void CloseClosedEarly(const Tag& tag, std::int32_t index) {
    Change();
    CopyUpTo(tag.begin);
    while (static_cast<std::int32_t>(stack_.size()) > index + 1) {
      const Entry& top = stack_.back();
      if (!top.closedEarly) WriteEndTag(top.name);
      Pop();
    }
    Pop();
    copied_ = tag.end;
    // Where the end tag came after a "<" of the text, what follows would make a new tag with it
    // ("<" and "b>" make "<b>"): an end tag the parser ignores in a body keeps them apart.
    if (!markup_.empty() && markup_.back() == '<') markup_ += "</head>";
  }

  // The parser's own elements (<html>, <body>) are below the ones counted here.
  static constexpr int kParserDepth = kMaxTreeDepth - 2;

  std::string_view html_;
  std::vector<Name> names_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::uint32_t p_, li_, dd_, dt_, select_, table_, tbody_, tr_, colgroup_;
  std::size_t position_ = 0;
  std::size_t copied_ = 0;  // how much of the input is in markup_ already
  bool changed_ = false;
  std::string markup_;  // what the parser is given, once it differs from the input
  std::vector<Entry> stack_;
  std::vector<ClosedFormatting> closedFormatting_;
  std::unordered_map<std::string, int> alikeCounts_;  // of closedFormatting_, by identity
  int parserDepth_ = 0;                               // the entries the parser has open
};

}  // namespace

// The result owns its text, so `html` has to stay alive just for the call.
std::optional<std::string> BoundNesting(std::string_view html) { return Bound(html).Run(); }

}  // namespace headless::dom
