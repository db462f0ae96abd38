#include "platform/dispatch/timer_source.h"

namespace platform::dispatch {

std::shared_ptr<TimerSource> TimerSource::Create(std::shared_ptr<DispatchQueue> queue) {
  return std::shared_ptr<TimerSource>(new TimerSource(std::move(queue)));
}

TimerSource::TimerSource(std::shared_ptr<DispatchQueue> queue)
    : queue_(std::move(queue)), clock_(CurrentClock()) {}

TimerSource::~TimerSource() {
  // Pending clock callbacks hold only a weak handle; dropping them frees their closures early.
  if (pending_) clock_->Cancel(pending_);
}

void TimerSource::SetTimer(Duration start, Duration interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  start_ = start;
  interval_ = interval;
}

void TimerSource::SetEventHandler(Block handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void TimerSource::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (resumed_ || cancelled_) return;
  resumed_ = true;
  Arm(clock_->Now() + start_);
}

void TimerSource::Cancel() {
  Block dropped;
  Clock::TaskId pending = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    dropped = std::move(handler_);
    handler_ = nullptr;
    pending = pending_;
    pending_ = 0;
  }
  if (pending) clock_->Cancel(pending);
  // `dropped` is released here, outside the lock: its captures may own this source.
}

bool TimerSource::IsCancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

void TimerSource::Arm(Duration deadline) {
  std::weak_ptr<TimerSource> weak = weak_from_this();
  pending_ = clock_->CallAt(deadline, [weak, deadline] {
    if (auto self = weak.lock()) self->Fire(deadline);
  });
}

void TimerSource::Fire(Duration deadline) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return;
    pending_ = 0;
    // The next deadline follows from this one, not from when the handler gets to run.
    if (interval_ > Duration::zero()) Arm(deadline + interval_);
  }
  std::weak_ptr<TimerSource> weak = weak_from_this();
  queue_->Async([weak] {
    if (auto self = weak.lock()) self->Deliver();
  });
}

void TimerSource::Deliver() {
  Block handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return;
    handler = handler_;
    if (interval_ <= Duration::zero()) {
      cancelled_ = true;  // one-shot: done after this firing
      handler_ = nullptr;
    }
  }
  if (handler) handler();
}

}  // namespace platform::dispatch
