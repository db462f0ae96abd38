#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "cindra_core/source/kcp/CindraKcpQueue.h"

// A serial queue for socket tests, pumped by the test thread. Simulated: the clock jumps to the next
// block, so an 8 s time-out costs nothing; real: blocks run when their time comes.
class KcpTestQueue : public CindraKcpQueue {
 public:
  explicit KcpTestQueue(bool simulated) : simulated_(simulated), sim_(1000000) {}

  void async(std::function<void()> block) override { after(0, std::move(block)); }
  void after(int64_t delay_ms, std::function<void()> block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.emplace(std::make_pair(nowLocked() + delay_ms, seq_++), std::move(block));
  }
  int64_t nowMs() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return nowLocked();
  }

  // Runs blocks until pred() holds or limit_ms of queue time have passed; each() runs after every
  // block (to pump a fake peer on the same thread).
  bool runUntil(const std::function<bool()>& pred, int64_t limit_ms, const std::function<void()>& each = {}) {
    int64_t end = nowMs() + limit_ms;
    while (!pred()) {
      if (nowMs() > end) return false;
      std::function<void()> block;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) {
          if (simulated_) return false;
        } else {
          auto it = tasks_.begin();
          if (it->first.first > nowLocked()) {
            if (simulated_) sim_ = it->first.first;
          }
          if (it->first.first <= nowLocked()) {
            block = std::move(it->second);
            tasks_.erase(it);
          }
        }
      }
      if (block) {
        block();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (each) each();
    }
    return true;
  }
  // Drops every block unrun, as a queue that is destroyed does.
  void discard() {
    std::multimap<std::pair<int64_t, uint64_t>, std::function<void()>> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dropped.swap(tasks_);
    }
  }
  size_t pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

 private:
  int64_t nowLocked() const { return simulated_ ? sim_ : mg_millis(); }

  std::mutex mutex_;
  bool simulated_;
  int64_t sim_;
  uint64_t seq_ = 0;
  std::multimap<std::pair<int64_t, uint64_t>, std::function<void()>> tasks_;
};
