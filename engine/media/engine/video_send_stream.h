#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "engine/api/call/transport.h"
#include "engine/api/video_codecs/video_encoder.h"
#include "engine/api/video_codecs/video_encoder_config.h"
#include "engine/media/base/video_adapter.h"
#include "engine/media/engine/video_stream_adapter.h"
#include "engine/modules/congestion_controller/goog_cc/send_side_bandwidth_estimation.h"
#include "engine/modules/pacing/paced_sender.h"
#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtp_sender_video.h"

namespace webrtc {

// One outgoing video stream: frames in, through the encoder, the RTP packetizer and the pacer,
// RTP out through the transport; RTCP in (NACK -> RTX resends, PLI/FIR -> key frame, RR ->
// RTT and loss, transport feedback -> bandwidth estimate -> encoder rate). When the encoder or
// the link cannot keep up, the degradation preference decides whether the video adapter lowers
// the resolution or the frame rate.
// Thread-safe: frames come on the capture thread, encoded frames on the encoder's thread,
// RTCP and Process on the network thread; one lock serialises them. The transport is called
// under that lock.
// The most the retransmissions of a stream may send: 5 x target in network detection mode "1",
// else max(3 x target, 1 Mibit/s).
uint32_t RetransmissionLimitBps(const std::string& net_mode, uint32_t target_bps);

class VideoSendStream : public EncodedImageCallback {
 public:
  struct Config {
    uint32_t ssrc = 0;
    std::optional<uint32_t> rtx_ssrc;
    uint8_t payload_type = 96;
    uint8_t rtx_payload_type = 97;
    std::string mid;
    std::string cname = "mrtc";
    std::string codec_name = "H264";
    H264PacketizationMode packetization_mode = H264PacketizationMode::NonInterleaved;
    size_t max_packet_size = 1200;
    RtpHeaderExtensionMap extensions;
    uint32_t start_bitrate_bps = 800000;
    uint32_t min_bitrate_bps = 100000;
    uint32_t max_bitrate_bps = 2500000;
    uint32_t max_framerate = 30;
    bool use_pacer = true;
    // The sender's RTP parameters' preference, and whether the source is a screen (at start;
    // SetScreencast changes it).
    std::optional<DegradationPreference> degradation_preference;
    bool screencast = false;
    Transport* transport = nullptr;
    std::function<int64_t()> clock;  // ms
    std::function<int64_t()> wall_clock;  // ms since the Unix epoch, for sender reports; the system clock when empty
  };

  struct Stats {
    std::string codec_name;
    std::string encoder_implementation_name;
    uint32_t ssrc = 0;
    int input_width = 0;
    int input_height = 0;
    int sent_width = 0;
    int sent_height = 0;
    uint32_t frames_input = 0;
    uint32_t frames_encoded = 0;
    uint32_t key_frames_encoded = 0;
    double input_frame_rate = 0;
    double encode_frame_rate = 0;
    uint64_t qp_sum = 0;
    uint32_t packets_sent = 0;
    uint64_t bytes_sent = 0;
    uint32_t retransmitted_packets = 0;
    int32_t packets_lost = 0;
    uint8_t fraction_lost = 0;
    uint32_t nacks_received = 0;
    uint32_t plis_received = 0;
    uint32_t firs_received = 0;
    int64_t rtt_ms = -1;
    uint32_t target_bitrate_bps = 0;
    uint32_t actual_bitrate_bps = 0;
    double avg_encode_ms = 0;
    double fraction_lost_ratio = 0;  // the last report's fraction lost, 0..1
    double send_loss_ratio = 0;      // the bandwidth estimate's loss ratio
    // No encoder could be made, or it refused its settings: the stream sends no video.
    bool encoder_failed = false;
    uint32_t frames_dropped_by_rate = 0;  // input frames the frame dropper left out
    // Adaptation: what limits the picture now, and how often it changed.
    bool cpu_limited_resolution = false;
    bool bandwidth_limited_resolution = false;
    bool cpu_limited_framerate = false;
    bool bandwidth_limited_framerate = false;
    int adapt_changes = 0;
    DegradationPreference degradation_preference = DegradationPreference::MAINTAIN_FRAMERATE;
  };

