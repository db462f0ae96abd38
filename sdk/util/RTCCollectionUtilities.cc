/*
 * Checks type, key and index before touching a Json::Value, because jsoncpp fails on access to the
 * wrong type. Reads return copies, so changing a result leaves the collection as it was, and the
 * three objectForKeySafely overloads end in the std::string one.
 */
#include "sdk/util/RTCCollectionUtilities.h"

Json::Value findObjectWithPredicate(const Json::Value& array,
                                    const std::function<bool(const Json::Value&)>& predicate) {
  // Calling an empty std::function would throw, so it counts as no match.
  if (!array.isArray() || array.empty() || !predicate) return Json::Value();
  for (const auto& item : array) {
    if (predicate(item)) return item;
  }
  return Json::Value();
}

Json::Value objectAtIndexSafely(const Json::Value& array, size_t index) {
  // The range test comes before the cast: an index of 4294967296 would otherwise wrap to 0 in the
  // 32-bit ArrayIndex.
  if (!array.isArray() || index >= array.size()) return Json::Value();
  return array[static_cast<Json::ArrayIndex>(index)];
}

void addObjectSafely(Json::Value& array, const Json::Value& object) {
  if (object.isNull() || !(array.isArray() || array.isNull())) return;
  array.append(object);
}

Json::Value objectForKeySafely(const Json::Value& dictionary, const std::string& key) {
  // isMember needs an object, so isObject must come first.
  if (key.empty() || !dictionary.isObject() || !dictionary.isMember(key)) return Json::Value();
  return dictionary[key];
}

Json::Value objectForKeySafely(const Json::Value& dictionary, const char* key) {
  // A std::string cannot be built from a null pointer.
  if (key == nullptr) return Json::Value();
  return objectForKeySafely(dictionary, std::string(key));
}

Json::Value objectForKeySafely(const Json::Value& dictionary, const Json::Value& key) {
  if (!key.isString()) return Json::Value();
  return objectForKeySafely(dictionary, key.asString());
}

void removeObjectForKeySafely(Json::Value& dictionary, const std::string& key) {
  if (key.empty() || !dictionary.isObject()) return;
  dictionary.removeMember(key);
}

void setObjectSafely(Json::Value& dictionary, const Json::Value& object, const std::string& key) {
  if (object.isNull() || !(dictionary.isObject() || dictionary.isNull())) return;
  dictionary[key] = object;
}

Json::Value dictionaryWithObjectSafely(const Json::Value& object, const std::string& key) {
  if (object.isNull()) return Json::Value();
  Json::Value dictionary(Json::objectValue);
  dictionary[key] = object;
  return dictionary;
}
