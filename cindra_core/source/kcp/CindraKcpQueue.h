#pragma once

#include <cstdint>
#include <functional>

#include "cindra_core/source/mg/mg_mgr.h"

// The serial queue a KCP socket runs on: the application's main queue. Blocks run one at a time,
// in order; async never runs the block inline.
class CindraKcpQueue {
 public:
  virtual ~CindraKcpQueue() = default;
  virtual void async(std::function<void()> block) = 0;
  virtual void after(int64_t delay_ms, std::function<void()> block) = 0;
  // The clock of the queue's timers, in milliseconds.
  virtual int64_t nowMs() { return mg_millis(); }
};