  VideoSendStream(Config config, std::unique_ptr<VideoEncoder> encoder);
  ~VideoSendStream() override;

  // Capture thread.
  void OnFrame(const VideoFrame& frame);
  // Network thread.
  void DeliverRtcp(std::span<const uint8_t> packet);
  // Network thread, every few ms: pacer, periodic SR.
  void Process();

  // Encoder thread.
  bool OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo& info) override;

  Stats GetStats() const;
  // The RTCP BYE for teardown.
  void SendBye();
  // The duration of the last encode (ms), for the service-level element.
  int32_t GetLastEncodeCostMs() const;
  // Frames are adapted (dropped, cropped, scaled) here before encoding.
  cricket::VideoAdapter& video_adapter() { return adapter_; }
  // Screen content: encoded in screen-sharing mode, without the frame dropper. A change
  // reinitialises the encoder at the next frame. Any thread.
  void SetScreencast(bool screencast);
  // The sender's RTP parameters changed their preference (nullopt: none); adaptation starts over.
  void SetDegradationPreference(std::optional<DegradationPreference> preference);

 private:
  void SendPacketLocked(RtpPacketToSend packet);
  // The frame dropper: true to leave out this input frame.
  bool DropForRateLocked(const VideoCodec& codec);
  bool AllowRetransmissionLocked(size_t bytes, int64_t now);
  // Once a second: steps the adapter when the encoder or the link cannot keep up.
  void AdaptLocked(int64_t now);
  void ApplyRestrictionLocked();
  void SendRtcpLocked(bool with_bye);
  void HandleRtcpLocked(const rtcp::CompoundPacket& compound, int64_t now_ms);
  int64_t Now() const { return config_.clock(); }

  Config config_;
  std::unique_ptr<VideoEncoder> encoder_;
  mutable std::mutex mutex_;
  RtpSenderVideo rtp_sender_;
  PacedSender pacer_;
  SendSideBandwidthEstimation bwe_;
  cricket::VideoAdapter adapter_;
  const int base_max_fps_;  // the adapter's frame-rate request before any step
  std::unique_ptr<VideoStreamAdapter> stream_adapter_;
  int source_pixels_ = 0;
  int32_t last_encode_cost_ms_ = 0;
  std::deque<std::pair<int64_t, size_t>> rtx_window_;  // send ms, bytes
  uint64_t rtx_window_bytes_ = 0;
  bool encoder_initialized_ = false;
  bool key_frame_requested_ = true;
  bool screencast_ = false;
  std::shared_ptr<const EncoderSpecificSettings> encoder_settings_;
  VideoCodec last_codec_;  // what the encoder was initialised with
  // The frame dropper (frameDroppingOn): encoded bits not yet drained at the target rate.
  int64_t drop_bucket_bits_ = 0;
  int64_t drop_bucket_ms_ = -1;
  uint16_t transport_seq_ = 0;
  int64_t last_rtcp_ms_ = -1;
  int64_t last_rate_update_ms_ = -1;
  uint32_t applied_bitrate_bps_ = 0;
  uint32_t applied_fps_ = 0;
  std::map<uint32_t, int64_t> sr_send_times_;  // middle 32 bits of NTP -> send time (ms)
  std::map<uint32_t, std::pair<uint32_t, int64_t>> received_rrtr_;  // receiver -> (its time, arrival ms)
  std::map<int64_t, int64_t> encode_start_ms_;  // capture ms -> encode start
  Stats stats_;
  int64_t rate_window_start_ms_ = -1;
  uint32_t rate_window_frames_in_ = 0;
  uint32_t rate_window_frames_out_ = 0;
  uint64_t rate_window_bytes_ = 0;
};

}  // namespace webrtc
