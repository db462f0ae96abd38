#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform::ui {

// Callbacks run once per drawn frame on the main thread, before layout and drawing (the
// platform's display link). A callback may add or remove callbacks. add and remove are safe from
// any thread (a renderer may go away on an engine thread); fire runs on the main thread.
class DisplayLink {
 public:
  using Callback = std::function<void()>;
  using Token = uint64_t;

  static DisplayLink& shared();

  Token add(Callback callback);
  void remove(Token token);
  void fire();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<Token, Callback> callbacks_;
  Token next_ = 1;
};

}  // namespace platform::ui
