/*
 * Checks the list, dictionary, binary and process message values by storing data through their
 * setters and reading it back. Two templates do the type checks for both containers: one stores an
 * entry of a given type, the other compares what the typed getters return for it. The values they
 * store and expect are the same constants, so the two must change together. The copy tests start
 * from a nested tree that is built anew on each call, so changes to one tree do not reach the
 * next.
 */
#include <gtest/gtest.h>

#include "engine/cef_process_message.h"
#include "engine/cef_values.h"
#include "value_equality.h"

namespace {

// Starts with a zero and ends with 255, so treating the bytes as a C string or as signed numbers
// would give wrong results in the range test.
const std::uint8_t kBytes[] = {0, 1, 2, 255};

// Stores one value of each type under a key (an index or a name), so that every getter can be
// tried on every type.
template <class Container, class Key>
void StoreOfType(Container& c, const Key& key, CefValueType type) {
  // Apart from the null and the new containers, the stored values differ from the empty value of
  // their type, so a getter that found nothing cannot pass by chance.
  switch (type) {
    case VTYPE_NULL: c.SetNull(key); break;
    case VTYPE_BOOL: c.SetBool(key, true); break;
    case VTYPE_INT: c.SetInt(key, 7); break;
    case VTYPE_DOUBLE: c.SetDouble(key, 2.5); break;
    case VTYPE_STRING: c.SetString(key, "text"); break;
    case VTYPE_BINARY: c.SetBinary(key, CefBinaryValue::Create(kBytes, sizeof kBytes)); break;
    case VTYPE_DICTIONARY: c.SetDictionary(key, CefDictionaryValue::Create()); break;
    case VTYPE_LIST: c.SetList(key, CefListValue::Create()); break;
    default: break;
  }
}

// Each getter gives the stored value for its own type and its type's empty value for every
// other type and for a missing key; GetDouble also reads an int.
template <class Container, class Key>
void ExpectGettersFollowType(Container& c, const Key& key, CefValueType stored) {
  // The same checks run for many types, so a failure message has to name the type it belongs to.
  SCOPED_TRACE(testing::Message() << "stored type " << stored);
  EXPECT_EQ(c.GetType(key), stored);
  EXPECT_EQ(c.GetBool(key), stored == VTYPE_BOOL);
  EXPECT_EQ(c.GetInt(key), stored == VTYPE_INT ? 7 : 0);
  // A stored int 7 reads as 7.0 and a stored double as 2.5, while a stored true gives 0.0. The
  // conversion goes one way: GetInt on the double 2.5 gives 0.
  EXPECT_EQ(c.GetDouble(key), stored == VTYPE_DOUBLE ? 2.5 : stored == VTYPE_INT ? 7.0 : 0.0);
  EXPECT_EQ(c.GetString(key).ToString(), stored == VTYPE_STRING ? "text" : "");
  EXPECT_EQ(bool(c.GetBinary(key)), stored == VTYPE_BINARY);
  EXPECT_EQ(bool(c.GetDictionary(key)), stored == VTYPE_DICTIONARY);
  EXPECT_EQ(bool(c.GetList(key)), stored == VTYPE_LIST);
}

// VTYPE_INVALID is not in the table because it is the type reported for a missing entry, which the
// tests check separately.
constexpr CefValueType kStoredTypes[] = {VTYPE_NULL,   VTYPE_BOOL,   VTYPE_INT,        VTYPE_DOUBLE,
                                         VTYPE_STRING, VTYPE_BINARY, VTYPE_DICTIONARY, VTYPE_LIST};

TEST(ValuesTest, ListGettersFollowTheEntryType) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (CefValueType type : kStoredTypes) {
    // Each pass writes index 0 again, so a setter has to replace the old entry's type as well as
    // its value. The key is spelled as std::size_t because the template would deduce int from a
    // plain 0.
    StoreOfType(*list, std::size_t{0}, type);
    ExpectGettersFollowType(*list, std::size_t{0}, type);
  }
  ExpectGettersFollowType(*list, std::size_t{5}, VTYPE_INVALID);
}

