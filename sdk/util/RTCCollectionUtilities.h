#pragma once

#include <json/value.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

// Nil-tolerant access to JSON-like collections. A null Json::Value stands for nil: reads answer
// null when the key or index is not there, writes ignore null objects and keys, and nothing here
// throws on a value of the wrong type.

// Arrays.
// The first element for which `predicate` holds; null for an empty array, a non-array or no match.
Json::Value findObjectWithPredicate(const Json::Value& array,
                                    const std::function<bool(const Json::Value&)>& predicate);
// The same over any container (vectors of records); nullopt when nothing matches.
template <class Container, class Predicate>
requires(!std::is_same_v<Container, Json::Value>) auto findObjectWithPredicate(
    const Container& items, Predicate predicate) -> std::optional<typename Container::value_type> {
  for (const auto& item : items) {
    if (predicate(item)) return item;
  }
  return std::nullopt;
}
// The element at `index` when it is below the count, else null.
Json::Value objectAtIndexSafely(const Json::Value& array, size_t index);
template <class Container>
requires(!std::is_same_v<Container, Json::Value>) auto objectAtIndexSafely(const Container& items,
                                                                           size_t index)
    -> std::optional<typename Container::value_type> {
  if (index >= items.size()) return std::nullopt;
  return items[index];
}
// Appends a non-null object to an array (or to null, which becomes an array).
void addObjectSafely(Json::Value& array, const Json::Value& object);

// Dictionaries.
// The value stored under a non-empty string key of an object; null in every other case
// (empty key, number or null key, not an object, key absent).
Json::Value objectForKeySafely(const Json::Value& dictionary, const std::string& key);
Json::Value objectForKeySafely(const Json::Value& dictionary, const char* key);
Json::Value objectForKeySafely(const Json::Value& dictionary, const Json::Value& key);
// Removes the entry of a non-empty string key.
void removeObjectForKeySafely(Json::Value& dictionary, const std::string& key);
// Stores the pair when the object is not null (and the dictionary is an object or null).
void setObjectSafely(Json::Value& dictionary, const Json::Value& object, const std::string& key);
// A new dictionary with the one pair, or null when the object is null.
Json::Value dictionaryWithObjectSafely(const Json::Value& object, const std::string& key);
