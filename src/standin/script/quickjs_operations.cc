// The script layer's operations on QuickJS.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "standin/script/js_string.h"
#include "standin/script/quickjs_slots.h"
#include "standin/script/script_operations.h"

namespace script {

// Carries out the script layer's operations by turning handles into QuickJS values and back. Peek
// borrows the value behind a handle, and a result that carries a reference of its own goes through
// Adopt, which gives that reference to a slot of the runtime's registry. QuickJS reports failure
// by a result and a pending exception, which is either moved to the caller's exception pointer
// through Caught or dropped through ClearException. Evaluation and function calls also open a
// ScriptEntry, whose outermost instance runs the waiting promise jobs. MakeContextGroup must come
// first, since it installs the registry that Adopt looks up.
ValueRef Undefined(ContextRef ctx) { return Adopt(ctx, JS_UNDEFINED); }

ValueRef Null(ContextRef ctx) { return Adopt(ctx, JS_NULL); }

ValueRef Boolean(ContextRef ctx, bool value) { return Adopt(ctx, JS_NewBool(ctx, value)); }

ValueRef Number(ContextRef ctx, double value) { return Adopt(ctx, JS_NewFloat64(ctx, value)); }

// A null handle reads as undefined, because Peek gives JS_UNDEFINED for it. Objects, functions and
// symbols fall through to kOther.
ValueType TypeOf(ContextRef ctx, ValueRef value) {
  JSValueConst js = Peek(value);
  if (JS_IsUndefined(js)) return ValueType::kUndefined;
  if (JS_IsNull(js)) return ValueType::kNull;
  if (JS_IsBool(js)) return ValueType::kBoolean;
  if (JS_IsNumber(js)) return ValueType::kNumber;
  if (JS_IsString(js)) return ValueType::kString;
  return ValueType::kOther;
}

// JS_ToBool answers -1 on failure, so comparing with 0 turns a failure into false. A null handle
// is undefined and therefore false.
bool ToBoolean(ContextRef ctx, ValueRef value) { return JS_ToBool(ctx, Peek(value)) > 0; }

// A null handle is no value at all and answers false here, unlike a handle whose value is script's
// null. The test must also come first because the slot is dereferenced directly.
bool IsNull(ContextRef ctx, ValueRef value) { return value && JS_IsNull(value->value); }

bool IsNumber(ContextRef ctx, ValueRef value) { return value && JS_IsNumber(value->value); }

bool IsObject(ContextRef ctx, ValueRef value) { return value && JS_IsObject(value->value); }

bool IsFunction(ContextRef ctx, ValueRef value) {
  return IsObject(ctx, value) && JS_IsFunction(ctx, value->value);
}

bool IsDate(ContextRef ctx, ValueRef value) {
  if (!IsObject(ctx, value)) return false;
  // QuickJS names its own classes' numbers nowhere public; a date made here tells that of dates.
  static const JSClassID dateClass = [ctx] {
    // The probe is made on the first call only; its class number is then kept for later calls in
    // other contexts too, since QuickJS gives its built-in classes fixed numbers. The probe never
    // gets a slot, so it is freed here by hand.
    JSValue probe = JS_NewDate(ctx, 0);
    JSClassID id = JS_GetClassID(probe);
    JS_FreeValue(ctx, probe);
    return id;
  }();
  return JS_GetClassID(value->value) == dateClass;
}

bool IsArray(ContextRef ctx, ValueRef value) {
  return IsObject(ctx, value) && JS_IsArray(ctx, value->value) > 0;
}

// The conversion can run script, such as an object's valueOf, and can throw, as it does for a
// symbol. A throw becomes NaN and its exception is dropped, so a caller cannot tell it from a
// value that converts to NaN.
double ToNumber(ContextRef ctx, ValueRef value) {
  double number = 0;
  if (JS_ToFloat64(ctx, &number, Peek(value)) < 0) {
    ClearException(ctx);
    return std::numeric_limits<double>::quiet_NaN();
  }
  return number;
}

// Null means that the lookup threw, for instance in a getter. A property that does not exist gives
// a handle of undefined instead.
ValueRef GetProperty(ContextRef ctx, ObjectRef object, const char* name) {
  JSValue value = JS_GetPropertyStr(ctx, Peek(object), name);
  if (JS_IsException(value)) {
    ClearException(ctx);
    return nullptr;
  }
  return Adopt(ctx, value);
}

namespace {

// Attributes shape a property that is new; one that exists is assigned as script assigns it.
void AssignOrDefine(ContextRef ctx, JSValueConst target, JSAtom key, ValueRef value,
                    PropertyAttributes attributes, ValueRef* exception) {
  // Without attributes, plain assignment creates the same property a definition would, so the
  // lookup is skipped and 1 stands for "assign". Otherwise the lookup includes the prototype chain
  // and may answer -1 with an exception pending.
  int has = attributes == kAttributeNone ? 1 : JS_HasProperty(ctx, target, key);
  int result;
  if (has == 0) {
    // The script layer's attributes forbid while QuickJS's flags permit, so each bit is inverted.
    // Read-only with don't-enum, for example, leaves just JS_PROP_CONFIGURABLE.
    int flags = 0;
    if (!(attributes & kAttributeReadOnly)) flags |= JS_PROP_WRITABLE;
    if (!(attributes & kAttributeDontEnum)) flags |= JS_PROP_ENUMERABLE;
    if (!(attributes & kAttributeDontDelete)) flags |= JS_PROP_CONFIGURABLE;
    // QuickJS consumes the value it is given, even when the definition fails. The duplicate pays
    // for that, and the slot keeps its own reference.
    result = JS_DefinePropertyValue(ctx, target, key, JS_DupValue(ctx, Peek(value)), flags);
  } else {
    // A failed lookup passes straight on as -1, so its pending exception is the one caught below
    // and no assignment is tried.
    result = has < 0 ? -1 : JS_SetProperty(ctx, target, key, JS_DupValue(ctx, Peek(value)));
  }
  if (result < 0) Caught(ctx, exception);
}

}  // namespace

void SetProperty(ContextRef ctx, ObjectRef object, const char* name, ValueRef value,
                 PropertyAttributes attributes, ValueRef* exception) {
  JSAtom key = JS_NewAtom(ctx, name);
  AssignOrDefine(ctx, Peek(object), key, value, attributes, exception);
  JS_FreeAtom(ctx, key);
}

// Inherited properties count. A lookup that throws, as a proxy's trap can, answers false and
// leaves nothing pending.
bool HasProperty(ContextRef ctx, ObjectRef object, const char* name) {
  JSAtom key = JS_NewAtom(ctx, name);
  int has = JS_HasProperty(ctx, Peek(object), key);
  JS_FreeAtom(ctx, key);
  if (has < 0) ClearException(ctx);
  return has > 0;
}

namespace {

// The result of a property call that answers true, false or -1 with an exception pending.
bool Answer(ContextRef ctx, int result, ValueRef* exception) {
  if (result < 0) Caught(ctx, exception);
  return result > 0;
}

// Takes over the reference in `value`. A null result always means a throw, since a result of
// undefined gets a handle of its own.
ValueRef Owned(ContextRef ctx, JSValue value, ValueRef* exception) {
  if (JS_IsException(value)) {
    Caught(ctx, exception);
    return nullptr;
  }
  return Adopt(ctx, value);
}

// What `use` makes of the atom of a key script made, the atom freed after; `none` when the key
// does not convert, its exception caught.
template <typename Result, typename Use>
Result WithKeyAtom(ContextRef ctx, ValueRef key, ValueRef* exception, Result none, Use use) {
  // Converting an object key runs its toString or similar, which is why making the atom alone can
  // already throw.
  JSAtom atom = JS_ValueToAtom(ctx, Peek(key));
  if (atom == JS_ATOM_NULL) {
    Caught(ctx, exception);
    return none;
  }
  // `use` catches script's exceptions itself and returns normally, so the atom is freed on that
  // path as well.
  Result result = use(atom);
  JS_FreeAtom(ctx, atom);
  return result;
}

}  // namespace

ValueRef GetPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception) {
  return WithKeyAtom(ctx, key, exception, ValueRef{nullptr}, [&](JSAtom atom) {
    return Owned(ctx, JS_GetProperty(ctx, Peek(object), atom), exception);
  });
}

void SetPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef value,
                       PropertyAttributes attributes, ValueRef* exception) {
  // The boolean is a placeholder that nobody reads: WithKeyAtom has to return some value, and this
  // operation reports through `exception` alone.
  WithKeyAtom(ctx, key, exception, false, [&](JSAtom atom) {
    AssignOrDefine(ctx, Peek(object), atom, value, attributes, exception);
    return true;
  });
}

bool HasPropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception) {
  return WithKeyAtom(ctx, key, exception, false, [&](JSAtom atom) {
    return Answer(ctx, JS_HasProperty(ctx, Peek(object), atom), exception);
  });
}

bool DeletePropertyForKey(ContextRef ctx, ObjectRef object, ValueRef key, ValueRef* exception) {
  return WithKeyAtom(ctx, key, exception, false, [&](JSAtom atom) {
    // Flags of 0 leave out JS_PROP_THROW, so a property that refuses deletion answers false
    // without an exception. An exception here comes from script, such as a proxy's trap.
    return Answer(ctx, JS_DeleteProperty(ctx, Peek(object), atom, 0), exception);
  });
}

ValueRef GetPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception) {
  return Owned(ctx, JS_GetPropertyUint32(ctx, Peek(object), index), exception);
}

void SetPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef value,
                        ValueRef* exception) {
  // The setter consumes the duplicate whether or not it succeeds; the handle's own reference stays
  // with its slot.
  int result = JS_SetPropertyUint32(ctx, Peek(object), index, JS_DupValue(ctx, Peek(value)));
  if (result < 0) Caught(ctx, exception);
}

