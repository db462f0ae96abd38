#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/clock.h"

namespace platform::dispatch {

using Block = std::function<void()>;

// A queue of blocks, after the platform dispatch library the SDK was written against.
// Serial queues run one block at a time in submission order; concurrent queues run blocks side by
// side, except barrier blocks, which run alone after everything submitted before them. The main
// queue is a serial queue whose blocks run where the main thread pumps RunLoop.
// Queues are shared objects; a queue stays alive while it has work. All methods are thread-safe.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  static std::shared_ptr<DispatchQueue> CreateSerial(std::string label);
  // At most `width` plain blocks run at once (0: the processor count).
  static std::shared_ptr<DispatchQueue> CreateConcurrent(std::string label, int width = 0);
  static std::shared_ptr<DispatchQueue> Main();
  // The shared concurrent queue for background work.
  static std::shared_ptr<DispatchQueue> Global();

  // The queue whose block the calling thread is running, or null.
  static DispatchQueue* Current();
  // The value stored under `key` on the current queue, or null (off any queue, or not set).
  static void* GetCurrentSpecific(const void* key);

  virtual ~DispatchQueue() = default;
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }
  virtual bool IsSerial() const = 0;
  bool IsMain() const { return this == Main().get(); }

  void Async(Block block) { Enqueue(std::move(block), false); }
  // Returns after the block has run. Calling it for the serial queue the caller runs on (or for
  // the main queue from the main thread) is a dead-lock, which is reported and aborts.
  void Sync(Block block) { RunAndWait(std::move(block), false); }
  // Runs the block once `delay` has passed on the current clock (CurrentClock() at the call).
  void AsyncAfter(Duration delay, Block block);
  // On a serial queue these are Async and Sync.
  void BarrierAsync(Block block) { Enqueue(std::move(block), true); }
  void BarrierSync(Block block) { RunAndWait(std::move(block), true); }

  // Queue-specific storage: a null value removes the key. No destructor is run.
  void SetSpecific(const void* key, void* value);
  void* GetSpecific(const void* key) const;

 protected:
  explicit DispatchQueue(std::string label);

  virtual void Enqueue(Block block, bool barrier) = 0;
  // Runs one block with this queue marked current on the calling thread.
  void Invoke(Block& block);

 private:
  void RunAndWait(Block block, bool barrier);

  const std::string label_;
  mutable std::mutex specific_mutex_;
  std::map<const void*, void*> specific_;
};

}  // namespace platform::dispatch
