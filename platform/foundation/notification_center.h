#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::foundation {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity only
  Json::Value userInfo;
};

// Named notifications between parts of the process, after the platform's notification center.
// An observer with a queue runs there (asynchronously); without one it runs on the posting thread
// inside post. Once removeObserver has returned, the observer is never called again.
class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = uint64_t;

  static NotificationCenter& defaultCenter();
  NotificationCenter() = default;

  // An empty name observes every name; a null object every sender.
  Token addObserverForName(const std::string& name, const void* object,
                           std::shared_ptr<dispatch::DispatchQueue> queue, Observer block);
  void removeObserver(Token token);
  void postNotification(const Notification& notification);
  void postNotificationName(const std::string& name, const void* object = nullptr,
                            Json::Value userInfo = Json::Value());

 private:
  struct Entry {
    std::string name;
    const void* object;
    std::shared_ptr<dispatch::DispatchQueue> queue;
    Observer block;
    std::shared_ptr<std::atomic<bool>> removed;
  };

  std::mutex mutex_;
  Token next_ = 1;
  std::map<Token, Entry> observers_;
};

}  // namespace platform::foundation
