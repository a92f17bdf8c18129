// The exception messages that page script gets for calls of the query functions it got wrong.
#pragma once

namespace argument_errors {

inline constexpr char16_t kExpectingSingleObject[] =
    u"Invalid arguments; expecting a single object";
inline constexpr char16_t kRequestMustBeString[] =
    u"Invalid arguments; object member 'request' is required and must have type string";
inline constexpr char16_t kOnSuccessMustBeFunction[] =
    u"Invalid arguments; object member 'onSuccess' must have type function";
inline constexpr char16_t kOnFailureMustBeFunction[] =
    u"Invalid arguments; object member 'onFailure' must have type function";
inline constexpr char16_t kPersistentMustBeBoolean[] =
    u"Invalid arguments; object member 'persistent' must have type boolean";
inline constexpr char16_t kExpectingSingleInteger[] =
    u"Invalid arguments; expecting a single integer";

}  // namespace argument_errors
