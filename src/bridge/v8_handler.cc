/*
 * Answers script calls by function name, either building a session object or returning a fixed
 * string. Each session object carries a CefV8Session as user data, which ties the native session's
 * lifetime to the script object's; both are given the same id, so script and the browser process
 * can refer to one session alike.
 */
#include "bridge/v8_handler.h"

#include <cstdint>

#include "bridge/cef_v8_session.h"
#include "engine/cef_browser.h"

namespace {

constexpr char16_t kNoticeText[] =
    u"This api is for IE, under chrome it's just reserved for testing client env and can't "
    u"work like IE, for other usage, please referer to the new api doc";

// Shared by every handler and context of the process, so ids never repeat within a renderer.
// Only the renderer's main thread runs script, hence no lock.
std::uint32_t lastSessionId = 2000;

CefRefPtr<CefV8Value> NewSessionObject(const CefV8ValueList& arguments) {
  // A missing or non-string first argument gives an empty name, and the session is still created.
  const CefString name =
      !arguments.empty() && arguments[0] ? arguments[0]->GetStringValue() : CefString();
  // Incremented before use, so the first session gets 2001.
  const std::uint32_t sessionId = ++lastSessionId;

  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefV8Session> session =
      new CefV8Session(name, sessionId, context ? context->GetBrowser() : nullptr);
  object->SetUserData(session);
  object->SetValue(u"name", CefV8Value::CreateString(name), V8_PROPERTY_ATTRIBUTE_NONE);
  // Read-only, unlike `name`, so the id script sees stays the one reported at the end.
  object->SetValue(u"sessionId", CefV8Value::CreateUInt(sessionId), V8_PROPERTY_ATTRIBUTE_READONLY);
  return object;
}

}  // namespace

bool V8Handler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                        const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                        CefString& exception) {
  if (name == CefString(u"cefNewSession")) {
    retval = NewSessionObject(arguments);
  } else if (name == CefString(u"createObject") || name == CefString(u"CreateObject")) {
    retval = CefV8Value::CreateString(kNoticeText);
  }
  return true;
}
