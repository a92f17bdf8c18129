// What each frame kind carries: the types of its leading arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "standin/wire/protocol.h"

namespace wire {

bool IsKnownKind(std::uint8_t kind);

// True when `args` starts with the entries the kind lists; otherwise `error` tells which is
// missing or of the wrong type.
bool ArgumentsFitKind(FrameKind kind, const CefListValue& args, std::string& error);

// Whether `args` starts with entries of these types (false for no list).
bool StartsWithTypes(const CefListValue* args, std::initializer_list<CefValueType> types);

}  // namespace wire
