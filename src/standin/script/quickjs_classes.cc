// Classes of native objects on QuickJS. QuickJS's callbacks carry no pointer of their own, only a
// number, so each member row of every class is kept in one table of the process and a callback
// finds its row by that number; a class is registered with a runtime, and given its prototype in
// a context, when the first object of it is made there.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin/script/quickjs_slots.h"
#include "standin/script/script_operations.h"

namespace script {

struct ClassRecord {
  JSClassID id = 0;
  std::string name;
  bool callable = false;
  bool hooked = false;
  std::vector<int> functionRows;
  std::vector<int> propertyRows;
};

namespace {

struct MemberRow {
  std::string name;
  PropertyAttributes attributes;
  FunctionCallback function;
  GetterCallback getter;
  SetterCallback setter;
};

// Rows and hooks outlive their class: objects made of it may still be alive.
struct ClassTables {
  std::mutex lock;
  std::vector<MemberRow> rows;
  std::unordered_map<JSClassID, ClassHooks> hooks;
};

ClassTables& Tables() {
  static ClassTables* tables = new ClassTables;
  return *tables;
}

MemberRow Row(int magic) {
  ClassTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  return tables.rows[magic];
}

// The value a callback returns to script: its exception thrown, else its result.
JSValue Returned(JSContext* ctx, ValueRef result, ValueRef exception) {
  if (exception) return JS_Throw(ctx, JS_DupValue(ctx, exception->value));
  return JS_DupValue(ctx, Peek(result));
}

// Native members see an object as `this`, as they do on the other engine: the global object
// where script called them with none.
ObjectRef ThisObject(JSContext* ctx, JSValueConst thisValue) {
  if (JS_IsObject(thisValue)) return Adopt(ctx, JS_DupValue(ctx, thisValue));
  return Adopt(ctx, JS_GetGlobalObject(ctx));
}

JSValue CallMember(JSContext* ctx, JSValueConst thisValue, int argc, JSValueConst* argv,
                   int magic) {
  CallScope scope(ctx);
  MemberRow row = Row(magic);
  if (!row.function) return JS_UNDEFINED;
  std::vector<ValueRef> arguments;
  arguments.reserve(argc);
  for (int i = 0; i < argc; ++i) arguments.push_back(Adopt(ctx, JS_DupValue(ctx, argv[i])));
  ValueRef exception = nullptr;
  // QuickJS does not tell a native function which function object script called.
  ValueRef result = row.function(ctx, nullptr, ThisObject(ctx, thisValue), arguments.size(),
                                 arguments.data(), &exception);
  return Returned(ctx, result, exception);
}

JSValue GetMember(JSContext* ctx, JSValueConst thisValue, int magic) {
  CallScope scope(ctx);
  MemberRow row = Row(magic);
  ValueRef exception = nullptr;
  ValueRef result = row.getter(ctx, ThisObject(ctx, thisValue), row.name.c_str(), &exception);
  return Returned(ctx, result, exception);
}

JSValue SetMember(JSContext* ctx, JSValueConst thisValue, JSValueConst value, int magic) {
  CallScope scope(ctx);
  MemberRow row = Row(magic);
  ValueRef exception = nullptr;
  row.setter(ctx, ThisObject(ctx, thisValue), row.name.c_str(), Adopt(ctx, JS_DupValue(ctx, value)),
             &exception);
  return Returned(ctx, nullptr, exception);
}

bool IsClassOfOurs(JSClassID id) {
  ClassTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  return tables.hooks.count(id) > 0;
}

ClassHooks HooksOf(JSValueConst object) {
  ClassTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  auto found = tables.hooks.find(JS_GetClassID(object));
  return found == tables.hooks.end() ? ClassHooks{} : found->second;
}

void Finalize(JSRuntime* runtime, JSValue object) {
  FinalizeCallback finalize = HooksOf(object).finalize;
  SlotRegistry* registry = SlotRegistry::Find(runtime);
  ValueSlot* own = registry ? registry->SlotOf(object) : nullptr;
  // An object without a slot (or one finalized as its runtime goes) gets one of its own that no
  // one else can find or free.
  ValueSlot dying{object};
  if (finalize) finalize(own ? own : &dying);
  if (own) registry->Finalized(own);
}

JSValue CallHooked(JSContext* ctx, JSValueConst function, JSValueConst thisValue, int argc,
                   JSValueConst* argv, int flags) {
  CallScope scope(ctx);
  FunctionCallback call = HooksOf(function).callAsFunction;
  if (!call) return JS_UNDEFINED;
  std::vector<ValueRef> arguments;
  arguments.reserve(argc);
  for (int i = 0; i < argc; ++i) arguments.push_back(Adopt(ctx, JS_DupValue(ctx, argv[i])));
  ValueRef exception = nullptr;
  ValueRef result = call(ctx, Adopt(ctx, JS_DupValue(ctx, function)), ThisObject(ctx, thisValue),
                         arguments.size(), arguments.data(), &exception);
  return Returned(ctx, result, exception);
}

// A hook's name of a property: UTF-8 text, or empty for a symbol, which hooks are not asked of.
std::string HookName(JSContext* ctx, JSAtom property) {
  JSValue key = JS_AtomToValue(ctx, property);
  std::string name;
  if (JS_IsString(key)) {
    const char* text = JS_ToCString(ctx, key);
    if (text) name = text;
    JS_FreeCString(ctx, text);
  }
  JS_FreeValue(ctx, key);
  return name;
}

int GetHooked(JSContext* ctx, JSPropertyDescriptor* descriptor, JSValueConst object,
              JSAtom property) {
  GetterCallback get = HooksOf(object).getProperty;
  std::string name = HookName(ctx, property);
  if (!get || name.empty()) return 0;
  CallScope scope(ctx);
  ValueRef exception = nullptr;
  ValueRef result = get(ctx, Adopt(ctx, JS_DupValue(ctx, object)), name.c_str(), &exception);
  if (exception) {
    JS_Throw(ctx, JS_DupValue(ctx, exception->value));
    return -1;
  }
  if (!result) return 0;
  if (descriptor) {
    descriptor->flags = JS_PROP_ENUMERABLE | JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE;
    descriptor->value = JS_DupValue(ctx, result->value);
    descriptor->getter = JS_UNDEFINED;
    descriptor->setter = JS_UNDEFINED;
  }
  return 1;
}

int SetHooked(JSContext* ctx, JSValueConst object, JSAtom property, JSValueConst value,
              JSValueConst receiver, int flags) {
  SetterCallback set = HooksOf(object).setProperty;
  std::string name = HookName(ctx, property);
  if (set && !name.empty()) {
    CallScope scope(ctx);
    ValueRef exception = nullptr;
    bool handled = set(ctx, Adopt(ctx, JS_DupValue(ctx, object)), name.c_str(),
                       Adopt(ctx, JS_DupValue(ctx, value)), &exception);
    if (exception) {
      JS_Throw(ctx, JS_DupValue(ctx, exception->value));
      return -1;
    }
    if (handled) return 1;
  }
  // Not the hook's: the receiver holds the value itself, as an ordinary assignment leaves it.
  return JS_DefinePropertyValue(ctx, receiver, property, JS_DupValue(ctx, value), JS_PROP_C_W_E);
}

JSClassExoticMethods* HookedMethods() {
  static JSClassExoticMethods methods = [] {
    JSClassExoticMethods made{};
    made.get_own_property = GetHooked;
    made.set_property = SetHooked;
    return made;
  }();
  return &methods;
}

int Flags(PropertyAttributes attributes) {
  int flags = JS_PROP_CONFIGURABLE;
  if (!(attributes & kAttributeReadOnly)) flags |= JS_PROP_WRITABLE;
  if (!(attributes & kAttributeDontEnum)) flags |= JS_PROP_ENUMERABLE;
  if (attributes & kAttributeDontDelete) flags &= ~JS_PROP_CONFIGURABLE;
  return flags;
}

// Names the object as the other engine names such objects ("[object Thing]"), unless the page
// has already taken Symbol away.
void NameForString(JSContext* ctx, JSValueConst object, const std::string& name) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue symbolConstructor = JS_GetPropertyStr(ctx, global, "Symbol");
  JSValue toStringTag = JS_IsException(symbolConstructor)
                            ? JS_EXCEPTION
                            : JS_GetPropertyStr(ctx, symbolConstructor, "toStringTag");
  if (JS_IsException(toStringTag)) ClearException(ctx);
  if (JS_IsSymbol(toStringTag)) {
    JSAtom key = JS_ValueToAtom(ctx, toStringTag);
    JS_DefinePropertyValue(ctx, object, key, JS_NewString(ctx, name.c_str()), JS_PROP_CONFIGURABLE);
    JS_FreeAtom(ctx, key);
  }
  JS_FreeValue(ctx, toStringTag);
  JS_FreeValue(ctx, symbolConstructor);
  JS_FreeValue(ctx, global);
}

JSValue MakePrototype(JSContext* ctx, const ClassRecord& record) {
  JSValue prototype = JS_NewObject(ctx);
  for (int magic : record.functionRows) {
    MemberRow row = Row(magic);
    JSValue function =
        JS_NewCFunctionMagic(ctx, CallMember, row.name.c_str(), 0, JS_CFUNC_generic_magic, magic);
    JS_DefinePropertyValueStr(ctx, prototype, row.name.c_str(), function, Flags(row.attributes));
  }
  for (int magic : record.propertyRows) {
    MemberRow row = Row(magic);
    JSCFunctionType get{}, set{};
    get.getter_magic = GetMember;
    set.setter_magic = SetMember;
    JSValue getter = row.getter ? JS_NewCFunction2(ctx, get.generic, row.name.c_str(), 0,
                                                   JS_CFUNC_getter_magic, magic)
                                : JS_UNDEFINED;
    JSValue setter = row.setter ? JS_NewCFunction2(ctx, set.generic, row.name.c_str(), 1,
                                                   JS_CFUNC_setter_magic, magic)
                                : JS_UNDEFINED;
    JSAtom key = JS_NewAtom(ctx, row.name.c_str());
    JS_DefinePropertyGetSet(ctx, prototype, key, getter, setter,
                            Flags(row.attributes) & ~JS_PROP_WRITABLE);
    JS_FreeAtom(ctx, key);
  }
  NameForString(ctx, prototype, record.name);
  return prototype;
}

}  // namespace

