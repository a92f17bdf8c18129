/*
 * Limits how deeply an HTML parser will nest the elements of a document, by adding end tags to the
 * markup where the depth would pass a bound. One pass over the input splits it into text and tags,
 * and StartTag and EndTag replay on a stack what the parser would open and close for each tag.
 * When an element would go too deep, the one it would be nested in is closed just before it, and
 * that element's own end tag is dropped later. Output is built from the first change on; a
 * document that needs none gives nullopt and is not copied.
 */
#include "standin/headless/nesting_bound.h"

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
  // Each value is both a bit number in Flag and an index into Entry::nearest. New kinds go before
  // kKindCount and must stay below 8, where the other flags begin.
  kSpecial,      // ends the search for the element an ordinary end tag closes
  kListStop,     // ends the search for the <li>, <dd> or <dt> a new one closes
  kScope,        // bounds "in scope"
  kButtonScope,  // bounds "in button scope", which <p> is closed in
  kForeign,      // <svg> and <math>
  kIntegration,  // where HTML goes on inside foreign content
  kKindCount
};

// The low bits mirror Kind, which lets Push test `1 << kind`. The highest bit in use is 14, so one
// is left in the 16.
enum Flag : std::uint16_t {
  kIsSpecial = 1 << kSpecial,
  kIsListStop = 1 << kListStop,
  kIsScope = 1 << kScope,
  kIsButtonScope = 1 << kButtonScope,
  kIsForeign = 1 << kForeign,
  kIsIntegration = 1 << kIntegration,
  kIsVoid = 1 << 8,
  kIsRawText = 1 << 9,
  kIsFormatting = 1 << 10,
  kClosesP = 1 << 11,
  kIsHeading = 1 << 12,
  kBreaksOut = 1 << 13,  // leaves foreign content
  kIgnoredInBody = 1 << 14,
};

// A tag without a row gets no flags: it is pushed like any ordinary element, and its end tag looks
// no further down than the nearest special element.
struct KnownTag {
  std::string_view name;
  std::uint16_t flags;
};

// "address", "div" and "p" are special without being list stops, so the search for an open <li>
// passes through them.
constexpr std::uint16_t kSpecialBlock = kIsSpecial | kIsListStop;
// Ends each of the searches for elements to close, so what is open outside a table cell or an
// <object> is not closed from inside it.
constexpr std::uint16_t kMarker = kIsSpecial | kIsListStop | kIsScope | kIsButtonScope;

