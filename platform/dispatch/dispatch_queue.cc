/*
 * Holds what all queues share: creation, key-value data, delayed blocks and blocking submission.
 * Invoke marks a queue as current on the running thread for the length of a block, and Current,
 * GetCurrentSpecific and the dead-lock check in RunAndWait rely on that mark. A queue type must
 * therefore run its blocks through Invoke.
 */
#include "platform/dispatch/dispatch_queue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/dispatch/concurrent_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/serial_queue.h"

namespace platform::dispatch {
namespace {
// One per thread, and null when no queue's block is running there.
thread_local DispatchQueue* current_queue = nullptr;
}

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)) {}

std::shared_ptr<DispatchQueue> DispatchQueue::CreateSerial(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::CreateConcurrent(std::string label, int width) {
  // hardware_concurrency may return 0; the minimum of 2 still lets blocks run side by side.
  if (width <= 0) width = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  return std::make_shared<ConcurrentQueue>(std::move(label), width);
}

std::shared_ptr<DispatchQueue> DispatchQueue::Main() { return MainQueue::Instance(); }

std::shared_ptr<DispatchQueue> DispatchQueue::Global() {
  static auto* global = new std::shared_ptr<DispatchQueue>(CreateConcurrent("global"));
  return *global;
}

DispatchQueue* DispatchQueue::Current() { return current_queue; }

void* DispatchQueue::GetCurrentSpecific(const void* key) {
  DispatchQueue* queue = current_queue;
  return queue ? queue->GetSpecific(key) : nullptr;
}

void DispatchQueue::AsyncAfter(Duration delay, Block block) {
  std::shared_ptr<DispatchQueue> self = shared_from_this();
  // The clock's callback only hands the block to the queue, as the clock must not be held up by
  // it. Holding self keeps the queue alive until the deadline.
  CurrentClock()->CallAfter(
      delay, [self, block = std::move(block)]() mutable { self->Async(std::move(block)); });
}

void DispatchQueue::SetSpecific(const void* key, void* value) {
  std::lock_guard<std::mutex> lock(specific_mutex_);
  // Storing null removes the key, which reads back the same as a key never set.
  if (value) {
    specific_[key] = value;
  } else {
    specific_.erase(key);
  }
}

void* DispatchQueue::GetSpecific(const void* key) const {
  std::lock_guard<std::mutex> lock(specific_mutex_);
  auto it = specific_.find(key);
  return it == specific_.end() ? nullptr : it->second;
}

void DispatchQueue::Invoke(Block& block) {
  // Blocks can nest, when one queue's block runs another's on the same thread, so the outer mark
  // is put back afterwards.
  DispatchQueue* previous = current_queue;
  current_queue = this;
  block();
  block = nullptr;  // captured state goes while still marked current
  current_queue = previous;
}

void DispatchQueue::RunAndWait(Block block, bool barrier) {
  if (current_queue == this) {
    // The caller's own block is still running. A serial queue could not start the next one, and a
    // barrier would wait for the caller to finish.
    if (IsSerial() || barrier) {
      std::fprintf(stderr, "dispatch: Sync on queue \"%s\" from that same queue would dead-lock\n",
                   label_.c_str());
      std::abort();
    }
    block();  // a concurrent queue runs a plain block in place
    return;
  }
  // Catches main-thread code that runs outside any block, where current_queue is not set. The main
  // thread would be waiting for work that only it can run.
  if (IsMain() && RunLoop::isMainThread()) {
    std::fprintf(stderr, "dispatch: Sync on the main queue from the main thread would dead-lock\n");
    std::abort();
  }
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  // The wrapper refers to locals of this call, which is sound because the call does not return
  // before done is set.
  Enqueue(
      [&] {
        block();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        // Notified with the mutex held; otherwise the waiter could see done, return and destroy
        // done_cv before this call.
        done_cv.notify_one();
      },
      barrier);
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate covers a block that finished before the wait began, as well as spurious
  // wake-ups.
  done_cv.wait(lock, [&] { return done; });
}

}  // namespace platform::dispatch
