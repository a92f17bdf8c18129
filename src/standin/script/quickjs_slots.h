// The slots that the QuickJS build of the script layer hands out as value handles. QuickJS counts
// references where JavaScriptCore scans the native stack, so a handle owns one reference through
// its slot, and slots stand in for the stack: a slot made during a call into script (a
// `CallScope`) is freed when the outermost call ends, unless it is protected then; one made or
// unprotected while no call runs lasts until its context group is released. An object keeps one
// slot for as long as any holds it, so handles of one object compare equal.
#pragma once

#include <quickjs.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "standin/script/script_types.h"

namespace script {

struct ValueSlot {
  JSValue value;
  int protectCount = 0;
  // Whether the slot is on a list that frees it once nothing protects it.
  bool listed = false;
};

// The slots of one runtime (a context group), kept as the runtime's opaque pointer.
class SlotRegistry {
 public:
  static SlotRegistry& Of(JSRuntime* runtime);
  static SlotRegistry& Of(JSContext* ctx) { return Of(JS_GetRuntime(ctx)); }

  explicit SlotRegistry(JSRuntime* runtime) : runtime_(runtime) {}
  SlotRegistry(const SlotRegistry&) = delete;
  SlotRegistry& operator=(const SlotRegistry&) = delete;
  // Frees every slot left, so that the runtime can be freed after it.
  ~SlotRegistry();

  // The slot of `owned`, whose reference it takes over (an object's existing slot if it has one).
  ValueSlot* Adopt(JSValue owned);
  void Protect(ValueSlot* slot) { ++slot->protectCount; }
  void Unprotect(ValueSlot* slot);

  void EnterCall() { ++callDepth_; }
  void LeaveCall();

 private:
  void List(ValueSlot* slot);
  void Free(ValueSlot* slot);

  JSRuntime* runtime_;
  int callDepth_ = 0;
  std::unordered_set<ValueSlot*> allSlots_;
  std::unordered_map<void*, ValueSlot*> objectSlots_;
  std::vector<ValueSlot*> callSlots_;
  std::vector<ValueSlot*> groupSlots_;
};

// Native code's part of a call into script, or script's call into native code: the slots made
// inside it are the call's own.
class CallScope {
 public:
  explicit CallScope(JSContext* ctx) : registry_(SlotRegistry::Of(ctx)) { registry_.EnterCall(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope() { registry_.LeaveCall(); }

 private:
  SlotRegistry& registry_;
};

// A handle of `owned`, whose reference it takes over.
inline ValueSlot* Adopt(JSContext* ctx, JSValue owned) {
  return SlotRegistry::Of(ctx).Adopt(owned);
}
// The value behind a handle, borrowed; undefined for no value.
inline JSValue Peek(ValueRef value) { return value ? value->value : JS_UNDEFINED; }
// Drops the pending exception of `ctx`, for operations that report failure by their result.
void ClearException(JSContext* ctx);
// Takes the pending exception of `ctx` into `exception` where one is given, else drops it.
void Caught(JSContext* ctx, ValueRef* exception);

}  // namespace script
