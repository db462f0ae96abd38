#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace platform::ui {

// Callbacks run once per drawn frame on the main thread, before layout and drawing (the
// platform's display link). A callback may add or remove callbacks.
class DisplayLink {
 public:
  using Callback = std::function<void()>;
  using Token = uint64_t;

  static DisplayLink& shared();

  Token add(Callback callback);
  void remove(Token token);
  void fire();
  size_t size() const { return callbacks_.size(); }

 private:
  std::map<Token, Callback> callbacks_;
  Token next_ = 1;
};

}  // namespace platform::ui
