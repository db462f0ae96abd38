#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/p2p/base/stun_message.h"

namespace cricket {

class StunRequestManager;

// RFC 5389 7.2.1 retransmission: first resend after 250 ms, doubling up to
// 8000 ms, at most 9 sends.
constexpr int STUN_INITIAL_RTO = 250;
constexpr int STUN_MAX_RTO = 8000;
constexpr int STUN_MAX_SENDS = 9;
// Requests padded past this many bytes probe the path MTU.
constexpr size_t kMtuProbeSize = 1200;

// One outstanding request. Subclasses hear the outcome; exactly one of
// OnResponse, OnErrorResponse or OnTimeout runs, and then the manager
// deletes the request. Callbacks may add requests to the manager but must not
// delete it.
class StunRequest {
 public:
  explicit StunRequest(std::unique_ptr<StunMessage> message);
  virtual ~StunRequest();
  StunRequest(const StunRequest&) = delete;
  StunRequest& operator=(const StunRequest&) = delete;

  const std::string& id() const { return msg_->transaction_id(); }
  int type() const { return msg_->type(); }
  const StunMessage* msg() const { return msg_.get(); }
  StunMessage* mutable_msg() { return msg_.get(); }
  int count() const { return count_; }
  // When the request was first sent (ms), or -1.
  int64_t first_sent_ms() const { return first_sent_ms_; }
  int64_t last_sent_ms() const { return last_sent_ms_; }

  // Called once, right before the first send, to finish the message
  // (credentials, integrity) now that the request is about to go out.
  virtual void Prepare(StunMessage* message) { (void)message; }
  virtual void OnResponse(const StunMessage& response) { (void)response; }
  virtual void OnErrorResponse(const StunMessage& response) { (void)response; }
  virtual void OnTimeout() {}
  virtual void OnSent() {}
  // Delay before the next send after `count` sends.
  virtual int resend_delay() const;
  virtual int max_sends() const { return STUN_MAX_SENDS; }
  // The MTU verdict of the manager's first response: whether the answered request was padded
  // past 1200 bytes.
  virtual void OnMtuCheckResult(bool passed) { (void)passed; }
  bool big() const { return big_; }

 private:
  friend class StunRequestManager;
  std::unique_ptr<StunMessage> msg_;
  std::vector<uint8_t> encoded_;
  int count_ = 0;
  int64_t first_sent_ms_ = -1;
  int64_t last_sent_ms_ = -1;
  int64_t next_event_ms_ = 0;
  bool big_ = false;
};

// Owns outstanding requests, resends them and matches responses by
// transaction id. A protocol core: it is told the time and sends through a
// callback. Not thread-safe.
class StunRequestManager {
 public:
  using SendCallback = std::function<void(const uint8_t* data, size_t len, StunRequest* request)>;

  explicit StunRequestManager(SendCallback send);
  ~StunRequestManager();

  // Takes the request and sends it at `now_ms` + `delay_ms`.
  void Send(std::unique_ptr<StunRequest> request, int64_t now_ms, int delay_ms = 0);
  // Resends due requests and times out the exhausted ones.
  void OnTimer(int64_t now_ms);
  // The earliest time OnTimer has work, if any.
  std::optional<int64_t> NextTimerMs() const;

  // True when the message answered one of our requests (which is then done).
  // The caller checks integrity before.
  bool CheckResponse(const StunMessage& response);
  bool HasRequest(int msg_type) const;
  bool HasRequestId(const std::string& id) const { return requests_.count(id) != 0; }
  void DeleteRequest(const std::string& id);
  // Arms the MTU verdict: the next response decides once.
  void SetMtuCheck(bool check) { mtu_check_ = check; }
  void Clear();
  bool empty() const { return requests_.empty(); }
  size_t size() const { return requests_.size(); }

 private:
  void SendNow(StunRequest* request, int64_t now_ms);

  SendCallback send_;
  bool mtu_check_ = false;
  std::map<std::string, std::unique_ptr<StunRequest>> requests_;
};

}  // namespace cricket
