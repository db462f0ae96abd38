#include "platform/ui/display_link.h"

#include <vector>

namespace platform::ui {

DisplayLink& DisplayLink::shared() {
  static DisplayLink link;
  return link;
}

DisplayLink::Token DisplayLink::add(Callback callback) {
  Token token = next_++;
  callbacks_.emplace(token, std::move(callback));
  return token;
}

void DisplayLink::remove(Token token) { callbacks_.erase(token); }

void DisplayLink::fire() {
  std::vector<Token> tokens;
  for (auto& [token, cb] : callbacks_) tokens.push_back(token);
  for (Token token : tokens) {
    auto it = callbacks_.find(token);
    if (it == callbacks_.end()) continue;
    auto cb = it->second;  // the callback may remove itself
    cb();
  }
}

}  // namespace platform::ui
