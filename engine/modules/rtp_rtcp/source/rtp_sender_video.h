#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/video/encoded_image.h"
#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet_history.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// Turns encoded frames into RTP packets of one SSRC and builds RTX retransmissions
// (RFC 4588 section 4: the RTX payload is the original sequence number, then the original
// payload). Keeps the packet history. Single-threaded: the owner serialises calls.
class RtpSenderVideo {
 public:
  struct Config {
    uint32_t ssrc = 0;
    std::optional<uint32_t> rtx_ssrc;
    uint8_t payload_type = 96;
    uint8_t rtx_payload_type = 97;
    std::string mid;
    size_t max_packet_size = 1200;
    const RtpHeaderExtensionMap* extensions = nullptr;
    uint16_t initial_sequence_number = 0;
    uint16_t initial_rtx_sequence_number = 0;
  };

  explicit RtpSenderVideo(Config config);

  // The packets of one frame, with the marker on the last; none for an empty frame.
  std::vector<RtpPacketToSend> SendVideo(const EncodedImage& image, const RTPVideoHeader& header,
                                         int64_t now_ms);
  // The RTX packet resending `seq`, or nullopt (no RTX, no longer stored, resent too recently).
  std::optional<RtpPacketToSend> BuildRetransmission(uint16_t seq, int64_t now_ms, int64_t rtt_ms);
  // Records a packet as sent (for the history).
  void OnPacketSent(const RtpPacketToSend& packet, int64_t now_ms);

  uint32_t ssrc() const { return config_.ssrc; }
  uint32_t packets_sent() const { return packets_sent_; }
  uint64_t payload_bytes_sent() const { return payload_bytes_sent_; }
  uint32_t last_rtp_timestamp() const { return last_rtp_timestamp_; }
  int64_t last_capture_time_ms() const { return last_capture_time_ms_; }

 private:
  Config config_;
  RtpPacketHistory history_;
  uint16_t sequence_number_;
  uint16_t rtx_sequence_number_;
  bool mid_acknowledged_ = false;
  uint32_t packets_sent_ = 0;
  uint64_t payload_bytes_sent_ = 0;
  uint32_t last_rtp_timestamp_ = 0;
  int64_t last_capture_time_ms_ = 0;
  int frames_with_mid_ = 0;
};

}  // namespace webrtc
