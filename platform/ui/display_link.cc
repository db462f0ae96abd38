#include "platform/ui/display_link.h"

#include <vector>

namespace platform::ui {

DisplayLink& DisplayLink::shared() {
  // Never destroyed: views that outlive main() still leave the link in their destructors.
  static DisplayLink* link = new DisplayLink();
  return *link;
}

DisplayLink::Token DisplayLink::add(Callback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  Token token = next_++;
  callbacks_.emplace(token, std::move(callback));
  return token;
}

void DisplayLink::remove(Token token) {
  std::lock_guard<std::mutex> lock(mutex_);
  callbacks_.erase(token);
}

size_t DisplayLink::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return callbacks_.size();
}

void DisplayLink::fire() {
  std::vector<Token> tokens;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [token, cb] : callbacks_) tokens.push_back(token);
  }
  for (Token token : tokens) {
    Callback cb;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = callbacks_.find(token);
      if (it == callbacks_.end()) continue;
      cb = it->second;  // a copy: the callback may remove itself
    }
    cb();
  }
}

}  // namespace platform::ui
