#pragma once

#include <memory>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::dispatch {

// A timer that runs its handler on a queue, after the platform's dispatch timer sources.
// Deadlines follow the clock that was current at Create(): the first firing comes `start` after
// Resume(), then every `interval` (a zero interval fires once). Every deadline is one firing; none
// is merged or skipped. Once Cancel() has returned, a firing that has not started yet never runs
// the handler; on the handler's own queue this means no firing at all after Cancel().
class TimerSource : public std::enable_shared_from_this<TimerSource> {
 public:
  static std::shared_ptr<TimerSource> Create(std::shared_ptr<DispatchQueue> queue);
  ~TimerSource();

  // Set before Resume().
  void SetTimer(Duration start, Duration interval);
  void SetEventHandler(Block handler);

  void Resume();
  void Cancel();
  bool IsCancelled() const;

 private:
  explicit TimerSource(std::shared_ptr<DispatchQueue> queue);
  void Arm(Duration deadline);  // with mutex_ held
  void Fire(Duration deadline);
  void Deliver();

  const std::shared_ptr<DispatchQueue> queue_;
  const std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  Block handler_;
  Duration start_{0};
  Duration interval_{0};
  bool resumed_ = false;
  bool cancelled_ = false;
  Clock::TaskId pending_ = 0;
};

}  // namespace platform::dispatch
