#pragma once

#include <mutex>
#include <utility>

namespace platform::dispatch {

// One-time initialisation: the block runs exactly once per token, other callers wait for it.
using OnceToken = std::once_flag;

template <class F>
void DispatchOnce(OnceToken& token, F&& block) {
  std::call_once(token, std::forward<F>(block));
}

}  // namespace platform::dispatch
