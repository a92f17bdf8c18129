// The slots that the QuickJS build of the script layer hands out as value handles. QuickJS counts
// references where JavaScriptCore scans the native stack, so a handle owns one reference through
// its slot, and slots stand in for the stack: a slot made during a call into script (a
// `CallScope`) is freed when the outermost call ends, unless it is protected then; one made while
// no call runs lasts until its context group is released, and one unprotected while no call runs
// until the next outermost call ends or the next full collection. An object keeps one slot for as
// long as any holds it, so handles of one object compare equal; an object of a class with a
// finalizer keeps it, unowned, until it is finalized, so that its handle stays the same as long
// as the object lives (bindings key their wrappers by it) and its finalizer is given that handle.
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
  // Whether the slot stays only to name its object until the object is finalized: it owns no
  // reference then.
  bool unowned = false;
};

// Whether the object is of a class whose objects are finalized (quickjs_classes.cc).
bool IsFinalizedObject(JSValueConst object);

// The slots of one runtime (a context group), kept as the runtime's opaque pointer.
class SlotRegistry {
 public:
  static SlotRegistry& Of(JSRuntime* runtime);
  static SlotRegistry& Of(JSContext* ctx) { return Of(JS_GetRuntime(ctx)); }
  // The registry of a runtime, or null once it has gone (while the runtime is freed).
  static SlotRegistry* Find(JSRuntime* runtime);

  explicit SlotRegistry(JSRuntime* runtime) : runtime_(runtime) {}
  SlotRegistry(const SlotRegistry&) = delete;
  SlotRegistry& operator=(const SlotRegistry&) = delete;
  // Frees every slot left, so that the runtime can be freed after it.
  ~SlotRegistry();

  // The slot of `owned`, whose reference it takes over (an object's existing slot if it has one).
  ValueSlot* Adopt(JSValue owned);
  void Protect(ValueSlot* slot);
  void Unprotect(ValueSlot* slot);
  // The slot of an object being finalized, if it has one; Finalized forgets it afterwards.
  ValueSlot* SlotOf(JSValueConst object);
  void Finalized(ValueSlot* slot);

  void EnterCall() { ++callDepth_; }
  void LeaveCall();
  // Frees the slots unprotected while no call ran, unless a call runs now.
  void FreeReleased();

 private:
  void List(ValueSlot* slot, std::vector<ValueSlot*>& outsideCalls);
  void Free(ValueSlot* slot);
  // Frees those of `listed` that nothing protects.
  void FreeUnprotected(std::vector<ValueSlot*>& listed);

  JSRuntime* runtime_;
  int callDepth_ = 0;
  std::unordered_set<ValueSlot*> allSlots_;
  std::unordered_map<void*, ValueSlot*> objectSlots_;
  std::vector<ValueSlot*> callSlots_;
  std::vector<ValueSlot*> groupSlots_;
  std::vector<ValueSlot*> releasedSlots_;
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
