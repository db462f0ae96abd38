/*
 * Tags a serial dispatch queue with this object's address and uses that tag to choose between
 * running a block in place and handing it to the queue.
 */
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"

using platform::dispatch::DispatchQueue;

RtcDispatcherQ::RtcDispatcherQ(const std::string& name)
    : tKey_(this),
      queue_(DispatchQueue::CreateSerial(std::string(kLabelPrefix) + name)),
      name_(name) {
  // Only non-null matters here, as isCurrentQueue compares the value with nothing but null.
  queue_->SetSpecific(tKey_, const_cast<void**>(reinterpret_cast<const void* const*>(&tKey_)));
}

RtcDispatcherQ::~RtcDispatcherQ() {
  // The queue may outlive us while it drains; a later object at our address must not match it.
  queue_->SetSpecific(tKey_, nullptr);
}

bool RtcDispatcherQ::isCurrentQueue() const {
  return DispatchQueue::GetCurrentSpecific(tKey_) != nullptr;
}

void RtcDispatcherQ::syncQueue(Block block) {
  if (!block) return;
  if (isCurrentQueue()) {
    block();
  } else {
    queue_->Sync(std::move(block));
  }
}

void RtcDispatcherQ::asyncQueue(Block block) {
  if (!block) return;
  if (isCurrentQueue()) {
    block();
  } else {
    queue_->Async(std::move(block));
  }
}

std::string RtcDispatcherQ::name() const {
  std::lock_guard<std::mutex> lock(name_mutex_);
  return name_;
}

// Changes the stored name alone; the queue keeps the label built in the constructor.
void RtcDispatcherQ::setName(const std::string& name) {
  std::lock_guard<std::mutex> lock(name_mutex_);
  name_ = name;
}
