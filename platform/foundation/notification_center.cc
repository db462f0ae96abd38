/*
 * Delivers a posted notification to the observers whose name and sender filters match it. Posting
 * copies the matching entries while holding the mutex and calls or queues them after releasing it,
 * so a block may add or remove observers or post again without deadlock. Each copy shares its
 * removed flag with the map entry, so a removal also reaches deliveries collected or queued before
 * it.
 */
#include "platform/foundation/notification_center.h"

#include <atomic>
#include <vector>

namespace platform::foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserverForName(
    const std::string& name, const void* object, std::shared_ptr<dispatch::DispatchQueue> queue,
    Observer block) {
  std::lock_guard<std::mutex> lock(mutex_);
  Token token = next_++;
  observers_[token] = Entry{name, object, std::move(queue), std::move(block),
                            std::make_shared<std::atomic<bool>>(false)};
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = observers_.find(token);
  if (it == observers_.end()) return;
  *it->second.removed = true;
  observers_.erase(it);
}

void NotificationCenter::postNotification(const Notification& notification) {
  std::vector<Entry> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [token, entry] : observers_) {
      if (!entry.name.empty() && entry.name != notification.name) continue;
      if (entry.object && entry.object != notification.object) continue;
      targets.push_back(entry);
    }
  }
  for (auto& entry : targets) {
    if (!entry.block) continue;
    if (entry.queue) {
      // The closure owns its copies, because the poster's notification may be gone when the queue
      // runs it; the flag is read at that moment.
      entry.queue->Async([entry, notification] {
        if (!*entry.removed) entry.block(notification);
      });
    } else if (!*entry.removed) {
      entry.block(notification);
    }
  }
}

void NotificationCenter::postNotificationName(const std::string& name, const void* object,
                                              Json::Value userInfo) {
  postNotification(Notification{name, object, std::move(userInfo)});
}

}  // namespace platform::foundation
