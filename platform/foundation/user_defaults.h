#pragma once

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform::foundation {

// Small persistent settings of the user, after the platform's user defaults: a JSON object in
// "user_defaults.json" under the Config directory (see directories.h), written through on every
// change (to a temporary file renamed into place). Thread-safe.
class UserDefaults {
 public:
  static UserDefaults& standardUserDefaults();
  // A store at an explicit file (tests).
  explicit UserDefaults(std::string path);

  // Null when absent.
  Json::Value objectForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;  // 0 when absent or not a number
  bool boolForKey(const std::string& key) const;

  // Setting null removes the key.
  void setObject(const Json::Value& value, const std::string& key);
  void removeObjectForKey(const std::string& key);
  // Writes the store now; false when the file could not be written.
  bool synchronize();

  const std::string& path() const { return path_; }

 private:
  bool WriteLocked();

  const std::string path_;
  mutable std::mutex mutex_;
  Json::Value values_;
};

}  // namespace platform::foundation
