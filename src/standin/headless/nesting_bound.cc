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
  kIsVoid = 1 << 8,
  kIsRawText = 1 << 9,
  kIsFormatting = 1 << 10,
  kClosesP = 1 << 11,
  kIsHeading = 1 << 12,
  kBreaksOut = 1 << 13,  // leaves foreign content
  kIgnoredInBody = 1 << 14,
  // Plain: while the parser's stack is kept shallow, markup of these alone (with text and
  // comments) is parsed the same whether the parser sees the elements closed early or not, as
  // long as the searches of its stack that reach them are followed: their tags touch no more
  // than the current element, or search the stack only for a target by name or for a
  // paragraph in button scope. Not elements the parser does not know: it takes an end tag of
  // any of them for the end of whichever is open (<x></y> closes the x), not by name.
  kIsPlain = 1 << 15,
  // A plain block: ends every search that ends at a special element, bounds none that ends at
  // a scope, and is one the parser knows as such. It may be closed early for the parser.
  kIsHideable = 1 << 16,
};

struct KnownTag {
  std::string_view name;
  std::uint32_t flags;
};

constexpr std::uint32_t kSpecialBlock = kIsSpecial | kIsListStop;
constexpr std::uint32_t kMarker =
    kIsSpecial | kIsListStop | kIsScope | kIsButtonScope | kIsListScope;
constexpr std::uint32_t kPlainBlock = kSpecialBlock | kClosesP | kIsPlain | kIsHideable;

