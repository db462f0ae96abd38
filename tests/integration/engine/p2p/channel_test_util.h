/*
 * Runs an ICE transport channel on a network thread of its own and lets a test thread drive and
 * observe it. Calls reach the channel through OnNetwork, which blocks until they have run there.
 * The channel's callbacks record candidates, state and packets under one mutex and wake WaitFor,
 * whose predicates read them through the _locked accessors.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/p2p/base/p2p_transport_channel.h"
#include "engine/rtc_base/thread.h"

namespace cricket {

// A P2PTransportChannel on its own network thread, with what it reported
// recorded under a lock so that the test thread can wait on it.
class ChannelUnderTest {
 public:
  explicit ChannelUnderTest(const std::string& ufrag, IceConfig config = {})
      : thread_(rtc::Thread::Create()) {
    thread_->SetName("net-" + ufrag);
    thread_->Start();
    // ICE asks for at least 4 characters of ufrag and 22 of password; "alfa" gives 4 and 25.
    params_ = {ufrag, ufrag + "-secret-password-0123"};
    thread_->BlockingCall([&] {
      channel_ = std::make_unique<P2PTransportChannel>("data", 1, thread_.get(), config);
      channel_->SetIceParameters(params_);
      channel_->SetCandidateGatheredCallback([this](P2PTransportChannel*, const Candidate& c) {
        Update([&] { candidates_.push_back(c); });
      });
      channel_->SetWritableStateCallback([this](rtc::PacketTransportInternal* t) {
        // Read here, on the network thread, before the lock is taken.
        bool w = t->writable();
        Update([&] { writable_ = w; });
      });
      channel_->SetIceStateCallback([this](P2PTransportChannel*, IceTransportState s) {
        Update([&] { state_ = s; });
      });
      channel_->SetReceivedPacketCallback(
          [this](rtc::PacketTransportInternal*, const char* d, size_t n, int64_t, int) {
            std::string s(d, n);
            Update([&] { received_.push_back(s); });
          });
    });
  }
  ~ChannelUnderTest() {
    // The channel must die on its own thread, and that thread must still be running to take the
    // call.
    thread_->BlockingCall([&] { channel_.reset(); });
    thread_->Stop();
  }

  const IceParameters& params() const { return params_; }
  template <typename F>
  auto OnNetwork(F&& f) {
    return thread_->BlockingCall([&] { return f(*channel_); });
  }
  // Waits until `pred` (run under the lock) holds.
  bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 10000) {
    // The predicate is tried before waiting, so an event that came earlier isn't missed.
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
  }
  std::vector<Candidate> candidates() {
    // Takes the lock itself, so calling it from a WaitFor predicate would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    return candidates_;
  }
  // Under the lock, for WaitFor predicates.
  bool writable_locked() const { return writable_; }
  IceTransportState state_locked() const { return state_; }
  const std::vector<std::string>& received_locked() const { return received_; }
  size_t candidates_locked() const { return candidates_.size(); }

 private:
  void Update(const std::function<void()>& f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      f();
    }
    // Notified after unlocking, so a woken waiter can take the mutex at once.
    cv_.notify_all();
  }

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<P2PTransportChannel> channel_;
  IceParameters params_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Candidate> candidates_;
  std::vector<std::string> received_;
  bool writable_ = false;
  IceTransportState state_ = IceTransportState::kNew;
};

}  // namespace cricket
