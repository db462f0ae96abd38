#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/pc/qlv_signaling_message.h"

namespace webrtc {

class QlvSignalingRequestManager;

// One outstanding signalling request: retransmitted on its schedule until answered or timed out.
// Owned by its manager once handed over; lives on the manager's thread.
class QlvSignalingRequest {
 public:
  explicit QlvSignalingRequest(std::unique_ptr<QlvSignalingMessage> message);
  virtual ~QlvSignalingRequest();
  QlvSignalingRequest(const QlvSignalingRequest&) = delete;
  QlvSignalingRequest& operator=(const QlvSignalingRequest&) = delete;

  // The timer message: sends, or ends a timed-out request. `now_ms` is the manager's time.
  virtual void OnMessage(int64_t now_ms);
  virtual void Prepare(QlvSignalingMessage* message) {}
  virtual void OnResponse(QlvSignalingMessage* response) {}
  virtual void OnErrorResponse(QlvSignalingMessage* response) {}
  virtual void OnTimeout() {}
  virtual void OnSent();
  virtual int resend_delay();

  void Construct();
  uint16_t id() const { return message_->id(); }
  QlvSignalingMessage* message() { return message_.get(); }
  int count() const { return count_; }
  bool timeout() const { return timeout_; }
  int64_t sent_time_ms() const { return sent_time_ms_; }

 protected:
  int count_ = 0;
  bool timeout_ = false;

 private:
  friend class QlvSignalingRequestManager;
  bool valid_ = true;
  QlvSignalingRequestManager* manager_ = nullptr;
  std::unique_ptr<QlvSignalingMessage> message_;
  int64_t sent_time_ms_ = 0;
  std::optional<int64_t> fire_at_ms_;  // The pending timer message, if any.
};

// The table of outstanding requests by transaction id. A protocol core: it owns no socket, thread
// or clock. Its owner calls every operation on one thread, passes the time, and calls OnTimer at
// NextTimerMs(); SignalSendPacket fires from those calls.
class QlvSignalingRequestManager {
 public:
  using SendPacketHandler =
      std::function<void(const uint8_t* data, size_t length, QlvSignalingRequest* request)>;

  QlvSignalingRequestManager() = default;
  ~QlvSignalingRequestManager();
  QlvSignalingRequestManager(const QlvSignalingRequestManager&) = delete;
  QlvSignalingRequestManager& operator=(const QlvSignalingRequestManager&) = delete;

  SendPacketHandler SignalSendPacket;

  void Send(std::unique_ptr<QlvSignalingRequest> request, int64_t now_ms);
  void SendDelayed(std::unique_ptr<QlvSignalingRequest> request, int delay_ms, int64_t now_ms);
  bool CheckResponse(const uint8_t* data, size_t length);
  void HandleResponse(QlvSignalingMessage* response);
  // Forgets the request and its pending timer message; does not delete it.
  void Remove(QlvSignalingRequest* request);
  void RemoveById(uint16_t id);

  // Runs every timer message that is due at `now_ms`.
  void OnTimer(int64_t now_ms);
  std::optional<int64_t> NextTimerMs() const;
  void PostTimer(QlvSignalingRequest* request, int64_t at_ms) { request->fire_at_ms_ = at_ms; }
  size_t size() const { return requests_.size(); }
  bool Has(uint16_t id) const { return requests_.count(id) != 0; }

 private:
  std::map<uint16_t, std::unique_ptr<QlvSignalingRequest>> requests_;
};

}  // namespace webrtc
