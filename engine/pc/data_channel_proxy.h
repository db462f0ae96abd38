#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <string>

#include "engine/pc/data_channel_interface.h"
#include "engine/pc/sctp_data_channel.h"

namespace rtc {
class Thread;
}

namespace webrtc {

// The application's handle on an SctpDataChannel, which lives on the network thread. Callable from
// any thread: sends are queued to the network thread in call order; the observer is called on the
// signaling thread and may call back in. The handle may outlive the peer connection (it then reports
// closed and sends nothing).
class DataChannelProxy : public std::enable_shared_from_this<DataChannelProxy> {
 public:
  static std::shared_ptr<DataChannelProxy> Create(std::shared_ptr<SctpDataChannel> channel,
                                                  rtc::Thread* signaling, rtc::Thread* network);
  ~DataChannelProxy();

  void RegisterObserver(DataChannelObserver* observer);
  void UnregisterObserver();

  const std::string& label() const { return label_; }
  const std::string& protocol() const { return protocol_; }
  bool ordered() const { return ordered_; }
  std::optional<int> maxRetransmits() const { return max_retransmits_; }
  std::optional<int> maxRetransmitTime() const { return max_retransmit_time_; }
  bool negotiated() const { return negotiated_; }
  int id() const { return id_.load(); }
  DataState state() const { return state_.load(); }
  uint64_t buffered_amount() const { return buffered_.load(); }
  uint32_t messages_sent() const { return messages_sent_.load(); }
  uint32_t messages_received() const { return messages_received_.load(); }

  // False when the channel is not open.
  bool Send(const DataBuffer& buffer);
  void Close();
  // The peer connection is closing: the channel is closed and forgets its transport.
  void OnTransportGone();

 private:
  class Relay;
  // Calls the observer without holding the lock, which observers may take their own locks under.
  template <typename F>
  void WithObserver(F f) {
    DataChannelObserver* observer;
    {
      std::lock_guard<std::mutex> l(observer_mu_);
      if (!observer_) return;
      observer = observer_;
      ++calls_;
      calling_ = std::this_thread::get_id();
    }
    f(*observer);
    {
      std::lock_guard<std::mutex> l(observer_mu_);
      if (--calls_ == 0) calling_ = {};
    }
    observer_idle_.notify_all();
  }
  // Sets the observer once no call to the old one runs (unless it is this thread's own call).
  void SetObserver(DataChannelObserver* observer);
  DataChannelProxy(std::shared_ptr<SctpDataChannel> channel, rtc::Thread* signaling, rtc::Thread* network);
  void Refresh();  // network thread

  std::shared_ptr<SctpDataChannel> channel_;
  std::shared_ptr<Relay> relay_;
  rtc::Thread* signaling_;
  rtc::Thread* network_;
  const std::string label_;
  const std::string protocol_;
  const bool ordered_;
  const std::optional<int> max_retransmits_;
  const std::optional<int> max_retransmit_time_;
  const bool negotiated_;
  std::atomic<int> id_;
  std::atomic<DataState> state_;
  std::atomic<uint64_t> buffered_{0};
  std::atomic<uint32_t> messages_sent_{0};
  std::atomic<uint32_t> messages_received_{0};
  // After UnregisterObserver returns no call is running, except the one it is called from.
  std::mutex observer_mu_;
  std::condition_variable observer_idle_;
  int calls_ = 0;
  std::thread::id calling_;
  DataChannelObserver* observer_ = nullptr;
};

}  // namespace webrtc