bool HasPropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception) {
  // The index becomes an atom because the presence test takes no plain number. The atom is the
  // caller's to free, which is done before the answer is examined.
  JSAtom atom = JS_NewAtomUInt32(ctx, index);
  int has = JS_HasProperty(ctx, Peek(object), atom);
  JS_FreeAtom(ctx, atom);
  return Answer(ctx, has, exception);
}

bool DeletePropertyAtIndex(ContextRef ctx, ObjectRef object, unsigned index, ValueRef* exception) {
  JSAtom atom = JS_NewAtomUInt32(ctx, index);
  int deleted = JS_DeleteProperty(ctx, Peek(object), atom, 0);
  JS_FreeAtom(ctx, atom);
  return Answer(ctx, deleted, exception);
}

ValueRef PrototypeOf(ContextRef ctx, ObjectRef object) {
  ValueRef ignored = nullptr;
  // An object without a prototype gives a handle of script's null, while a null handle means the
  // lookup threw. The exception itself is not passed on.
  return Owned(ctx, JS_GetPrototype(ctx, Peek(object)), &ignored);
}

void SetPrototype(ContextRef ctx, ObjectRef object, ValueRef prototype) {
  // A cycle or a non-extensible object makes this fail. The old prototype then stays, and the
  // caller is not told.
  if (JS_SetPrototype(ctx, Peek(object), Peek(prototype)) < 0) ClearException(ctx);
}

namespace {

// Promise reactions run once the outermost call into script is over, as they do on the other
// engine; what they throw is theirs to catch.
thread_local int scriptDepth = 0;

// Counts the entries into script on this thread, so that just the outermost one, on its way out,
// runs the jobs that promises have queued.
class ScriptEntry {
 public:
  explicit ScriptEntry(ContextRef ctx) : ctx_(ctx) { ++scriptDepth; }
  ScriptEntry(const ScriptEntry&) = delete;
  ScriptEntry& operator=(const ScriptEntry&) = delete;
  ~ScriptEntry() {
    if (--scriptDepth > 0) return;
    // The depth is raised again while jobs run. A job that enters script then goes from 1 to 2 and
    // back to 1, so its own ScriptEntry returns early instead of starting a second loop inside
    // this one.
    ++scriptDepth;
    JSRuntime* runtime = JS_GetRuntime(ctx_);
    JSContext* jobContext = nullptr;
    // A job may queue further jobs, so the queue is asked again after each one until it is empty.
    while (JS_IsJobPending(runtime)) {
      // A job can belong to another context of the runtime, which QuickJS writes to jobContext;
      // the exception is cleared through that one.
      if (JS_ExecutePendingJob(runtime, &jobContext) < 0) ClearException(jobContext);
    }
    --scriptDepth;
  }

 private:
  ContextRef ctx_;
};

}  // namespace

