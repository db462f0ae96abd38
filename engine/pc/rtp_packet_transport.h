#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace webrtc {

// The RTP/RTCP path of a bundled transport as the media channels see it: plain packets in and out,
// protected (DTLS-SRTP or SDES) or not underneath, by key-exchange mode. Lives on the network thread;
// the receivers fire there.
class RtpPacketTransport {
 public:
  using PacketReceiver = std::function<void(std::vector<uint8_t> packet)>;
  virtual ~RtpPacketTransport() = default;
  virtual bool SendRtpPacket(std::vector<uint8_t> packet) = 0;
  virtual bool SendRtcpPacket(std::vector<uint8_t> packet) = 0;
  // Ready once keys are in place (at once for plain RTP) and the transport below is writable.
  virtual bool IsReadyToSend() const = 0;
  void SetRtpReceiver(PacketReceiver r) { rtp_receiver_ = std::move(r); }
  void SetRtcpReceiver(PacketReceiver r) { rtcp_receiver_ = std::move(r); }

 protected:
  void DeliverRtp(std::vector<uint8_t> p) {
    if (rtp_receiver_) rtp_receiver_(std::move(p));
  }
  void DeliverRtcp(std::vector<uint8_t> p) {
    if (rtcp_receiver_) rtcp_receiver_(std::move(p));
  }

 private:
  PacketReceiver rtp_receiver_;
  PacketReceiver rtcp_receiver_;
};

}  // namespace webrtc
