#pragma once

#include <memory>

#include "cindra_core/source/kcp/CindraKcpQueue.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/dispatch_queue.h"

// The socket queue over a platform dispatch queue (the main queue by default) and the clock its
// delayed blocks run on.
class CindraKcpMainQueue : public CindraKcpQueue {
 public:
  explicit CindraKcpMainQueue(std::shared_ptr<platform::dispatch::DispatchQueue> queue = nullptr);

  void async(std::function<void()> block) override;
  void after(int64_t delay_ms, std::function<void()> block) override;
  int64_t nowMs() override;

 private:
  std::shared_ptr<platform::dispatch::DispatchQueue> queue_;
  std::shared_ptr<platform::dispatch::Clock> clock_;
};
