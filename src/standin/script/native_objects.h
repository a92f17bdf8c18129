// Script objects backed by native code: functions made with CreateFunction and objects made
// with CreateObject (their accessor and user data).
//
// An object's private data is the id of its record. A record ends when the object is collected
// (what it holds is released later, outside the collector, since a release may run engine code)
// or, at the latest, when its context is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/cef_v8.h"
#include "standin/script/script_types.h"

namespace script {

class ScriptContext;

struct NativeRecord {
  ScriptContext* context = nullptr;
  std::shared_ptr<const CefString> name;  // a function's; shared with the calls that run it
  CefRefPtr<CefV8Handler> handler;
  CefRefPtr<CefV8Accessor> accessor;
  CefRefPtr<CefBase> userData;
};

class NativeObjects {
 public:
  NativeObjects();
  ~NativeObjects();
  NativeObjects(const NativeObjects&) = delete;
  NativeObjects& operator=(const NativeObjects&) = delete;

  ObjectRef MakeFunction(ScriptContext& context, const CefString& name,
                         CefRefPtr<CefV8Handler> handler);
  ObjectRef MakeObject(ScriptContext& context, CefRefPtr<CefV8Accessor> accessor);

  // A copy of the object's record, if the object is one of these and still has one.
  std::optional<NativeRecord> Find(ContextRef ctx, ObjectRef object);
  bool SetUserData(ContextRef ctx, ObjectRef object, CefRefPtr<CefBase> userData);

  // Ends the records of a context now.
  void ReleaseContext(ScriptContext& context);
  // Releases what collected objects held; false when there was nothing.
  bool ReleaseCollected();
  bool HasCollected();

 private:
  static ValueRef CallFunction(ContextRef ctx, ObjectRef function, ObjectRef thisObject,
                               size_t argumentCount, const ValueRef arguments[],
                               ValueRef* exception);
  static ValueRef GetProperty(ContextRef ctx, ObjectRef object, StringRef name,
                              ValueRef* exception);
  static bool SetProperty(ContextRef ctx, ObjectRef object, StringRef name, ValueRef value,
                          ValueRef* exception);
  static void Finalize(ObjectRef object);

  std::uint64_t IdOf(ContextRef ctx, ObjectRef object) const;
  // The record of an object known to be one of these: the one a callback was called for.
  std::optional<NativeRecord> FindOwn(ObjectRef object);
  std::optional<NativeRecord> FindId(std::uint64_t id);
  std::uint64_t Register(NativeRecord record);
  void Collected(std::uint64_t id);

  ClassRef functionClass_;
  ClassRef objectClass_;
  ClassRef accessorClass_;
  // Finalizers may run inside any allocation, so the table is never held across engine calls.
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, NativeRecord> records_;
  std::vector<NativeRecord> collected_;
  std::atomic<bool> anyCollected_{false};  // collected_ is not empty
  std::uint64_t nextId_ = 1;
};

}  // namespace script
