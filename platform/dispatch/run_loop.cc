#include "platform/dispatch/run_loop.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch/main_queue.h"

namespace platform::dispatch {
namespace {

const std::thread::id kMainThreadId = std::this_thread::get_id();
std::atomic<bool> stop_requested{false};
constexpr auto kPredicatePoll = std::chrono::milliseconds(5);

}  // namespace

void RunLoop::run() {
  auto main = MainQueue::Instance();
  while (!stop_requested.exchange(false)) {
    main->RunOne(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Duration timeout) {
  auto main = MainQueue::Instance();
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  for (;;) {
    if (predicate()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return predicate();
    main->RunOne(std::min(deadline, now + kPredicatePoll));
  }
}

size_t RunLoop::runPending() {
  auto main = MainQueue::Instance();
  size_t queued = main->QueuedCount();
  size_t ran = 0;
  while (ran < queued && main->RunOne(std::chrono::steady_clock::time_point::min())) ++ran;
  return ran;
}

void RunLoop::stop() {
  stop_requested = true;
  MainQueue::Instance()->Wake();
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == kMainThreadId; }

}  // namespace platform::dispatch
