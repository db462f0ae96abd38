#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/timer_source.h"

// A repeating or one-shot timer on the main run loop that calls a closure on the main thread.
// Created from any thread; the first firing comes one interval after creation. A scheduled proxy
// keeps itself alive until invalidate() (a one-shot one until its firing), whoever else holds it;
// it holds no reference to its owner, whose closure should capture the owner weakly.
class RTCTimerProxy : public std::enable_shared_from_this<RTCTimerProxy> {
 public:
  using Handler = std::function<void()>;

  // `interval` in seconds.
  static std::shared_ptr<RTCTimerProxy> initWithInterval(double interval, bool repeats,
                                                         Handler timerHandler);
  ~RTCTimerProxy();
  RTCTimerProxy(const RTCTimerProxy&) = delete;
  RTCTimerProxy& operator=(const RTCTimerProxy&) = delete;

  // Stops the timer and drops the handler. Once it returns on the main thread, the handler is
  // never called again. Harmless when repeated.
  void invalidate();
  bool isValid() const;

  // Called by the timer on the main thread: runs the handler if one is set.
  void timerDidFire();

 private:
  RTCTimerProxy(bool repeats, Handler timerHandler);

  const bool repeats_;
  mutable std::mutex mutex_;
  Handler timerHandler_;
  std::shared_ptr<platform::dispatch::TimerSource> timer_;
};
