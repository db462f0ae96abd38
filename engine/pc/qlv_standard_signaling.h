#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>

#include "engine/pc/minisdp/qlv_offer_info.h"
#include "engine/p2p/base/stun_send_retry.h"
#include "engine/pc/qlv_signaling_request.h"

namespace rtc {
class Thread;
}

namespace webrtc {

class QlvStandardSignaling;

// The offer's request: a faster schedule than the base one, answers go to the client.
class QlvOfferSignalingRequest : public QlvSignalingRequest {
 public:
  explicit QlvOfferSignalingRequest(QlvStandardSignaling* client);
  void Prepare(QlvSignalingMessage* message) override;
  void OnResponse(QlvSignalingMessage* response) override;
  void OnErrorResponse(QlvSignalingMessage* response) override {}
  void OnTimeout() override;
  void OnSent() override;
  int resend_delay() override;

 private:
  QlvStandardSignaling* client_;
};

// UDP signalling client of a peer connection in mode 3. Created, initialised and destroyed on the
// signalling thread. Owns the thread "QLVThread", which owns the UDP socket, runs the request
// manager's timers, sends and reads. SignalAnswerSdp fires on the signalling thread (posted, so a
// destruction on the signalling thread never waits on a hand-over); it may call back in.
class QlvStandardSignaling {
 public:
  using AnswerHandler = std::function<void(const std::string& sdp)>;

  // `signaling_thread` null delivers answers on the client's own thread (tests).
  explicit QlvStandardSignaling(rtc::Thread* signaling_thread);
  ~QlvStandardSignaling();
  QlvStandardSignaling(const QlvStandardSignaling&) = delete;
  QlvStandardSignaling& operator=(const QlvStandardSignaling&) = delete;

  AnswerHandler SignalAnswerSdp;

  bool Init(const std::string& host, int port);
  int32_t SendOfferSdpOverUdp(const std::string& sdp, const std::string& stream_url);

  // Own-thread steps, public for the offer request.
  void OnSignalingRequestResponse(QlvSignalingMessage* response);
  const QlvOfferInfo& offer_info() const { return offer_info_; }
  // The local port of the socket (0 before Init), for tests and logs.
  int local_port() const { return local_port_.load(); }

 private:
  void Run();
  void Post(std::function<void()> task);
  void SendOffer(const std::string& sdp, const std::string& stream_url);
  // Looks the host up on a helper thread: a lookup may block for long, and neither this thread nor the
  // destructor (which joins it) may wait for it.
  void StartLookup();
  void OnLookupDone();
  void OnSendPacket(const uint8_t* data, size_t length, QlvSignalingRequest* request);
  int SendData(const uint8_t* data, size_t length);
  void OnReadUdpPacket();

  rtc::Thread* signaling_thread_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::thread thread_;
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;

  // Own thread only.
  int socket_ = -1;
  std::atomic<int> local_port_{0};
  std::string host_;
  int port_ = 0;
  bool resolved_ = false;
  struct Lookup;
  std::shared_ptr<Lookup> lookup_;  // the lookup under way
  sockaddr_storage server_{};
  size_t server_len_ = 0;
  QlvOfferInfo offer_info_;
  QlvSignalingRequestManager manager_;
  cricket::UdpSendRetry send_retry_;  // Attempts, failure count and last error.
  std::string stream_url_;
  std::string offer_sdp_;
};

}  // namespace webrtc