// QuickJS takes no first line: the code is given as many newlines before it as there are lines
// before its first, so that lines and the stack count from the resource's own first line.
ValueRef EvaluateScript(ContextRef ctx, const CefString& code, const CefString& url, int line,
                        ValueRef* exception) {
  *exception = nullptr;
  // A line of 5 gives four newlines. A line of 1 or less gives none, and the test keeps a negative
  // number from becoming a huge size.
  std::string text(line > 1 ? static_cast<std::size_t>(line - 1) : 0, '\n');
  text += code.ToString();
  const std::string source = url.ToString();
  JSValue result;
  {
    ScriptEntry entry(ctx);
    // JS_Eval needs a NUL just past the given length, which c_str() guarantees. The length is
    // passed separately, so a NUL inside the code does not cut it short.
    result = JS_Eval(ctx, text.c_str(), text.size(), source.c_str(), JS_EVAL_TYPE_GLOBAL);
  }
  return Owned(ctx, result, exception);
}

ValueRef CallAsFunction(ContextRef ctx, ObjectRef function, ObjectRef thisObject,
                        std::size_t argumentCount, const ValueRef arguments[],
                        ValueRef* exception) {
  *exception = nullptr;
  // The arguments are borrowed: JS_Call does not consume them, so nothing is duplicated and the
  // handles must outlive the call. Null handles, `thisObject` included, arrive as undefined.
  std::vector<JSValueConst> values(argumentCount);
  for (std::size_t i = 0; i < argumentCount; ++i) values[i] = Peek(arguments[i]);
  JSValue result;
  {
    ScriptEntry entry(ctx);
    result = JS_Call(ctx, Peek(function), Peek(thisObject), static_cast<int>(argumentCount),
                     values.data());
  }
  return Owned(ctx, result, exception);
}

// There are three outcomes: the text; nothing with `exception` set, as for a cyclic object; or
// nothing with no exception, for a value that JSON leaves out, such as undefined or a function.
std::optional<std::string> JsonText(ContextRef ctx, ValueRef value, ValueRef* exception) {
  *exception = nullptr;
  JSValue json = JS_JSONStringify(ctx, Peek(value), JS_UNDEFINED, JS_UNDEFINED);
  if (JS_IsException(json)) {
    Caught(ctx, exception);
    return std::nullopt;
  }
  if (!JS_IsString(json)) {
    JS_FreeValue(ctx, json);
    return std::nullopt;
  }
  // Adopt gives the string's reference to a slot, so it must not be freed here as well.
  return ValueToUtf8(ctx, Adopt(ctx, json));
}

// Each element gets a duplicate, because the setter consumes one reference and the handle's slot
// keeps its own. A null handle becomes an undefined element.
ObjectRef MakeArray(ContextRef ctx, const std::vector<ValueRef>& elements) {
  JSValue array = JS_NewArray(ctx);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    JS_SetPropertyUint32(ctx, array, static_cast<uint32_t>(i), JS_DupValue(ctx, Peek(elements[i])));
  }
  return Adopt(ctx, array);
}

// Protections are counted in the slot, so each one needs its own Unprotect.
void Protect(ContextRef ctx, ValueRef value) {
  if (value) SlotRegistry::Of(ctx).Protect(const_cast<ValueSlot*>(value));
}

// The slot is not freed on the spot, even when the count reaches zero. It waits on one of the
// registry's lists, so the handle can still be read until that list is processed.
void Unprotect(ContextRef ctx, ValueRef value) {
  if (value) SlotRegistry::Of(ctx).Unprotect(const_cast<ValueSlot*>(value));
}

// `type` names a constructor on the global object, such as "TypeError". It is looked up at each
// call, so script may have replaced or removed it; if no object comes of it, MakeEngineError
// supplies a plain error with the same message.
ValueRef MakeError(ContextRef ctx, const char* type, const char* message) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue constructor = JS_GetPropertyStr(ctx, global, type);
  JS_FreeValue(ctx, global);
  if (JS_IsException(constructor)) ClearException(ctx);
  JSValue text = JS_NewString(ctx, message);
  JSValue error = JS_UNDEFINED;
  if (JS_IsObject(constructor)) {
    error = JS_CallConstructor(ctx, constructor, 1, &text);
    if (JS_IsException(error)) ClearException(ctx);
  }
  // Freeing is right on every path: for undefined or the exception marker, which hold no
  // reference, it does nothing.
  JS_FreeValue(ctx, constructor);
  JS_FreeValue(ctx, text);
  if (JS_IsObject(error)) return Adopt(ctx, error);
  JS_FreeValue(ctx, error);
  return MakeEngineError(ctx, CefString(message));
}

