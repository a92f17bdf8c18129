// Process messages as a careless or hostile browser process might send them to a renderer: its
// three commands with fitting and unfitting arguments, answers to queries that exist and to
// queries that never did, near misses of the names, and names and values of every kind.
// Seeded, so that a failing run can be repeated.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/cef_values.h"

namespace stress {

struct BrowserMessage {
  CefString name;
  CefRefPtr<CefListValue> args;
};

class RandomMessages {
 public:
  // `pageFunctions`: global functions of the pages, for "CallJs" to hit now and then.
  RandomMessages(std::uint32_t seed, std::vector<std::string> pageFunctions);

  // `contextId` and `requestId`: the ids of a recent query, for answers that find it.
  BrowserMessage Next(int contextId, int requestId);

 private:
  BrowserMessage InitializeInfo();
  BrowserMessage CallJs();
  BrowserMessage WindowNotify();
  BrowserMessage Answer(int contextId, int requestId);
  BrowserMessage Garbage();

  bool Chance(int percent);
  int Between(int low, int high);
  template <class Item, std::size_t kCount>
  const Item& Pick(const Item (&items)[kCount]) {
    return items[Between(0, static_cast<int>(kCount) - 1)];
  }
  int AnyInt();
  CefString AnyString();
  CefString Name();
  // A value of any type; lists and dictionaries nest at most `depth` more levels.
  void SetAny(CefListValue& list, std::size_t index, int depth);
  CefRefPtr<CefListValue> AnyList(int depth);
  CefRefPtr<CefDictionaryValue> AnyDictionary(int depth);

  std::mt19937 random_;
  std::vector<std::string> pageFunctions_;
};

}  // namespace stress
