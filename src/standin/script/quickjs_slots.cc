#include "standin/script/quickjs_slots.h"

#include "standin/script/script_call_scope.h"

namespace script {

SlotRegistry& SlotRegistry::Of(JSRuntime* runtime) {
  return *static_cast<SlotRegistry*>(JS_GetRuntimeOpaque(runtime));
}

SlotRegistry::~SlotRegistry() {
  for (ValueSlot* slot : allSlots_) {
    JS_FreeValueRT(runtime_, slot->value);
    delete slot;
  }
}

ValueSlot* SlotRegistry::Adopt(JSValue owned) {
  if (JS_IsObject(owned)) {
    auto found = objectSlots_.find(JS_VALUE_GET_PTR(owned));
    if (found != objectSlots_.end()) {
      JS_FreeValueRT(runtime_, owned);
      return found->second;
    }
  }
  auto* slot = new ValueSlot{owned};
  allSlots_.insert(slot);
  if (JS_IsObject(owned)) objectSlots_.emplace(JS_VALUE_GET_PTR(owned), slot);
  List(slot);
  return slot;
}

void SlotRegistry::Unprotect(ValueSlot* slot) {
  if (slot->protectCount > 0 && --slot->protectCount == 0 && !slot->listed) List(slot);
}

void SlotRegistry::List(ValueSlot* slot) {
  slot->listed = true;
  (callDepth_ > 0 ? callSlots_ : groupSlots_).push_back(slot);
}

void SlotRegistry::LeaveCall() {
  if (--callDepth_ > 0) return;
  // Freeing a value can run a finalizer, which may not make slots, so the list is stable.
  std::vector<ValueSlot*> ended;
  ended.swap(callSlots_);
  for (ValueSlot* slot : ended) {
    slot->listed = false;
    if (slot->protectCount == 0) Free(slot);
  }
}

void SlotRegistry::Free(ValueSlot* slot) {
  if (JS_IsObject(slot->value)) objectSlots_.erase(JS_VALUE_GET_PTR(slot->value));
  allSlots_.erase(slot);
  JS_FreeValueRT(runtime_, slot->value);
  delete slot;
}

ScriptCallScope::ScriptCallScope(ContextGroupRef group) : group_(group) {
  SlotRegistry::Of(group_).EnterCall();
}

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
