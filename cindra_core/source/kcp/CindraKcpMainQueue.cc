#include "cindra_core/source/kcp/CindraKcpMainQueue.h"

#include <chrono>

CindraKcpMainQueue::CindraKcpMainQueue(std::shared_ptr<platform::dispatch::DispatchQueue> queue)
    : queue_(queue ? std::move(queue) : platform::dispatch::DispatchQueue::Main()),
      clock_(platform::dispatch::CurrentClock()) {}

void CindraKcpMainQueue::async(std::function<void()> block) { queue_->Async(std::move(block)); }

void CindraKcpMainQueue::after(int64_t delay_ms, std::function<void()> block) {
  queue_->AsyncAfter(std::chrono::milliseconds(delay_ms), std::move(block));
}

int64_t CindraKcpMainQueue::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now()).count();
}