TEST(ValuesTest, DictionaryGettersFollowTheEntryType) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  for (CefValueType type : kStoredTypes) {
    StoreOfType(*dictionary, CefString("key"), type);
    ExpectGettersFollowType(*dictionary, CefString("key"), type);
  }
  ExpectGettersFollowType(*dictionary, CefString("missing"), VTYPE_INVALID);
  // Eight writes under one key leave a single entry, and asking for a missing key adds none.
  EXPECT_EQ(dictionary->GetSize(), 1u);
}

TEST(ValuesTest, ListSetterPastTheEndGrowsWithNulls) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Setting index 3 of an empty list gives null, null, null, 9.
  EXPECT_TRUE(list->SetInt(3, 9));
  ASSERT_EQ(list->GetSize(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list->GetType(i), VTYPE_NULL);
  EXPECT_EQ(list->GetInt(3), 9);

  EXPECT_TRUE(list->SetSize(6));
  EXPECT_EQ(list->GetType(5), VTYPE_NULL);
  EXPECT_TRUE(list->SetSize(2));
  // Shrinking to two entries drops the 9, so index 3 is now missing and no longer null.
  EXPECT_EQ(list->GetType(3), VTYPE_INVALID);
  EXPECT_TRUE(list->Remove(0));
  // The first removal left one entry, which moved index 1 past the end.
  EXPECT_FALSE(list->Remove(1));
  EXPECT_EQ(list->GetSize(), 1u);
}

TEST(ValuesTest, NestedValuesAreStoredByReference) {
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> outer = CefDictionaryValue::Create();
  outer->SetList("inner", inner);
  // The list is filled only after it was stored, so the text can be seen through the dictionary
  // only if both hold the same object.
  inner->SetString(0, "added later");
  EXPECT_EQ(outer->GetList("inner").get(), inner.get());
  EXPECT_EQ(outer->GetList("inner")->GetString(0).ToString(), "added later");
}

// Puts empty containers at several depths: directly under the root, inside a dictionary and inside
// a list. Copy(true) and Copy(false) have to treat them differently.
CefRefPtr<CefDictionaryValue> SampleTree() {
  CefRefPtr<CefDictionaryValue> root = CefDictionaryValue::Create();
  root->SetInt("number", 1);
  root->SetDictionary("emptyDictionary", CefDictionaryValue::Create());
  root->SetList("emptyList", CefListValue::Create());
  CefRefPtr<CefDictionaryValue> onlyEmpty = CefDictionaryValue::Create();
  // This dictionary becomes empty only once its own child is left out, so the copy must deal with
  // children before it judges the parent.
  onlyEmpty->SetList("nothing", CefListValue::Create());
  root->SetDictionary("onlyEmptyChildren", onlyEmpty);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, CefDictionaryValue::Create());
  CefRefPtr<CefDictionaryValue> inList = CefDictionaryValue::Create();
  inList->SetString("kept", "yes");
  inList->SetList("dropped", CefListValue::Create());
  list->SetDictionary(1, inList);
  list->SetBinary(2, CefBinaryValue::Create(kBytes, sizeof kBytes));
  root->SetList("list", list);
  return root;
}

TEST(ValuesTest, CopyIsDeep) {
  CefRefPtr<CefDictionaryValue> original = SampleTree();
  CefRefPtr<CefDictionaryValue> copy = original->Copy(false);
  ASSERT_TRUE(SameDictionary(*original, *copy));

  // Equal contents do not prove a deep copy, so the nested objects are compared by address too.
  EXPECT_NE(copy->GetList("list").get(), original->GetList("list").get());
  EXPECT_NE(copy->GetList("list")->GetBinary(2).get(),
            original->GetList("list")->GetBinary(2).get());
  // Changes the original two levels down. A copy that shared the inner dictionary would read
  // "changed" here.
  original->GetList("list")->GetDictionary(1)->SetString("kept", "changed");
  original->GetDictionary("emptyDictionary")->SetInt("x", 1);
  EXPECT_EQ(copy->GetList("list")->GetDictionary(1)->GetString("kept").ToString(), "yes");
  EXPECT_EQ(copy->GetDictionary("emptyDictionary")->GetSize(), 0u);

  CefRefPtr<CefListValue> listCopy = original->GetList("list")->Copy();
  EXPECT_TRUE(SameList(*listCopy, *original->GetList("list")));
  EXPECT_NE(listCopy->GetDictionary(1).get(), original->GetList("list")->GetDictionary(1).get());
}

