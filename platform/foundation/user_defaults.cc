/*
 * Keeps settings in a JSON object in memory, loaded once from the file at construction and written
 * back whole on each change. The typed getters take a copy through objectForKey, which holds the
 * mutex only for the lookup, and convert that copy. Changes and synchronize hold the mutex through
 * WriteLocked as well, so writes from one store do not overlap.
 */
#include "platform/foundation/user_defaults.h"

#include <json/reader.h>
#include <json/writer.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "platform/foundation/directories.h"

namespace platform::foundation {

UserDefaults& UserDefaults::standardUserDefaults() {
  static UserDefaults* defaults =
      new UserDefaults(directoryPath(Directory::Config) + "/user_defaults.json");
  return *defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), values_(Json::objectValue) {
  std::ifstream in(path_);
  if (!in) return;
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  try {
    // The values are replaced only by a file that parses to an object; a missing or malformed
    // file, or one with another top-level type, leaves the store empty.
    if (Json::parseFromStream(builder, in, &root, &errors) && root.isObject()) values_ = root;
  } catch (const std::exception&) {  // nested too deep: start empty
  }
}

Json::Value UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.isMember(key) ? values_[key] : Json::Value();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  Json::Value v = objectForKey(key);
  if (v.isString()) return v.asString();
  // Numbers and booleans are given as text; null, arrays and objects count as no string.
  if (v.isNumeric() || v.isBool()) return v.asString();
  return std::nullopt;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  Json::Value v = objectForKey(key);
  if (v.isInt64()) return v.asInt64();
  // An unsigned value that gets here is above INT64_MAX. Limits just inside ±2^63 (about 9.22e18)
  // come before the cast, as casting a double out of range is undefined. So 1e19 gives INT64_MAX
  // and 2.9 gives 2.
  if (v.isUInt64() || (v.isDouble() && v.asDouble() >= 9.2e18)) return INT64_MAX;
  if (v.isDouble()) return v.asDouble() <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(v.asDouble());
  if (v.isBool()) return v.asBool() ? 1 : 0;
  // Reads leading digits only: "12abc" gives 12, "abc" gives 0.
  if (v.isString()) return std::atoll(v.asCString());
  return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  Json::Value v = objectForKey(key);
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0;
  if (v.isString()) {
    std::string s = v.asString();
    // The words are matched exactly, so "True" is false; "2" is true and "0" false through the
    // number.
    return s == "YES" || s == "yes" || s == "true" || std::atoll(s.c_str()) != 0;
  }
  return false;
}

void UserDefaults::setObject(const Json::Value& value, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (value.isNull()) {
    values_.removeMember(key);
  } else {
    values_[key] = value;
  }
  // The result is not passed on: the new value holds in memory whether or not the file was
  // written, and synchronize reports the outcome of another try.
  WriteLocked();
}

void UserDefaults::removeObjectForKey(const std::string& key) { setObject(Json::Value(), key); }

bool UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return WriteLocked();
}

// The caller holds mutex_, which is not recursive.
bool UserDefaults::WriteLocked() {
  auto slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) createDirectoryAtPath(path_.substr(0, slash));
  Json::StreamWriterBuilder builder;
  builder["indentation"] = " ";
  std::string text = Json::writeString(builder, values_) + "\n";
  // Lies in the same directory, so that the rename stays within one file system and readers see
  // the old file or the new one, not a part. The pid keeps processes apart.
  std::string temp = path_ + ".tmp." + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write; buffered data may fail to reach
  // the file only here.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path_.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform::foundation
