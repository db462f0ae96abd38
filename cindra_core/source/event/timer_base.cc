/*
 * Wraps one libevent timeout event and forwards each firing to the stored callback. Without a base
 * or event, start and stop return -1.
 */
#include "cindra_core/source/event/timer_base.h"

#include <event2/event.h>

event_timer::event_timer(Callback callback, event_base* base, uint64_t ms, bool repeat)
    : callback_(std::move(callback)) {
  if (!base) return;
  // Descriptor -1 makes it a pure timeout.
  event_ = event_new(base, -1, repeat ? EV_PERSIST : 0, &event_timer::on_event, this);
  if (event_ && repeat) start(ms);
}

event_timer::~event_timer() {
  if (event_) {
    event_del(event_);
    event_free(event_);
  }
}

int event_timer::start(uint64_t ms) {
  if (!event_) return -1;
  timeval tv;
  // 1500 ms becomes 1 s and 500000 us.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return event_add(event_, &tv);
}

int event_timer::stop() { return event_ ? event_del(event_) : -1; }

void event_timer::on_event(int, short, void* arg) {
  // Valid because the destructor removes the event before the object goes.
  auto* self = static_cast<event_timer*>(arg);
  // Nothing of the timer is touched after the callback: it may destroy the timer.
  if (self->callback_) self->callback_(self);
}
