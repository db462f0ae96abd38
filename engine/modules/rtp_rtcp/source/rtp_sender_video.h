#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/video/encoded_image.h"
#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet_history.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "engine/modules/video_coding/sei_timestamp_sync.h"

namespace webrtc {

// Turns encoded frames into RTP packets of one SSRC and builds RTX retransmissions
// (RFC 4588 section 4: the RTX payload is the original sequence number, then the original
// payload). Keeps the packet history. Every 30th H.264/H.265 delta frame is preceded by a packet
// of its own holding the timestamp-sync SEI (once the NTP offset is known), and with
// "MRTC.Extension.Sli" every packet carries the service-level element. Single-threaded: the
// owner serialises calls.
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
    std::function<int64_t()> wall_clock;  // ms since the Unix epoch; the system clock when empty
    int64_t (*ntp_offset_ms)() = nullptr;  // the process-wide NTP offset when null
  };

  explicit RtpSenderVideo(Config config);

  // The packets of one frame, with the marker on the last; none for an empty frame.
  std::vector<RtpPacketToSend> SendVideo(const EncodedImage& image, const RTPVideoHeader& header,
                                         int64_t now_ms);
  // Process-wide resend counters.
  struct ResendStatistics {
    std::atomic<uint64_t> requests{0}, successes{0}, ignored{0}, already_pending{0}, no_state{0};
  };
  static ResendStatistics& resend_statistics();
  // The RTX packet resending `seq`, or nullopt (no RTX, no longer stored, too old, pending or
  // resent too recently). `rtt_ms` is -1 while unknown.
  std::optional<RtpPacketToSend> BuildRetransmission(uint16_t seq, int64_t now_ms, int64_t rtt_ms);
  // The sender's encode time (subtracted from the SEI time) and the service-level values.
  void SetEncodeTimeMs(int32_t ms) { encode_time_ms_ = ms; }
  void SetSliPhoneMetric(int32_t encode_cost_ms) { encode_cost_ms_ = encode_cost_ms; }
  void SetSliRttMs(int64_t rtt_ms) { rtt_ms_ = rtt_ms; }
  // Adds the SEI packet to `packets` when this frame is a candidate; 1 when it did, else 0.
  int SendSeiTimestampSync(std::optional<VideoCodecType> codec, const EncodedImage& image,
                           const RtpPacketToSend& single_packet, std::vector<RtpPacketToSend>* packets);
  // Records a packet as sent (for the history).
  void OnPacketSent(const RtpPacketToSend& packet, int64_t now_ms);
  // A retransmission built for `seq` is dropped unsent: its packet can be asked for again.
  void CancelRetransmission(uint16_t seq) { history_.ClearPending(seq); }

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
  SeiTimestampSyncWriter sei_writer_;
  int32_t encode_time_ms_ = 0;
  const bool sli_enabled_;
  int32_t encode_cost_ms_ = 0;
  int64_t rtt_ms_ = 0;
};

}  // namespace webrtc
