#pragma once

#include <cstdint>
#include <functional>

struct event;
struct event_base;

// A libevent timer whose callback runs on the loop thread of its event base. The owner may start,
// stop and destroy it from any thread; destroying it from another thread waits for a running
// callback. The callback may destroy its own timer.
class TimerBase {
 public:
  virtual ~TimerBase() = default;
  // 0 or -1, libevent's result of adding the event. Restarts an armed timer.
  virtual int start(uint64_t ms) = 0;
  virtual int stop() = 0;
};

class event_timer : public TimerBase {
 public:
  using Callback = std::function<void(TimerBase*)>;

  // With repeat the timer is persistent and armed at once; without it each start gives one firing.
  event_timer(Callback callback, event_base* base, uint64_t ms, bool repeat);
  ~event_timer() override;

  int start(uint64_t ms) override;
  int stop() override;

 private:
  static void on_event(int fd, short what, void* arg);

  event* event_ = nullptr;
  Callback callback_;
};