bool IsFinalizedObject(JSValueConst object) { return IsClassOfOurs(JS_GetClassID(object)); }

ClassRef MakeClass(const char* className, const ClassFunction* functions,
                   const ClassProperty* values, FinalizeCallback finalize) {
  auto* record = new ClassRecord;
  record->name = className;
  ClassTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  // A number of a callback is an int16_t; past that many rows a class would call the wrong one.
  auto add = [&](MemberRow row, std::vector<int>& into) {
    if (tables.rows.size() > INT16_MAX) return false;
    into.push_back(static_cast<int>(tables.rows.size()));
    tables.rows.push_back(std::move(row));
    return true;
  };
  for (const ClassFunction* f = functions; f && f->name; ++f) {
    if (!add({f->name, f->attributes, f->callAsFunction, nullptr, nullptr}, record->functionRows)) {
      delete record;
      return nullptr;
    }
  }
  for (const ClassProperty* v = values; v && v->name; ++v) {
    if (!add({v->name, v->attributes, nullptr, v->getProperty, v->setProperty},
             record->propertyRows)) {
      delete record;
      return nullptr;
    }
  }
  JS_NewClassID(&record->id);
  ClassHooks hooks;
  hooks.finalize = finalize;
  tables.hooks.emplace(record->id, hooks);
  return record;
}