// Names are in lower case, as ReadTag delivers them. The order of rows does not matter, since
// Intern scans them all the first time it meets a name.
constexpr KnownTag kKnownTags[] = {
    {"address", kIsSpecial | kClosesP | kBreaksOut},
    {"applet", kMarker},
    {"area", kSpecialBlock | kIsVoid},
    {"article", kSpecialBlock | kClosesP},
    {"aside", kSpecialBlock | kClosesP},
    {"b", kIsFormatting | kBreaksOut},
    {"base", kSpecialBlock | kIsVoid},
    {"basefont", kSpecialBlock | kIsVoid},
    {"bgsound", kSpecialBlock | kIsVoid},
    {"big", kIsFormatting | kBreaksOut},
    {"blockquote", kSpecialBlock | kClosesP | kBreaksOut},
    {"body", kIgnoredInBody | kBreaksOut},
    {"br", kSpecialBlock | kIsVoid | kBreaksOut},
    {"button", kSpecialBlock | kIsButtonScope},
    {"caption", kMarker},
    {"center", kSpecialBlock | kClosesP | kBreaksOut},
    {"code", kIsFormatting | kBreaksOut},
    {"col", kSpecialBlock | kIsVoid},
    {"colgroup", kSpecialBlock},
    {"dd", kSpecialBlock | kClosesP | kBreaksOut},
    {"details", kSpecialBlock | kClosesP},
    {"dialog", kClosesP},
    {"dir", kSpecialBlock | kClosesP},
    {"div", kIsSpecial | kClosesP | kBreaksOut},
    {"dl", kSpecialBlock | kClosesP | kBreaksOut},
    {"dt", kSpecialBlock | kClosesP | kBreaksOut},
    {"em", kIsFormatting | kBreaksOut},
    {"embed", kSpecialBlock | kIsVoid | kBreaksOut},
    {"fieldset", kSpecialBlock | kClosesP},
    {"figcaption", kSpecialBlock | kClosesP},
    {"figure", kSpecialBlock | kClosesP},
    {"font", kIsFormatting},
    {"footer", kSpecialBlock | kClosesP},
    {"form", kSpecialBlock | kClosesP},
    {"frame", kSpecialBlock | kIsVoid},
    {"frameset", kIgnoredInBody},
    {"h1", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h2", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h3", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h4", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h5", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"h6", kSpecialBlock | kClosesP | kIsHeading | kBreaksOut},
    {"head", kIgnoredInBody | kBreaksOut},
    {"header", kSpecialBlock | kClosesP},
    {"hgroup", kSpecialBlock | kClosesP},
    {"hr", kSpecialBlock | kIsVoid | kClosesP | kBreaksOut},
    {"html", kIgnoredInBody},
    {"i", kIsFormatting | kBreaksOut},
    {"iframe", kSpecialBlock | kIsRawText},
    {"image", kIsVoid},
    {"img", kSpecialBlock | kIsVoid | kBreaksOut},
    {"input", kSpecialBlock | kIsVoid},
    {"keygen", kSpecialBlock | kIsVoid},
    {"li", kSpecialBlock | kClosesP | kBreaksOut},
    {"link", kSpecialBlock | kIsVoid},
    {"listing", kSpecialBlock | kClosesP | kBreaksOut},
    {"main", kSpecialBlock | kClosesP},
    {"marquee", kMarker},
    {"math", kIsForeign},
    {"menu", kSpecialBlock | kClosesP | kBreaksOut},
    {"meta", kSpecialBlock | kIsVoid | kBreaksOut},
    {"nav", kSpecialBlock | kClosesP},
    {"nobr", kIsFormatting | kBreaksOut},
    {"noembed", kSpecialBlock | kIsRawText},
    {"noframes", kSpecialBlock | kIsRawText},
    {"noscript", kSpecialBlock | kIsRawText},
    {"object", kMarker},
    {"ol", kSpecialBlock | kClosesP | kBreaksOut},
    {"p", kIsSpecial | kClosesP | kBreaksOut},
    {"param", kSpecialBlock | kIsVoid},
    {"plaintext", kSpecialBlock | kClosesP | kIsRawText},
    {"pre", kSpecialBlock | kClosesP | kBreaksOut},
    {"s", kIsFormatting | kBreaksOut},
    {"script", kSpecialBlock | kIsRawText},
    {"search", kSpecialBlock | kClosesP},
    {"section", kSpecialBlock | kClosesP},
    {"select", kSpecialBlock},
    {"small", kIsFormatting | kBreaksOut},
    {"source", kSpecialBlock | kIsVoid},
    {"span", kBreaksOut},
    {"strike", kIsFormatting | kBreaksOut},
    {"strong", kIsFormatting | kBreaksOut},
    {"style", kSpecialBlock | kIsRawText},
    {"summary", kSpecialBlock | kClosesP},
    {"svg", kIsForeign},
    {"table", kMarker | kClosesP | kBreaksOut},
    {"tbody", kSpecialBlock},
    {"td", kMarker},
    {"template", kMarker},
    {"textarea", kSpecialBlock | kIsRawText},
    {"tfoot", kSpecialBlock},
    {"th", kMarker},
    {"thead", kSpecialBlock},
    {"title", kSpecialBlock | kIsRawText},
    {"tr", kSpecialBlock},
    {"track", kSpecialBlock | kIsVoid},
    {"tt", kIsFormatting | kBreaksOut},
    {"u", kIsFormatting | kBreaksOut},
    {"ul", kSpecialBlock | kClosesP | kBreaksOut},
    {"wbr", kSpecialBlock | kIsVoid},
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

// Two depths are kept: stack_ holds what the markup has open, while parserDepth_ counts what the
// parser still has open after early end tags. The input must outlive the object, and Run works
// once, as it uses up position_ and out_.
class Bound {
 public:
  explicit Bound(std::string_view html)
      : html_(html),
        p_(Intern("p")),
        select_(Intern("select")),
        table_(Intern("table")),
        tbody_(Intern("tbody")),
        tr_(Intern("tr")),
        colgroup_(Intern("colgroup")) {}

  std::optional<std::string> Run() {
    while (position_ < html_.size()) {
      std::size_t open = html_.find('<', position_);
      if (open == std::string_view::npos) open = html_.size();
      if (open > position_) Text();
      position_ = open;
      if (position_ >= html_.size()) break;
      if (!Markup()) break;
    }
    // Without a change the caller can go on using its own text. Otherwise the tail after the last
    // edit still has to be copied.
    if (!changed_) return std::nullopt;
    out_.append(html_.substr(copied_));
    return std::move(out_);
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
    std::uint16_t flags;
    std::vector<std::int32_t> open;  // where it is on the stack, bottom to top
    std::string key;                 // a formatting element's: its latest start tag's attributes
  };

  // Formatting elements an end tag closed over: the parser opens them again before the next
  // text or tag that is not a block, so they count towards its depth.
  struct Closed {
    std::uint32_t name;
    std::string key;
  };

  // Gives each tag name a fixed index into names_, so the table is searched once per distinct
  // name. Adding a name may move names_, so no reference into it may be held across a call.
  std::uint32_t Intern(const std::string& text) {
    auto found = ids_.find(text);
    if (found != ids_.end()) return found->second;
    std::uint16_t flags = 0;
    for (const KnownTag& known : kKnownTags) {
      if (known.name == text) flags = known.flags;
    }
    for (std::string_view point : kIntegrationPoints) {
      // Added to any flags from the table: an integration point also bounds the scopes, so HTML
      // inside it does not close elements outside.
      if (point == text) flags |= kIsIntegration | kIsScope | kIsButtonScope | kIsSpecial;
    }
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.push_back({text, flags, {}, {}});
    ids_.emplace(text, id);
    return id;
  }

  std::uint16_t Flags(std::uint32_t id) const { return names_[id].flags; }
  // Gives -1 for a name that is not open, which is below every stack index, so results can be
  // compared directly with Nearest.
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
  // With <svg> at 0 alone, 0 > -1 is true. With <foreignobject> at 1 inside it, 0 > 1 is false and
  // HTML rules apply again. With neither open, -1 > -1 is false.
  bool InForeignContent() const { return Nearest(kForeign) > Nearest(kIntegration); }

  void Push(std::uint32_t id) {
    Entry entry{id, false, {}};
    auto index = static_cast<std::int32_t>(stack_.size());
    for (int kind = 0; kind < kKindCount; ++kind) {
      // An entry of this kind names itself; another inherits from the entry below, which is why
      // this runs before push_back. With <table> at 0, a <b> at 1 keeps 0 as its nearest scope,
      // while a <td> at 2 gets 2.
      entry.nearest[kind] = (Flags(id) & (1 << kind)) ? index : Nearest(static_cast<Kind>(kind));
    }
    stack_.push_back(entry);
    names_[id].open.push_back(index);
    ++parserDepth_;
  }

  void Pop() {
    Entry entry = stack_.back();
    stack_.pop_back();
    names_[entry.name].open.pop_back();
    // CloseCurrent has already taken an early closed entry off the count, so it must not be
    // subtracted twice.
    if (!entry.closedEarly) --parserDepth_;
  }

  // Pops the entries above `index`, and the one there too unless `keep`. Formatting elements
  // popped on the way are remembered to be opened again, as the parser does.
  void PopTo(std::int32_t index, bool keep, bool reopen) {
    // With index 2 and five entries open, `keep` leaves three of them and otherwise two are left.
    const auto last = keep ? index + 1 : index;
    while (static_cast<std::int32_t>(stack_.size()) > last) {
      const Entry& top = stack_.back();
      // An entry closed early is not remembered: the end tag written for it also ends its being
      // opened again in the parser.
      if (reopen && (Flags(top.name) & kIsFormatting) && !top.closedEarly) Remember(top.name);
      Pop();
    }
  }

  void Remember(std::uint32_t name) {
    // As the parser does, no more than three alike are kept; and no more than the parser
    // would nest.
    if (closed_.size() >= kMaxTreeDepth) return;
    // The zero byte keeps name and attributes apart. Attributes are compared as written, so
    // `class=x` and `CLASS=x` count as different elements.
    std::string key = names_[name].text + '\0' + names_[name].key;
    int& alike = alike_[key];
    if (alike == 3) return;
    ++alike;
    closed_.push_back({name, std::move(key)});
  }

  void Reopen() {
    for (Closed& formatting : closed_) {
      // Takes each count back as its element is opened, so that three alike can be remembered
      // again later.
      --alike_[formatting.key];
      Push(formatting.name);
    }
    closed_.clear();
  }

  void Change() {
    if (changed_) return;
    changed_ = true;
    // An eighth more than the input leaves room for added end tags; it is a reserve and not a
    // limit.
    out_.reserve(html_.size() + html_.size() / 8);
  }

  void CopyUpTo(std::size_t position) {
    // `position` must not lie before copied_, or the length would wrap around.
    out_.append(html_.substr(copied_, position - copied_));
    copied_ = position;
  }

  // Closes the element the parser would nest the next one in, so that it goes beside it.
  void CloseCurrent(std::size_t before) {
    // At the limit, "<x><y>" becomes "<x></x><y>". The entry for x stays on stack_, marked, so
    // that EndTag can recognize the later "</x>" and leave it out.
    Entry& top = stack_.back();
    Change();
    CopyUpTo(before);
    out_ += "</";
    out_ += names_[top.name].text;
    out_ += '>';
    top.closedEarly = true;
    --parserDepth_;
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
    // Doctypes and other declarations run to the next ">", with no regard to quotes.
    if (next == '!' || next == '?') return SkipTo(html_.find('>', begin + 2));
    if (next == '/') {
      if (begin + 2 < html_.size() && IsAsciiLetter(html_[begin + 2])) return ReadTag(true);
      // "</" without a letter after it is no end tag; it is skipped to the next ">" and leaves the
      // stack alone.
      return SkipTo(html_.find('>', begin + 2));
    }
    if (IsAsciiLetter(next)) return ReadTag(false);
    // A "<" before anything else is text, as in "a < b", so one character is taken and the scan
    // goes on.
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
      // A quote matters just after "=". The ">" inside `title=">"` is thereby stepped over and
      // does not end the tag.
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
        // Marks the tag as self-closing when "/" stands right before ">". Inside an unquoted value
        // the slash belongs to the value, so `<path d=a/>` stays open.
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
    // Set before the tag is handled, because StartTag may move it further, past raw text.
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
      // The name must match in full and be followed by a blank, "/" or ">", so "</scripts>" does
      // not end a <script>. The scan stops at the end tag itself, which is then read as a normal
      // tag; without one, the rest of the input is raw text.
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
    std::uint16_t flags = Flags(id);
    // Inside <svg> or <math> an element is pushed unless it closes itself. A tag that breaks out,
    // such as <div>, first closes the nearest foreign root with all above it and then goes on as
    // HTML.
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
        // Nothing ends <plaintext>, so no later tag can add depth.
        position_ = html_.size();
      } else {
        SkipRawText(tag.name);
      }
      return;
    }
    const std::int32_t select = Top(select_);
    // In an open <select>, options and their groups are the tags that add depth. A second <select>
    // closes the first and is not opened itself.
    if (select >= 0 && select > Nearest(kScope)) {
      if (tag.name == "select") PopTo(select, false, false);
      if (tag.name == "option" || tag.name == "optgroup") CloseOptions(tag.name);
      if (tag.name == "option" || tag.name == "optgroup") PushElement(id, tag);
      return;
    }
    // Blocks leave closed formatting elements waiting. A formatting tag opens them again further
    // down, after Table has accepted it; <table> does so here although it closes a <p>.
    if (!(flags & (kClosesP | kIsFormatting)) || tag.name == "table") Text();
    if (tag.name == "li" || tag.name == "dd" || tag.name == "dt") {
      const std::int32_t item = tag.name == "li" ? Top(id) : TopOf({Intern("dd"), Intern("dt")});
      // In "<li><div><li>" the first item is at 0 and is also the nearest list stop, so it is
      // closed. A <ul> in between would be a stop above it, and the new item would nest.
      if (item >= 0 && item >= Nearest(kListStop)) PopTo(item, false, true);
    }
    if (flags & kClosesP) CloseP();
    // A heading directly inside another goes beside it: "<h1><h2>" leaves one of them open.
    if ((flags & kIsHeading) && !stack_.empty() && (Flags(stack_.back().name) & kIsHeading)) {
      Pop();
    }
    if (tag.name == "option" || tag.name == "optgroup") CloseOptions(tag.name);
    if (!Table(tag.name)) return;
    if (flags & kIsFormatting) {
      Text();
      // Kept for Remember, which compares formatting elements by these attributes.
      names_[id].key = std::string(tag.attributes);
    }
    // Void elements hold nothing and are not pushed, but by now they have had their effect on what
    // was open, as <hr> has on a <p>.
    if (flags & kIsVoid) return;
    PushElement(id, tag);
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
    const std::uint16_t flags = Flags(id);
    if (flags & kIsFormatting) Forget(id);
    const std::int32_t index = Top(id);
    // A stray end tag changes nothing here, though Forget has already dropped a formatting element
    // of that name waiting to be reopened.
    if (index < 0) return;
    bool closes;
    if (flags & kIsFormatting) {
      // A special element or scope above stops a formatting end tag, so "<b><div></b>" leaves both
      // entries in place.
      closes = index > Nearest(kScope) && Nearest(kSpecial) < index;
    } else if (flags & kIsSpecial) {
      closes = index >= Nearest(kScope);
    } else {
      // The nearest special element stops the search: in "<span><div></span>" the end tag is
      // ignored.
      closes = index >= Nearest(kSpecial);
    }
    if (!closes) return;
    if (stack_[index].closedEarly) {
      // The parser closed it already; what it still has open above goes now, by name.
      Change();
      CopyUpTo(tag.begin);
      // With x closed early, "<x><y></x>" comes out as "<x></x><y></y>".
      while (static_cast<std::int32_t>(stack_.size()) > index + 1) {
        const Entry& top = stack_.back();
        if (!top.closedEarly) {
          out_ += "</";
          out_ += names_[top.name].text;
          out_ += '>';
        }
        Pop();
      }
      Pop();
      // Skips the input's own end tag, which the parser could otherwise match with an outer
      // element of the same name.
      copied_ = tag.end_;
      return;
    }
    // After "<span><b></span>" the <b> is remembered and counts again from the next text on.
    PopTo(index, false, !(flags & kIsFormatting));
  }

  // An end tag of a formatting element also ends its being opened again.
  void Forget(std::uint32_t id) {
    // Searches from the latest and removes one entry per end tag.
    for (auto it = closed_.rbegin(); it != closed_.rend(); ++it) {
      if (it->name != id) continue;
      --alike_[it->key];
      // The base of a reverse iterator is one past its element, so the next one's base points at
      // the element to erase.
      closed_.erase(std::next(it).base());
      return;
    }
  }

  // The parser's own elements (<html>, <body>) are below the ones counted here.
  static constexpr int kParserDepth = kMaxTreeDepth - 2;

  std::string_view html_;
  std::vector<Name> names_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  // Set by Intern in the constructor, so they must be declared after names_ and ids_, which it
  // fills.
  std::uint32_t p_, select_, table_, tbody_, tr_, colgroup_;
  std::size_t position_ = 0;
  // The input before this point is already in out_ or was left out on purpose.
  std::size_t copied_ = 0;
  bool changed_ = false;
  std::string out_;
  std::vector<Entry> stack_;
  std::vector<Closed> closed_;
  // Counts the entries of closed_ by key; Remember, Reopen and Forget must change the two
  // together.
  std::unordered_map<std::string, int> alike_;
  // Equals the number of entries in stack_ that are not marked closedEarly.
  int parserDepth_ = 0;
};

}  // namespace

// The result owns its text, so `html` has to stay alive just for the call.
std::optional<std::string> BoundNesting(std::string_view html) { return Bound(html).Run(); }

}  // namespace headless::dom