ValueRef MakeEngineError(ContextRef ctx, const CefString& message) {
  JSValue error = JS_NewError(ctx);
  // The message is defined rather than assigned, so no setter of script runs. Leaving out
  // JS_PROP_ENUMERABLE matches the message property of errors that script creates. The duplicate
  // is consumed, while the string's slot keeps its own reference.
  JS_DefinePropertyValueStr(ctx, error, "message", JS_DupValue(ctx, Peek(MakeString(ctx, message))),
                            JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  return Adopt(ctx, error);
}

// QuickJS counts native objects' memory only through its own allocator; nothing to tell it.
void ReportExtraMemory(ContextRef ctx, std::size_t bytes) {}

void CollectGarbageNow(ContextRef ctx) {
  // Slots go first: while one holds a reference, the collector takes its object for live and
  // cannot free a cycle through it. During a call this step does nothing.
  SlotRegistry::Of(ctx).FreeReleased();
  JS_RunGC(JS_GetRuntime(ctx));
}

namespace {

// The sanitizers' frames are several times a plain build's: the engine's budget of native stack
// grows with them, so that pages nest their calls as deep in both builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStackBudget = 4 * JS_DEFAULT_STACK_SIZE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature and GCC through the macro tested first. The
// check is nested because a preprocessor without __has_feature cannot parse its call.
constexpr std::size_t kStackBudget = 4 * JS_DEFAULT_STACK_SIZE;
#else
constexpr std::size_t kStackBudget = JS_DEFAULT_STACK_SIZE;
#endif
#else
constexpr std::size_t kStackBudget = JS_DEFAULT_STACK_SIZE;
#endif

}  // namespace

ContextGroupRef MakeContextGroup() {
  JSRuntime* runtime = JS_NewRuntime();
  JS_SetMaxStackSize(runtime, kStackBudget);
  // The runtime carries the registry as its opaque pointer, and SlotRegistry::Of dereferences that
  // unchecked, so it must be in place before the first handle is made. ReleaseContextGroup deletes
  // it.
  JS_SetRuntimeOpaque(runtime, new SlotRegistry(runtime));
  return runtime;
}

void ReleaseContextGroup(ContextGroupRef group) {
  // The registry is fetched before the pointer to it is cleared. It is deleted while the runtime
  // still exists, because its destructor frees values through the runtime, and JS_FreeRuntime
  // comes last because it expects no references to remain.
  SlotRegistry* registry = &SlotRegistry::Of(group);
  // Objects finalized from here on have no slots to find.
  JS_SetRuntimeOpaque(group, nullptr);
  delete registry;
  JS_FreeRuntime(group);
}

// Adds a reference to the same context; each one needs its own ReleaseGlobalContext.
GlobalContextRef RetainGlobalContext(GlobalContextRef ctx) { return JS_DupContext(ctx); }

void ReleaseGlobalContext(GlobalContextRef ctx) { JS_FreeContext(ctx); }

// A QuickJS context is its own global context. No reference is added, so the result must not be
// released on its own.
GlobalContextRef GlobalContextOf(ContextRef ctx) { return ctx; }

// JS_GetGlobalObject returns a new reference. If the global object already has an owning slot,
// Adopt drops the extra reference and returns that slot, so repeated handles compare equal.
ObjectRef GlobalObjectOf(ContextRef ctx) { return Adopt(ctx, JS_GetGlobalObject(ctx)); }

// Compiles without running, in a context of its own, so neither the code nor its declarations
// touch a page's global object. The compiled value and the exception are both disposed of before
// that context is freed.
bool CompilesAsScript(ContextGroupRef group, const CefString& code) {
  JSContext* scratch = JS_NewContext(group);
  std::string text = code.ToString();
  JSValue compiled = JS_Eval(scratch, text.c_str(), text.size(), "<syntax check>",
                             JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  bool compiles = !JS_IsException(compiled);
  if (!compiles) ClearException(scratch);
  JS_FreeValue(scratch, compiled);
  JS_FreeContext(scratch);
  return compiles;
}

}  // namespace script
