// Text between the engine interface's strings and QuickJS's. QuickJS takes and gives UTF-8 in
// which an unpaired surrogate has the 3-byte form of its value, the form the wire keeps text in,
// so script's strings cross unchanged both ways.
#include <quickjs.h>

#include "standin/core/utf.h"
#include "standin/script/js_string.h"
#include "standin/script/quickjs_slots.h"

namespace script {

std::u16string ToU16(StringRef text) { return text ? engine::Utf16FromUtf8(text) : u""; }

std::string ToUtf8(StringRef text) { return text ? std::string(text) : std::string(); }

ValueRef MakeString(ContextRef ctx, const CefString& text) {
  return MakeString(ctx, std::u16string_view(text.ToString16()));
}

ValueRef MakeString(ContextRef ctx, std::u16string_view text) {
  std::string bytes;
  engine::AppendUtf8KeepingSurrogates(text, bytes);
  return Adopt(ctx, JS_NewStringLen(ctx, bytes.data(), bytes.size()));
}

ValueRef MakeString(ContextRef ctx, std::string_view utf8) {
  return MakeString(ctx, std::u16string_view(engine::Utf16FromUtf8(utf8)));
}

std::u16string ValueToU16(ContextRef ctx, ValueRef value) {
  // String(value): unlike the implicit conversion, it describes a symbol rather than throwing.
  JSValue text;
  if (!JS_IsSymbol(Peek(value))) {
    text = JS_ToString(ctx, Peek(value));
  } else {
    JSValue global = JS_GetGlobalObject(ctx);
    JSValue stringFunction = JS_GetPropertyStr(ctx, global, "String");
    JSValue argument = Peek(value);
    text = JS_IsFunction(ctx, stringFunction)
               ? JS_Call(ctx, stringFunction, JS_UNDEFINED, 1, &argument)
               : JS_EXCEPTION;
    JS_FreeValue(ctx, stringFunction);
    JS_FreeValue(ctx, global);
  }
  if (JS_IsException(text) || !JS_IsString(text)) {
    if (JS_IsException(text)) ClearException(ctx);
    JS_FreeValue(ctx, text);
    return {};
  }
  std::size_t length = 0;
  const char* bytes = JS_ToCStringLen(ctx, &length, text);
  JS_FreeValue(ctx, text);
  if (!bytes) {
    ClearException(ctx);
    return {};
  }
  std::u16string units;
  std::size_t splitPairAt = 0;
  engine::AppendUtf16KeepingSurrogates(std::string_view(bytes, length), units, splitPairAt);
  JS_FreeCString(ctx, bytes);
  return units;
}

std::string ValueToUtf8(ContextRef ctx, ValueRef value) {
  std::string utf8;
  engine::AppendUtf8(ValueToU16(ctx, value), utf8);
  return utf8;
}

}  // namespace script
