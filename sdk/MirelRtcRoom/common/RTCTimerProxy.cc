#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"

#include <chrono>

#include "platform/dispatch/dispatch_queue.h"

using platform::dispatch::DispatchQueue;
using platform::dispatch::Duration;
using platform::dispatch::TimerSource;

std::shared_ptr<RTCTimerProxy> RTCTimerProxy::initWithInterval(double interval, bool repeats,
                                                               Handler timerHandler) {
  std::shared_ptr<RTCTimerProxy> proxy(new RTCTimerProxy(repeats, std::move(timerHandler)));
  auto period = std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(interval > 0 ? interval : 0));
  // Like a platform timer, a non-positive interval means the shortest one.
  if (period <= Duration::zero()) period = std::chrono::microseconds(100);
  auto timer = TimerSource::Create(DispatchQueue::Main());
  timer->SetTimer(period, repeats ? period : Duration::zero());
  // The run loop's hold on the proxy: released by invalidate (the source drops its handler).
  timer->SetEventHandler([proxy] { proxy->timerDidFire(); });
  proxy->timer_ = timer;
  timer->Resume();
  return proxy;
}

RTCTimerProxy::RTCTimerProxy(bool repeats, Handler timerHandler)
    : repeats_(repeats), timerHandler_(std::move(timerHandler)) {}

RTCTimerProxy::~RTCTimerProxy() { invalidate(); }

void RTCTimerProxy::timerDidFire() {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = timerHandler_;
  }
  if (handler) handler();
  if (!repeats_) invalidate();
}

void RTCTimerProxy::invalidate() {
  std::shared_ptr<TimerSource> timer;
  Handler dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timer = std::move(timer_);
    timer_ = nullptr;
    dropped = std::move(timerHandler_);
    timerHandler_ = nullptr;
  }
  // Cancelling releases the source's hold on this proxy, possibly the last one; the locals keep
  // everything alive until the lock is no longer needed.
  if (timer) timer->Cancel();
}

bool RTCTimerProxy::isValid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timer_ != nullptr;
}
