#include "standin/script/quickjs_slots.h"

#include "standin/script/script_call_scope.h"

namespace script {

SlotRegistry& SlotRegistry::Of(JSRuntime* runtime) {
  return *static_cast<SlotRegistry*>(JS_GetRuntimeOpaque(runtime));
}

SlotRegistry* SlotRegistry::Find(JSRuntime* runtime) {
  return static_cast<SlotRegistry*>(JS_GetRuntimeOpaque(runtime));
}

SlotRegistry::~SlotRegistry() {
  for (const auto& [object, slot] : objectSlots_) {
    if (slot->unowned) delete slot;
  }
  for (ValueSlot* slot : allSlots_) {
    JS_FreeValueRT(runtime_, slot->value);
    delete slot;
  }
}

ValueSlot* SlotRegistry::Adopt(JSValue owned) {
  if (JS_IsObject(owned)) {
    auto found = objectSlots_.find(JS_VALUE_GET_PTR(owned));
    if (found != objectSlots_.end()) {
      ValueSlot* slot = found->second;
      if (!slot->unowned) {
        JS_FreeValueRT(runtime_, owned);
        return slot;
      }
      // The object is alive, so its unowned slot names it: the slot owns this reference now.
      slot->unowned = false;
      allSlots_.insert(slot);
      List(slot, groupSlots_);
      return slot;
    }
  }
  auto* slot = new ValueSlot{owned};
  allSlots_.insert(slot);
  if (JS_IsObject(owned)) objectSlots_.emplace(JS_VALUE_GET_PTR(owned), slot);
  List(slot, groupSlots_);
  return slot;
}

void SlotRegistry::Protect(ValueSlot* slot) {
  if (slot->unowned) {
    slot->unowned = false;
    JS_DupValueRT(runtime_, slot->value);
    allSlots_.insert(slot);
  }
  ++slot->protectCount;
}

ValueSlot* SlotRegistry::SlotOf(JSValueConst object) {
  auto found = objectSlots_.find(JS_VALUE_GET_PTR(object));
  return found == objectSlots_.end() ? nullptr : found->second;
}

void SlotRegistry::Finalized(ValueSlot* slot) {
  // A slot that owned its object is being freed by Free, which forgets it.
  if (!slot->unowned) return;
  objectSlots_.erase(JS_VALUE_GET_PTR(slot->value));
  delete slot;
}

void SlotRegistry::Unprotect(ValueSlot* slot) {
  if (slot->protectCount > 0 && --slot->protectCount == 0 && !slot->listed) {
    List(slot, releasedSlots_);
  }
}

void SlotRegistry::List(ValueSlot* slot, std::vector<ValueSlot*>& outsideCalls) {
  slot->listed = true;
  (callDepth_ > 0 ? callSlots_ : outsideCalls).push_back(slot);
}

void SlotRegistry::LeaveCall() {
  if (--callDepth_ > 0) return;
  FreeUnprotected(callSlots_);
  FreeUnprotected(releasedSlots_);
}

void SlotRegistry::FreeReleased() {
  if (callDepth_ == 0) FreeUnprotected(releasedSlots_);
}

void SlotRegistry::FreeUnprotected(std::vector<ValueSlot*>& listed) {
  // Freeing a value can run a finalizer, which may not make slots, so the list is stable.
  std::vector<ValueSlot*> ended;
  ended.swap(listed);
  for (ValueSlot* slot : ended) {
    slot->listed = false;
    if (slot->protectCount == 0) Free(slot);
  }
}

void SlotRegistry::Free(ValueSlot* slot) {
  allSlots_.erase(slot);
  JSValue value = slot->value;
  const bool object = JS_IsObject(value);
  if (object && IsFinalizedObject(value) &&
      static_cast<JSRefCountHeader*>(JS_VALUE_GET_PTR(value))->ref_count > 1) {
    // Script still holds the object: its slot stays until it is finalized.
    slot->unowned = true;
    JS_FreeValueRT(runtime_, value);
    return;
  }
  // Freeing the object may finalize it, which finds it by this slot.
  JS_FreeValueRT(runtime_, value);
  if (object) objectSlots_.erase(JS_VALUE_GET_PTR(value));
  delete slot;
}

ScriptCallScope::ScriptCallScope(ContextGroupRef group) : group_(group) {
  SlotRegistry::Of(group_).EnterCall();
}

ScriptCallScope::ScriptCallScope(ContextRef ctx) : ScriptCallScope(JS_GetRuntime(ctx)) {}

ScriptCallScope::~ScriptCallScope() { SlotRegistry::Of(group_).LeaveCall(); }

void ClearException(JSContext* ctx) { JS_FreeValue(ctx, JS_GetException(ctx)); }

void Caught(JSContext* ctx, ValueRef* exception) {
  if (!exception) {
    ClearException(ctx);
    return;
  }
  *exception = Adopt(ctx, JS_GetException(ctx));
}

}  // namespace script