TEST(ValuesTest, CopyCanLeaveOutEmptyChildren) {
  CefRefPtr<CefDictionaryValue> copy = SampleTree()->Copy(true);
  std::vector<CefString> keys;
  copy->GetKeys(keys);
  // Of the five root entries only two survive. The comparison also fixes the order: "list" comes
  // before "number" although "number" was stored first.
  EXPECT_EQ(keys, (std::vector<CefString>{"list", "number"}));
  // List elements keep their places; dictionaries inside them lose their empty children.
  CefRefPtr<CefListValue> list = copy->GetList("list");
  ASSERT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(list->GetDictionary(0)->GetSize(), 0u);
  EXPECT_FALSE(list->GetDictionary(1)->HasKey("dropped"));
  EXPECT_TRUE(list->GetDictionary(1)->HasKey("kept"));

  EXPECT_EQ(SampleTree()->Copy(false)->GetSize(), 5u);
}

TEST(ValuesTest, ValueCannotContainItself) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  EXPECT_FALSE(list->SetList(0, list));
  // A refused setter must not have grown the list on the way.
  EXPECT_EQ(list->GetSize(), 0u);

  CefRefPtr<CefListValue> child = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> grandchild = CefDictionaryValue::Create();
  ASSERT_TRUE(list->SetList(0, child));
  ASSERT_TRUE(child->SetDictionary(0, grandchild));
  // The list holds the child and the child holds the grandchild, so this would close a loop over
  // two steps. The check has to look below the direct children, because reference counts in a loop
  // never reach zero.
  EXPECT_FALSE(grandchild->SetList("loop", list));
  EXPECT_FALSE(child->SetList(1, list));

  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  EXPECT_FALSE(dictionary->SetDictionary("self", dictionary));
  // A null list is refused and leaves no entry behind, not even a null one.
  EXPECT_FALSE(dictionary->SetList("empty", nullptr));
  EXPECT_FALSE(dictionary->HasKey("empty"));

  // One value twice in a tree is no loop, and copies come out as two values.
  EXPECT_TRUE(list->SetList(1, child));
  CefRefPtr<CefListValue> copy = list->Copy();
  EXPECT_NE(copy->GetList(0).get(), copy->GetList(1).get());
}

TEST(ValuesTest, BinaryGivesItsBytesByRange) {
  CefRefPtr<CefBinaryValue> binary = CefBinaryValue::Create(kBytes, sizeof kBytes);
  std::uint8_t buffer[8] = {};
  // The last argument is the offset: four bytes read from offset 1 leave three, although the
  // buffer has room for eight.
  EXPECT_EQ(binary->GetData(buffer, sizeof buffer, 1), 3u);
  EXPECT_EQ(buffer[2], 255);
  EXPECT_EQ(binary->GetData(buffer, 2, 0), 2u);
  // An offset equal to the size is allowed and gives no bytes.
  EXPECT_EQ(binary->GetData(buffer, sizeof buffer, 4), 0u);
  EXPECT_EQ(CefBinaryValue::Create(nullptr, 0)->GetSize(), 0u);
}

TEST(ProcessMessageTest, CopyHasItsOwnArguments) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("cefQueryMsg");
  EXPECT_EQ(message->GetName().ToString(), "cefQueryMsg");
  EXPECT_EQ(message->GetArgumentList()->GetSize(), 0u);
  message->GetArgumentList()->SetInt(0, 5);
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  // Writes to the original after the copy was made, so the copy must still hold 5.
  message->GetArgumentList()->SetInt(0, 6);
  EXPECT_EQ(copy->GetName().ToString(), "cefQueryMsg");
  EXPECT_EQ(copy->GetArgumentList()->GetInt(0), 5);
}

}  // namespace
