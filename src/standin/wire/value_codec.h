// The compact binary form of a CefListValue, as frames carry it.
//
// A list is a count and its values; a value is a type tag (its CefValueType) and then: nothing
// for null; one byte 0 or 1 for a bool; 4 bytes for an int; the 8 bytes of a double; a length
// and the text's bytes for a string; a length and the bytes for a binary; a count and that many
// key (a length and the text's bytes) and value pairs for a dictionary; a count and values for a
// list. Every number is little-endian, every length and count 4 bytes. Text is UTF-8 that keeps
// unpaired surrogates (engine::AppendUtf8KeepingSurrogates), so every string arrives unchanged
// and keys that differ only in such a unit stay apart.
#pragma once

#include <string>
#include <string_view>

#include "engine/cef_values.h"

namespace wire {

// Appends the list; false when it nests deeper than kMaxNestingDepth or holds a string or
// binary larger than a frame may be.
bool AppendList(const CefListValue& list, std::string& out);

// The list that `bytes` holds, exactly and nothing after it; empty with `error` set otherwise,
// also when its values would take more memory than kDecodedBytesPerFrameByte allows.
CefRefPtr<CefListValue> ReadList(std::string_view bytes, std::string& error);

}  // namespace wire