constexpr KnownTag kKnownTags[] = {
    {"address", kIsSpecial | kClosesP | kIsPlain | kIsHideable | kBreaksOut},
    {"applet", kMarker},
    {"area", kSpecialBlock | kIsVoid},
    {"article", kPlainBlock},
    {"aside", kPlainBlock},
    {"a", kIsFormatting},
    {"abbr", kIsPlain},
    {"b", kIsFormatting | kBreaksOut},
    {"bdi", kIsPlain},
    {"bdo", kIsPlain},
    {"base", kSpecialBlock | kIsVoid | kIsPlain},
    {"basefont", kSpecialBlock | kIsVoid},
    {"bgsound", kSpecialBlock | kIsVoid},
    {"big", kIsFormatting | kBreaksOut},
    {"blockquote", kPlainBlock | kBreaksOut},
    {"body", kIgnoredInBody | kIsPlain | kBreaksOut},
    {"br", kSpecialBlock | kIsVoid | kIsPlain | kBreaksOut},
    {"button", kSpecialBlock | kIsButtonScope},
    {"caption", kMarker},
    {"center", kSpecialBlock | kClosesP | kBreaksOut},
    {"cite", kIsPlain},
    {"code", kIsFormatting | kBreaksOut},
    {"col", kSpecialBlock | kIsVoid},
    {"colgroup", kSpecialBlock},
    {"data", kIsPlain},
    {"dd", kPlainBlock | kBreaksOut},
    {"del", kIsPlain},
    {"details", kPlainBlock},
    {"dfn", kIsPlain},
    {"dialog", kClosesP},
    {"dir", kSpecialBlock | kClosesP},
    {"div", kIsSpecial | kClosesP | kIsPlain | kIsHideable | kBreaksOut},
    {"dl", kPlainBlock | kBreaksOut},
    {"dt", kPlainBlock | kBreaksOut},
    {"em", kIsFormatting | kBreaksOut},
    {"embed", kSpecialBlock | kIsVoid | kBreaksOut},
    {"fieldset", kSpecialBlock | kClosesP},
    {"figcaption", kPlainBlock},
    {"figure", kPlainBlock},
    {"font", kIsFormatting},
    {"footer", kPlainBlock},
    {"form", kSpecialBlock | kClosesP},
    {"frame", kSpecialBlock | kIsVoid},
    {"frameset", kIgnoredInBody},
    {"h1", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h2", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h3", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h4", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h5", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h6", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"head", kIgnoredInBody | kIsPlain | kBreaksOut},
    {"header", kPlainBlock},
    {"hgroup", kSpecialBlock | kClosesP},
    {"hr", kSpecialBlock | kIsVoid | kClosesP | kIsPlain | kBreaksOut},
    {"html", kIgnoredInBody | kIsPlain},
    {"i", kIsFormatting | kBreaksOut},
    {"iframe", kSpecialBlock | kIsRawText},
    {"image", kIsVoid},
    {"img", kSpecialBlock | kIsVoid | kIsPlain | kBreaksOut},
    {"input", kSpecialBlock | kIsVoid},
    {"ins", kIsPlain},
    {"kbd", kIsPlain},
    {"keygen", kSpecialBlock | kIsVoid},
    {"label", kIsPlain},
    {"li", kPlainBlock | kBreaksOut},
    {"link", kSpecialBlock | kIsVoid | kIsPlain},
    {"listing", kSpecialBlock | kClosesP | kBreaksOut},
    {"main", kSpecialBlock | kClosesP},
    {"mark", kIsPlain},
    {"marquee", kMarker},
    {"math", kIsForeign},
    {"menu", kSpecialBlock | kClosesP | kBreaksOut},
    {"meta", kSpecialBlock | kIsVoid | kBreaksOut | kIsPlain},
    {"nav", kPlainBlock},
    {"nobr", kIsFormatting | kBreaksOut},
    {"noembed", kSpecialBlock | kIsRawText},
    {"noframes", kSpecialBlock | kIsRawText},
    {"noscript", kSpecialBlock | kIsRawText},
    {"object", kMarker},
    {"ol", kPlainBlock | kIsListScope | kBreaksOut},
    {"p", kIsSpecial | kClosesP | kIsPlain | kBreaksOut},
    {"param", kSpecialBlock | kIsVoid},
    {"plaintext", kSpecialBlock | kClosesP | kIsRawText},
    {"pre", kSpecialBlock | kClosesP | kBreaksOut},
    {"q", kIsPlain},
    {"s", kIsFormatting | kBreaksOut},
    {"samp", kIsPlain},
    {"script", kSpecialBlock | kIsRawText | kIsPlain},
    {"search", kSpecialBlock | kClosesP},
    {"section", kPlainBlock},
    {"select", kSpecialBlock},
    {"small", kIsFormatting | kBreaksOut},
    {"source", kSpecialBlock | kIsVoid},
    {"span", kIsPlain | kBreaksOut},
    {"strike", kIsFormatting | kBreaksOut},
    {"strong", kIsFormatting | kBreaksOut},
    {"sub", kIsPlain | kBreaksOut},
    {"style", kSpecialBlock | kIsRawText | kIsPlain},
    {"summary", kSpecialBlock | kClosesP},
    {"sup", kIsPlain | kBreaksOut},
    {"svg", kIsForeign},
    {"table", kMarker | kClosesP | kBreaksOut},
    {"tbody", kSpecialBlock},
    {"td", kMarker},
    {"template", kMarker},
    {"textarea", kSpecialBlock | kIsRawText},
    {"tfoot", kSpecialBlock},
    {"th", kMarker},
    {"thead", kSpecialBlock},
    {"time", kIsPlain},
    {"title", kSpecialBlock | kIsRawText | kIsPlain},
    {"tr", kSpecialBlock},
    {"track", kSpecialBlock | kIsVoid},
    {"tt", kIsFormatting | kBreaksOut},
    {"u", kIsFormatting | kBreaksOut},
    {"ul", kPlainBlock | kIsListScope | kBreaksOut},
    {"var", kIsPlain | kBreaksOut},
    {"wbr", kSpecialBlock | kIsVoid | kIsPlain},
    {"xmp", kSpecialBlock | kClosesP | kIsRawText},
};

// Inside foreign content these are where HTML goes on; elsewhere they mean nothing special.
constexpr std::string_view kIntegrationPoints[] = {
    "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One tag as the tokenizer reads it.
struct Tag {
  bool end = false;
  bool selfClosing = false;
  std::string name;             // lower case
  std::string_view attributes;  // as written: what tells one formatting element from another
  std::size_t begin = 0;        // where "<" is
  std::size_t end_ = 0;         // just past ">"
};

class Bound {
 public:
  Bound(std::string_view html, int shallowDepth)
      : html_(html),
        shallow_(shallowDepth < kParserDepth),
        shallowDepth_(shallowDepth - 2),
        p_(Intern("p")),
        a_(Intern("a")),
        nobr_(Intern("nobr")),
        li_(Intern("li")),
        dd_(Intern("dd")),
        dt_(Intern("dt")),
        select_(Intern("select")),
        table_(Intern("table")),
        template_(Intern("template")),
        tbody_(Intern("tbody")),
        tr_(Intern("tr")),
        colgroup_(Intern("colgroup")) {}

  std::optional<BoundedMarkup> Run() {
    while (position_ < html_.size() && !aborted_) {
      std::size_t open = html_.find('<', position_);
      if (open == std::string_view::npos) open = html_.size();
      if (open > position_) Text();
      position_ = open;
      if (position_ >= html_.size()) break;
      tokenOut_ = OutPosition(position_);
      popsInToken_ = 0;
      if (!Markup()) break;
    }
    if (!changed_ || aborted_) return std::nullopt;
    result_.markup.append(html_.substr(copied_));
    // An element closed early for the parser after one above it had been is written before it.
    auto earlier = [](const auto& a, const auto& b) { return a.tagEnd < b.tagEnd; };
    if (!std::is_sorted(result_.continued.begin(), result_.continued.end(), earlier)) {
      std::sort(result_.continued.begin(), result_.continued.end(), earlier);
    }
    return std::move(result_);
  }

  // The markup turned out not to be plain where the parser's stack was kept shallow.
  bool Aborted() const { return aborted_; }

 private:
  struct Entry {
    std::uint32_t name;
    bool closedEarly;  // the parser has closed it already; its end tag is left out
    std::array<std::int32_t, kKindCount> nearest;  // the topmost entry of each kind at or below
    // The same for list stops and counting only what the parser has open: what it finds when
    // it searches its stack for the <li>, <dd> or <dt> a new one closes.
    std::int32_t parserListStop;
    std::int32_t continued;  // closed early with its content going on: its BoundedMarkup entry
    std::size_t tagEnd;      // where its start tag ends in the markup the parser is given
  };

  struct Name {
    std::string text;
    std::uint32_t flags;
    std::vector<std::int32_t> open;        // where it is on the stack, bottom to top
    std::vector<std::int32_t> parserOpen;  // the same, of the entries the parser has open
    std::string key;                       // a formatting element's: its latest attributes
  };

  // Formatting elements an end tag closed over: the parser opens them again before the next
  // text or tag that is not a block, so they count towards its depth.
  struct Closed {
    std::uint32_t name;
    std::string key;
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
    names_.push_back({text, flags, {}, {}, {}});
    ids_.emplace(text, id);
    return id;
  }

  std::uint32_t Flags(std::uint32_t id) const { return names_[id].flags; }
  static bool Plain(std::uint32_t flags) { return (flags & kIsPlain) != 0; }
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

  // Where the byte of the input at `position` (not copied yet) goes in the parser's markup.
  std::size_t OutPosition(std::size_t position) const {
    return result_.markup.size() + (position - copied_);
  }

  void Push(std::uint32_t id, std::size_t tagEnd = std::string::npos) {
    auto index = static_cast<std::int32_t>(stack_.size());
    Entry entry{id, false, {}, -1, -1, tagEnd};
    for (int kind = 0; kind < kKindCount; ++kind) {
      entry.nearest[kind] = (Flags(id) & (1 << kind)) ? index : Nearest(static_cast<Kind>(kind));
    }
    entry.parserListStop = (Flags(id) & kIsListStop) ? index : ParserListStopBelow(index);
    stack_.push_back(entry);
    names_[id].open.push_back(index);
    names_[id].parserOpen.push_back(index);
    ++parserDepth_;
  }

  std::int32_t ParserListStopBelow(std::int32_t index) const {
    return index == 0 ? -1 : stack_[index - 1].parserListStop;
  }

  void Pop() {
    Entry entry = stack_.back();
    stack_.pop_back();
    names_[entry.name].open.pop_back();
    if (!entry.closedEarly) {
      --parserDepth_;
      names_[entry.name].parserOpen.pop_back();
    }
    if (entry.continued >= 0) {
      result_.continued[entry.continued].end = tokenOut_;
      --continuing_;
    }
    ++popsInToken_;
  }

  // Pops the entries above `index`, and the one there too unless `keep`. Formatting elements
  // popped on the way are remembered to be opened again, as the parser does.
  void PopTo(std::int32_t index, bool keep, bool reopen) {
    const auto last = keep ? index + 1 : index;
    while (static_cast<std::int32_t>(stack_.size()) > last) {
      const Entry& top = stack_.back();
      if (reopen && (Flags(top.name) & kIsFormatting) && !top.closedEarly) Remember(top.name);
      Pop();
    }
  }

  void Remember(std::uint32_t name) {
    // Opening them again is followed only roughly.
    if (!LoseStep()) return;
    // As the parser does, no more than three alike are kept; and no more than the parser
    // would nest.
    if (closed_.size() >= kMaxTreeDepth) return;
    std::string key = names_[name].text + '\0' + names_[name].key;
    int& alike = alike_[key];
    if (alike == 3) return;
    ++alike;
    closed_.push_back({name, std::move(key)});
  }

  void Reopen() {
    for (Closed& formatting : closed_) {
      --alike_[formatting.key];
      Push(formatting.name);
    }
    closed_.clear();
  }

  void Change() {
    if (changed_) return;
    changed_ = true;
    result_.markup.reserve(html_.size() + html_.size() / 8);
  }

  void CopyUpTo(std::size_t position) {
    result_.markup.append(html_.substr(copied_, position - copied_));
    copied_ = position;
  }

  void WriteEndTag(std::uint32_t name) {
    result_.markup += "</";
    result_.markup += names_[name].text;
    result_.markup += '>';
  }

  // Closes the element the parser would nest the next one in, so that it goes beside it.
  void CloseCurrent(std::size_t before) {
    Entry& top = stack_.back();
    Change();
    CopyUpTo(before);
    WriteEndTag(top.name);
    top.closedEarly = true;
    top.parserListStop = ParserListStopBelow(static_cast<std::int32_t>(stack_.size()) - 1);
    names_[top.name].parserOpen.pop_back();
    --parserDepth_;
  }

  // Closes the current element for the parser alone: what follows until its end still goes
  // inside it, once the tree is built.
  void Continue(std::size_t before) {
    CloseCurrent(before);
    Entry& top = stack_.back();
    top.continued = static_cast<std::int32_t>(result_.continued.size());
    result_.continued.push_back({top.tagEnd, std::string::npos});
    ++continuing_;
  }

  void Abort() { aborted_ = true; }

  // Something is followed here only roughly: the picture of the parser's stack is no longer
  // exact, so no element is closed early for it from now on; with elements closed early
  // already, the document is parsed with the deep stack instead. False then.
  bool LoseStep() {
    inStep_ = false;
    if (continuing_ > 0) Abort();
    return !aborted_;
  }

  // Whether the stack as followed here stays the parser's own through a start tag that is not
  // plain: a formatting element or a heading, which only add to the stack or replace the
  // current heading, unless the formatting element is one the parser closes when it is open.
  bool FollowsStartTag(std::uint32_t id) const {
    const std::uint32_t flags = Flags(id);
    if (flags & kIsHeading) return true;
    if (!(flags & kIsFormatting)) return false;
    return (id != a_ && id != nobr_) || Top(id) < 0;
  }

  // The same for an end tag that is not plain: that of a formatting element or a heading
  // closing the current element, or that of a formatting element not open.
  bool FollowsEndTag(std::uint32_t id) const {
    const std::uint32_t flags = Flags(id);
    if (!(flags & (kIsFormatting | kIsHeading))) return false;
    const std::int32_t index = Top(id);
    if (index < 0) return (flags & kIsFormatting) != 0;
    return index == static_cast<std::int32_t>(stack_.size()) - 1 && !stack_[index].closedEarly;
  }

  // Whether the parser, searching its stack for the <li> (or <dd>, <dt>) that `id` closes,
  // finds one before a list stop; without the current element when `withoutCurrent`.
  bool ParserClosesItem(std::uint32_t id, bool withoutCurrent) const {
    const auto size = static_cast<std::int32_t>(stack_.size());
    const std::int32_t current = withoutCurrent ? size - 1 : size;
    auto parserTop = [&](std::uint32_t name) {
      const auto& open = names_[name].parserOpen;
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it < current) return *it;
      }
      return -1;
    };
    const std::int32_t item = id == li_ ? parserTop(li_) : std::max(parserTop(dd_), parserTop(dt_));
    const std::int32_t stop = current == 0 ? -1 : stack_[current - 1].parserListStop;
    return item >= 0 && item >= stop;
  }

  // Whether the current element may be closed early for the parser before a start tag of
  // `id`, its content going on: only in plain markup, never where the tag's own search of the
  // stack would then find something else, and only as deep as kept shallow.
  bool MayContinue(std::uint32_t id) const {
    if (!shallow_ || parserDepth_ < shallowDepth_ || popsInToken_ > 0 || stack_.empty()) {
      return false;
    }
    const Entry& top = stack_.back();
    if (!inStep_ || top.closedEarly || !(Flags(top.name) & kIsHideable) || !Plain(Flags(id))) {
      return false;
    }
    if (Top(table_) >= 0 || Top(select_) >= 0 || Top(template_) >= 0 || Nearest(kForeign) >= 0) {
      return false;
    }
    const bool item = id == li_ || id == dd_ || id == dt_;
    return !item || !ParserClosesItem(id, true);
  }

  void Text() {
    if (!closed_.empty()) Reopen();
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
    Text();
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
    if (html_.compare(from, 1, ">") == 0) return Advance(from + 1);
    if (html_.compare(from, 2, "->") == 0) return Advance(from + 2);
    for (std::size_t at = html_.find("--", from); at != std::string_view::npos;
         at = html_.find("--", at + 1)) {
      if (html_.compare(at + 2, 1, ">") == 0) return Advance(at + 3);
      if (html_.compare(at + 2, 2, "!>") == 0) return Advance(at + 4);
    }
    return Advance(html_.size());
  }

  bool ReadTag(bool end) {
    Tag tag;
    tag.end = end;
    tag.begin = position_;
    std::size_t at = position_ + (end ? 2 : 1);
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
    tag.end_ = at + 1;
    tag.attributes = html_.substr(attributesBegin, at - attributesBegin);
    position_ = tag.end_;
    if (tag.end) {
      EndTag(tag);
    } else {
      StartTag(tag);
    }
    return position_ < html_.size();
  }

  void SkipRawText(const std::string& name) {
    for (std::size_t at = html_.find("</", position_); at != std::string_view::npos;
         at = html_.find("</", at + 2)) {
      const std::size_t after = at + 2 + name.size();
      if (after > html_.size()) break;
      if (AsciiLowercase(html_.substr(at + 2, name.size())) != name) continue;
      if (after == html_.size() || IsBlank(html_[after]) || html_[after] == '/' ||
          html_[after] == '>') {
        position_ = at;
        return;
      }
    }
    position_ = html_.size();
  }

  void StartTag(const Tag& tag) {
    std::uint32_t id = Intern(tag.name);
    std::uint32_t flags = Flags(id);
    if (!Plain(flags) && !FollowsStartTag(id) && !LoseStep()) return;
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
      } else {
        SkipRawText(tag.name);
      }
      // In a script, "<!--" starts escapes in which "</script>" may not end it; those are
      // followed here only roughly.
      if (tag.name == "script" &&
          html_.substr(tag.end_, position_ - tag.end_).find("<!--") != std::string_view::npos) {
        LoseStep();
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
    if (!(flags & (kClosesP | kIsFormatting)) || tag.name == "table") Text();
    if (id == li_ || id == dd_ || id == dt_) CloseItem(id, tag);
    if (aborted_) return;
    if (flags & kClosesP) CloseP();
    if ((flags & kIsHeading) && !stack_.empty() && (Flags(stack_.back().name) & kIsHeading)) {
      Pop();
    }
    if (tag.name == "option" || tag.name == "optgroup") CloseOptions(tag.name);
    if (!Table(tag.name)) return;
    if (flags & kIsFormatting) {
      Text();
      names_[id].key = std::string(tag.attributes);
    }
    if (flags & kIsVoid) return;
    PushElement(id, tag);
  }

  // A new <li> closes the one open, and a <dd> or <dt> either of those, unless a list stop
  // comes first.
  void CloseItem(std::uint32_t id, const Tag& tag) {
    const std::int32_t item = id == li_ ? Top(id) : TopOf({dd_, dt_});
    const bool closes = item >= 0 && item >= Nearest(kListStop);
    if (closes && stack_[item].continued >= 0) {
      // The parser closed that one early: it closes what it has above now, and then must not
      // find an item of its own to close.
      if (FormattingOpenAbove(item)) return Abort();
      CloseThrough(tag.begin, item);
      if (ParserClosesItem(id, false)) return Abort();
      return;
    }
    // The parser, not seeing what it closed early, must find the same item, or none.
    if (continuing_ > 0 && !closes && ParserClosesItem(id, false)) return Abort();
    if (closes) PopTo(item, false, true);
  }

  void CloseP() {
    const std::int32_t p = Top(p_);
    if (p >= 0 && p > Nearest(kButtonScope)) PopTo(p, false, true);
  }

  void CloseOptions(const std::string& name) {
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
      if (table >= 0 && table > inCell) PopTo(table, false, false);
      return true;
    }
    if (table < 0) return false;
    if (section) {
      PopTo(table, true, false);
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
    if (parentRow == table) Push(tbody_);
    if (parentRow != Top(tr_)) Push(tr_);
    return true;
  }

  void PushElement(std::uint32_t id, const Tag& tag) {
    if (parserDepth_ >= kParserDepth && !stack_.empty() && !stack_.back().closedEarly) {
      // Past the tree's limit the shallow stack gives way to siblings, which it cannot mix with.
      if (shallow_) return Abort();
      CloseCurrent(tag.begin);
    } else if (MayContinue(id)) {
      Continue(tag.begin);
    }
    Push(id, OutPosition(tag.end_));
  }

  void EndTag(const Tag& tag) {
    std::uint32_t id = Intern(tag.name);
    const std::uint32_t flags = Flags(id);
    if (!Plain(flags) && !FollowsEndTag(id) && !LoseStep()) return;
    if (flags & kIsFormatting) Forget(id);
    const std::int32_t index = Top(id);
    if (index < 0) return;
    bool closes;
    if (flags & kIsFormatting) {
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
    if (!closes) {
      // The parser ignores it; it might not, not seeing what it closed early. (Without a
      // paragraph to close, </p> makes an empty one, the same either way.)
      if (continuing_ > 0 && id != p_) LeaveOut(tag.begin, tag.end_);
      return;
    }
    if (stack_[index].closedEarly) return CloseClosedEarly(tag, index);
    PopTo(index, false, !(flags & kIsFormatting));
  }

  // An end tag of an element the parser closed already: what it still has open above goes
  // now, by name, and the end tag itself is left out.
  void CloseClosedEarly(const Tag& tag, std::int32_t index) {
    if (continuing_ > 0 && FormattingOpenAbove(index)) return Abort();
    const bool continued = stack_[index].continued >= 0;
    CloseThrough(tag.begin, index);
    copied_ = tag.end_;
    KeepApart();
    // Text before and after would become one text in the parser, where it is two: one inside
    // the element, one after it. (Whatever lies between, an end tag the parser ignores, say.)
    if (continued) {
      result_.markup += "<!---->";
      result_.separators.push_back(result_.markup.size());
    }
  }

  // Closing a formatting element by name would also keep the parser from opening it again, as it
  // does when the element is closed over.
  bool FormattingOpenAbove(std::int32_t index) const {
    for (auto at = static_cast<std::size_t>(index) + 1; at < stack_.size(); ++at) {
      if (!stack_[at].closedEarly && (Flags(stack_[at].name) & kIsFormatting)) return true;
    }
    return false;
  }

  // Closes by name, before `before`, what the parser has open above the entry at `index`, and
  // pops the entries through that one.
  void CloseThrough(std::size_t before, std::int32_t index) {
    Change();
    CopyUpTo(before);
    while (static_cast<std::int32_t>(stack_.size()) > index + 1) {
      const Entry& top = stack_.back();
      if (!top.closedEarly) WriteEndTag(top.name);
      Pop();
    }
    Pop();
  }

  // Leaves the markup from `begin` to `end` out of what the parser is given.
  void LeaveOut(std::size_t begin, std::size_t end) {
    Change();
    CopyUpTo(begin);
    copied_ = end;
    KeepApart();
  }

  // Where a tag was left out after a "<" of the text, what follows would make a new tag with
  // it ("<" and "b>" make "<b>"): an end tag the parser ignores in a body keeps them apart.
  void KeepApart() {
    if (!result_.markup.empty() && result_.markup.back() == '<') result_.markup += "</head>";
  }

  // An end tag of a formatting element also ends its being opened again.
  void Forget(std::uint32_t id) {
    for (auto it = closed_.rbegin(); it != closed_.rend(); ++it) {
      if (it->name != id) continue;
      --alike_[it->key];
      closed_.erase(std::next(it).base());
      return;
    }
  }

  // The parser's own elements (<html>, <body>) are below the ones counted here.
  static constexpr int kParserDepth = kMaxTreeDepth - 2;

  std::string_view html_;
  const bool shallow_;
  const int shallowDepth_;
  std::vector<Name> names_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::uint32_t p_, a_, nobr_, li_, dd_, dt_, select_, table_, template_, tbody_, tr_, colgroup_;
  std::size_t position_ = 0;
  std::size_t copied_ = 0;
  std::size_t tokenOut_ = 0;  // where the token being read starts in the parser's markup
  int popsInToken_ = 0;
  bool changed_ = false;
  bool aborted_ = false;
  // Whether the stack followed here is still exactly the parser's: a start tag or end tag whose
  // effect on it is followed only roughly (a table, a formatting element closed over) ends
  // that, and with it keeping the parser's stack shallow.
  bool inStep_ = true;
  BoundedMarkup result_;
  std::vector<Entry> stack_;
  std::vector<Closed> closed_;
  std::unordered_map<std::string, int> alike_;
  int parserDepth_ = 0;
  int continuing_ = 0;  // entries closed early whose content goes on
};

}  // namespace

std::optional<BoundedMarkup> BoundNesting(std::string_view html, int shallowDepth) {
  Bound shallow(html, shallowDepth);
  std::optional<BoundedMarkup> bounded = shallow.Run();
  if (!shallow.Aborted()) return bounded;
  return Bound(html, kMaxTreeDepth).Run();
}

}  // namespace headless::dom
