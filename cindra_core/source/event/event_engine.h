#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "cindra_core/source/event/async_queue.h"
#include "cindra_core/source/event/timer_base.h"

struct event_base;

// One libevent loop on a thread of its own. Users create their events on `base` from any thread and
// their callbacks run on the loop thread. Held by shared ownership; the last release, which must not
// happen on the loop thread and must come after the users freed their events, stops and joins the loop.
class EventEngine {
 public:
  EventEngine();
  ~EventEngine();
  EventEngine(const EventEngine&) = delete;
  EventEngine& operator=(const EventEngine&) = delete;

  // A new timer on the loop, owned by the caller; null when the engine has no base.
  std::unique_ptr<TimerBase> create_timer(std::function<void()> callback, uint64_t ms, bool repeat);
  // Runs `task` on the loop thread; the queue's result (0 queued, -1 closed or no queue, ...).
  int post(std::function<void()> task);
  bool ok() const { return base != nullptr; }

  // Whether engines ignore SIGHUP for the process (on by default: a hang-up of the controlling
  // terminal should not end the host). An application with its own SIGHUP handling turns it off
  // before the first engine is made.
  static void set_ignore_sighup(bool ignore);

  // Libevent's pthread locking, switched on once per process before the first base exists.
  static void use_threads();

  event_base* base = nullptr;

 private:
  std::unique_ptr<std::thread> thread_;
  std::unique_ptr<mirel::rtc::async_queue> queue_;
};
