/*
 * Checks a decoded argument list against the types its frame kind requires, and converts page
 * error reports to and from such a list. Each kind maps to a string of letters, one per leading
 * argument, and the check walks that string and stops at the first mismatch. The frame decoder
 * tests the raw kind byte first, then decodes the list, then checks its types, so code that
 * receives a frame can read those leading entries by position.
 */
#include "standin/wire/frame_schema.h"

#include <string_view>

namespace wire {
namespace {

// The leading arguments of each kind, one letter per entry: b bool, i int, s string, l list.
// Empty for a kind that is not known.
std::string_view Schema(FrameKind kind) {
  // Without a default label, a compiler's switch warning can point out a new kind that has no
  // schema here.
  switch (kind) {
    case FrameKind::kOpenBrowser: return "i";
    case FrameKind::kCloseBrowser: return "i";
    case FrameKind::kLoad: return "iss";
    case FrameKind::kResource: return "ss";
    case FrameKind::kMessage: return "isl";
    case FrameKind::kEval: return "iiss";
    case FrameKind::kIdle: return "i";
    case FrameKind::kCollectGarbage: return "i";
    case FrameKind::kQuit: return "";
    case FrameKind::kScreenshot: return "iis";
    case FrameKind::kReady: return "";
    case FrameKind::kRendererMessage: return "isl";
    case FrameKind::kConsole: return "isss";
    case FrameKind::kDebugOutput: return "s";
    case FrameKind::kLoaded: return "issb";
    case FrameKind::kCancelled: return "iss";
    case FrameKind::kEvalResult: return "ibs";
    case FrameKind::kIdleDone: return "i";
    case FrameKind::kError: return "s";
    case FrameKind::kPageError: return "isssiis";
    case FrameKind::kScreenshotDone: return "ibs";
  }
  return "";
}

CefValueType TypeOfLetter(char letter) {
  switch (letter) {
    case 'b': return VTYPE_BOOL;
    case 'i': return VTYPE_INT;
    case 's': return VTYPE_STRING;
    // Any letter without a case counts as a list, so a new letter needs its own case.
    default: return VTYPE_LIST;
  }
}

const char* NameOf(CefValueType type) {
  switch (type) {
    case VTYPE_INVALID: return "nothing";
    case VTYPE_NULL: return "null";
    case VTYPE_BOOL: return "bool";
    case VTYPE_INT: return "int";
    case VTYPE_DOUBLE: return "double";
    case VTYPE_STRING: return "string";
    case VTYPE_BINARY: return "binary";
    case VTYPE_DICTIONARY: return "dictionary";
    case VTYPE_LIST: return "list";
  }
  return "?";
}

}  // namespace

// The positions must match both the kPageError schema "isssiis" and FromArguments.
CefRefPtr<CefListValue> PageErrorReport::ToArguments() const {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, browser);
  args->SetString(1, CefString(frame));
  args->SetString(2, CefString(message));
  args->SetString(3, CefString(url));
  args->SetInt(4, line);
  args->SetInt(5, column);
  args->SetString(6, CefString(stack));
  return args;
}

// Checks no types itself. The braces fill the members in declaration order, so reordering the
// struct's members means reordering these too.
PageErrorReport PageErrorReport::FromArguments(const CefListValue& args) {
  return {args.GetInt(0),
          args.GetString(1).ToString(),
          args.GetString(2).ToString(),
          args.GetString(3).ToString(),
          args.GetInt(4),
          args.GetInt(5),
          args.GetString(6).ToString()};
}

// Accepts 1 to 10 and 64 to 74, so 11 is refused. A kind added after either range's last one needs
// that bound moved.
bool IsKnownKind(std::uint8_t kind) {
  return (kind >= static_cast<std::uint8_t>(FrameKind::kOpenBrowser) &&
          kind <= static_cast<std::uint8_t>(FrameKind::kScreenshot)) ||
         (kind >= static_cast<std::uint8_t>(FrameKind::kReady) &&
          kind <= static_cast<std::uint8_t>(FrameKind::kScreenshotDone));
}

bool ArgumentsFitKind(FrameKind kind, const CefListValue& args, std::string& error) {
  const std::string_view schema = Schema(kind);
  // Entries past the schema are not looked at. For kLoad ("iss") with only an int and a string,
  // index 2 gives "a frame of kind 3 whose argument 2 is nothing, not string".
  for (std::size_t i = 0; i < schema.size(); ++i) {
    const CefValueType expected = TypeOfLetter(schema[i]);
    const CefValueType actual = args.GetType(i);
    if (actual != expected) {
      error = "a frame of kind " + std::to_string(static_cast<int>(kind)) + " whose argument " +
              std::to_string(i) + " is " + NameOf(actual) + ", not " + NameOf(expected);
      return false;
    }
  }
  return true;
}

bool StartsWithTypes(const CefListValue* args, std::initializer_list<CefValueType> types) {
  // With no types asked for, any list passes, even an empty one.
  if (!args || args->GetSize() < types.size()) return false;
  std::size_t index = 0;
  for (CefValueType type : types) {
    if (args->GetType(index++) != type) return false;
  }
  return true;
}

}  // namespace wire
