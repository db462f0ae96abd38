/*
 * Runs a libevent loop on its own thread and offers it timers and posted tasks. The constructor
 * sets up locking, base, priorities and queue before it starts the thread, so the loop finds them
 * complete. The destructor stops the loop, joins the thread, and then frees the queue before the
 * base its event belongs to.
 */
#include "cindra_core/source/event/event_engine.h"

#include <event2/event.h>
#include <event2/thread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "cindra_core/source/log/cindra_log.h"

namespace {

std::atomic<bool> g_ignore_sighup{true};
// Priorities run from 0 to 3, and libevent serves lower numbers first.
constexpr int kPriorities = 4;
constexpr int kDefaultPriority = 2;

}  // namespace

void EventEngine::set_ignore_sighup(bool ignore) { g_ignore_sighup = ignore; }

void EventEngine::use_threads() {
  static std::once_flag once;
  std::call_once(once, [] { evthread_use_pthreads(); });
}

EventEngine::EventEngine() {
  if (g_ignore_sighup && std::signal(SIGHUP, SIG_IGN) == SIG_ERR) {
    cindra_log(CINDRA_LOG_ERROR, "ignore sighup failed.");
  }
  use_threads();
  base = event_base_new();
  if (!base) {
    // The host process is never ended from here: the engine stays without a loop.
    cindra_log(CINDRA_LOG_ERROR, "cannot initialize event engine, err=%d '%s'", errno, strerror(errno));
    return;
  }
  event_base_priority_init(base, kPriorities);
  queue_ = std::make_unique<mirel::rtc::async_queue>(base);
  // A queue that could not be set up reports closed; without it, post returns -1 and the
  // destructor breaks the loop itself.
  if (queue_->closed()) queue_.reset();
  if (queue_) queue_->set_priority(kDefaultPriority);
  thread_ = std::make_unique<std::thread>([this] {
    cindra_log(CINDRA_LOG_NOTICE, "event thread started: %p", static_cast<void*>(this));
    // The flag keeps the loop alive while no event is registered.
    event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY);
    cindra_log(CINDRA_LOG_NOTICE, "event thread stopped: %p", static_cast<void*>(this));
  });
}

EventEngine::~EventEngine() {
  if (queue_) {
    auto* queue = queue_.get();
    event_base* b = base;
    // Tasks posted earlier run first, because this one waits its turn. It then drops whatever was
    // queued behind it.
    if (queue->push([b, queue] {
          event_base_loopbreak(b);
          queue->close();
          queue->clear();
        }) != 0) {
      event_base_loopbreak(base);
    }
  } else if (base) {
    // Without a queue the loop is broken directly (safe with libevent's thread locking).
    event_base_loopbreak(base);
  }
  if (thread_ && thread_->joinable()) thread_->join();
  queue_.reset();
  if (base) event_base_free(base);
  cindra_log(CINDRA_LOG_NOTICE, "event engine released");
}

std::unique_ptr<TimerBase> EventEngine::create_timer(std::function<void()> callback, uint64_t ms, bool repeat) {
  if (!base) return nullptr;
  // Without repeat the timer comes back unarmed and ms is not used; the caller gives the delay to
  // start.
  return std::make_unique<event_timer>([cb = std::move(callback)](TimerBase*) { if (cb) cb(); }, base, ms,
                                       repeat);
}

int EventEngine::post(std::function<void()> task) { return queue_ ? queue_->push(std::move(task)) : -1; }