ClassRef MakeHookedClass(const char* className, const ClassHooks& hooks) {
  auto* record = new ClassRecord;
  record->name = className;
  record->hooked = hooks.getProperty || hooks.setProperty;
  record->callable = hooks.callAsFunction != nullptr;
  ClassTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  JS_NewClassID(&record->id);
  tables.hooks.emplace(record->id, hooks);
  return record;
}

void ReleaseClass(ClassRef objectClass) { delete objectClass; }

namespace {

// The class's prototype in `ctx`, the class registered with its runtime first if it is not yet.
JSValue ClassPrototype(JSContext* ctx, const ClassRecord& objectClass) {
  JSRuntime* runtime = JS_GetRuntime(ctx);
  if (!JS_IsRegisteredClass(runtime, objectClass.id)) {
    JSClassDef definition{};
    definition.class_name = objectClass.name.c_str();
    definition.finalizer = Finalize;
    if (objectClass.callable) definition.call = CallHooked;
    if (objectClass.hooked) definition.exotic = HookedMethods();
    JS_NewClass(runtime, objectClass.id, &definition);
  }
  JSValue prototype = JS_GetClassProto(ctx, objectClass.id);
  if (JS_IsNull(prototype)) {
    prototype = MakePrototype(ctx, objectClass);
    JS_SetClassProto(ctx, objectClass.id, JS_DupValue(ctx, prototype));
  }
  return prototype;
}

}  // namespace

// The global object of QuickJS's contexts is its own: it takes the class's members through its
// prototype, put between it and Object.prototype, and the class's name over its own.
GlobalContextRef MakeGlobalContext(ContextGroupRef group, ClassRef globalClass) {
  JSContext* ctx = JS_NewContext(group);
  if (!ctx || !globalClass) return ctx;
  JSValue prototype = ClassPrototype(ctx, *globalClass);
  JSValue global = JS_GetGlobalObject(ctx);
  if (JS_SetPrototype(ctx, global, prototype) < 0) ClearException(ctx);
  NameForString(ctx, global, globalClass->name);
  JS_FreeValue(ctx, global);
  JS_FreeValue(ctx, prototype);
  return ctx;
}

ObjectRef MakeObject(ContextRef ctx, ClassRef objectClass, void* data) {
  if (!objectClass) return Adopt(ctx, JS_NewObject(ctx));
  JS_FreeValue(ctx, ClassPrototype(ctx, *objectClass));
  JSValue object = JS_NewObjectClass(ctx, static_cast<int>(objectClass->id));
  JS_SetOpaque(object, data);
  return Adopt(ctx, object);
}

bool IsObjectOfClass(ContextRef ctx, ValueRef value, ClassRef objectClass) {
  return IsObject(ctx, value) && objectClass && JS_GetClassID(value->value) == objectClass->id;
}

// Other objects have no data: QuickJS's own classes keep other things where ours keep it.
void* DataOf(ObjectRef object) {
  if (!object) return nullptr;
  JSClassID id = JS_GetClassID(object->value);
  return IsClassOfOurs(id) ? JS_GetOpaque(object->value, id) : nullptr;
}

void SetData(ObjectRef object, void* data) {
  if (object && IsClassOfOurs(JS_GetClassID(object->value))) JS_SetOpaque(object->value, data);
}

}  // namespace script
