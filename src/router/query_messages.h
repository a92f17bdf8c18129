// The process messages of the query bridge and their argument lists: the one definition that
// the router and whoever plays the browser process share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cef_process_message.h"
#include "engine/cef_string.h"

// The query and cancel messages are named after their functions, with "Msg" appended.
CefString MessageNameFor(const CefString& functionName);

// What MessageNameFor makes of kDefaultQueryFunctionName and kDefaultCancelFunctionName: the
// names a browser process reads and answers, as it cannot ask the renderer's configuration.
inline constexpr char16_t kDefaultQueryMessageName[] = u"cefQueryMsg";
inline constexpr char16_t kDefaultCancelMessageName[] = u"cefQueryCancelMsg";

// Renderer to browser: one query.
namespace query_message {
inline constexpr std::size_t kFrameIdLow = 0;   // int, low 32 bits of the frame id
inline constexpr std::size_t kFrameIdHigh = 1;  // int, high 32 bits of the frame id
inline constexpr std::size_t kIsMainFrame = 2;  // bool
inline constexpr std::size_t kContextId = 3;    // int
inline constexpr std::size_t kRequestId = 4;    // int
inline constexpr std::size_t kRequest = 5;      // string
inline constexpr std::size_t kPersistent = 6;   // bool
}  // namespace query_message

// Renderer to browser: the queries dropped by one cancellation.
namespace cancel_message {
inline constexpr std::size_t kContextId = 0;  // int
inline constexpr std::size_t kRequestId = 1;  // int, or kEveryRequest
// The request id of a cancel message for every query of the context.
inline constexpr std::int32_t kEveryRequest = 0;
}  // namespace cancel_message

// Browser to renderer, under the query message's name: an answer.
namespace answer_message {
inline constexpr std::size_t kContextId = 0;     // int
inline constexpr std::size_t kRequestId = 1;     // int
inline constexpr std::size_t kSucceeded = 2;     // bool
inline constexpr std::size_t kResponse = 3;      // string, on success
inline constexpr std::size_t kErrorCode = 3;     // int, on failure
inline constexpr std::size_t kErrorMessage = 4;  // string, on failure
}  // namespace answer_message

CefRefPtr<CefProcessMessage> CreateQueryMessage(const CefString& name, std::int64_t frameId,
                                                bool isMainFrame, std::int32_t contextId,
                                                std::int32_t requestId, CefString request,
                                                bool persistent);
CefRefPtr<CefProcessMessage> CreateCancelMessage(const CefString& name, std::int32_t contextId,
                                                 std::int32_t requestId);
