#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/dispatch_queue.h"

// A named serial queue that knows when the caller already runs on it: work queued from the queue
// itself runs at once, in place (no dead-lock for syncQueue, no deferral for asyncQueue).
// The facade owns one "pub" and one "sub"; any thread may call in.
class RtcDispatcherQ {
 public:
  using Block = platform::dispatch::Block;

  // The label is a fixed prefix followed directly by the name.
  static constexpr const char* kLabelPrefix = "com.mirelrtc.room.";

  explicit RtcDispatcherQ(const std::string& name);
  ~RtcDispatcherQ();
  RtcDispatcherQ(const RtcDispatcherQ&) = delete;
  RtcDispatcherQ& operator=(const RtcDispatcherQ&) = delete;

  // Returns after the block has run.
  void syncQueue(Block block);
  // Runs the block before returning when called from this queue, otherwise queues it.
  void asyncQueue(Block block);
  // Whether the caller is running on this queue (by the queue-specific key).
  bool isCurrentQueue() const;

  std::shared_ptr<platform::dispatch::DispatchQueue> getDispatchQueue() const { return queue_; }
  std::string name() const;
  void setName(const std::string& name);

 private:
  const void* tKey_;  // this object's address: the queue-specific key
  const std::shared_ptr<platform::dispatch::DispatchQueue> queue_;
  mutable std::mutex name_mutex_;
  std::string name_;
};
