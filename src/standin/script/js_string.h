// Text between the engine interface's strings and script's.
#pragma once

#include <string>
#include <string_view>

#include "engine/cef_string.h"
#include "standin/script/script_types.h"

namespace script {

std::u16string ToU16(StringRef text);
// UTF-8, with U+FFFD for each unpaired surrogate, as CefString::ToString gives it.
std::string ToUtf8(StringRef text);

ValueRef MakeString(ContextRef ctx, const CefString& text);
ValueRef MakeString(ContextRef ctx, std::u16string_view text);
ValueRef MakeString(ContextRef ctx, std::string_view utf8);

// String(value) as script computes it; empty when that throws.
std::u16string ValueToU16(ContextRef ctx, ValueRef value);
std::string ValueToUtf8(ContextRef ctx, ValueRef value);

// A property as UTF-8 text, or empty when it is missing, not a string, or its getter throws.
std::string StringProperty(ContextRef ctx, ValueRef object, const char* name);
// A numeric property, or `fallback`.
double NumberProperty(ContextRef ctx, ValueRef object, const char* name, double fallback);

}  // namespace script
