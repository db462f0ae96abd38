#pragma once

#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "engine/api/call/transport.h"
#include "engine/api/video/video_frame.h"
#include "engine/api/video_codecs/video_encoder.h"
#include "engine/media/engine/stream_synchronization.h"
#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "engine/modules/rtp_rtcp/source/receive_statistics.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"
#include "engine/modules/audio_device/task_queue.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"
#include "engine/modules/video_coding/frame_buffer.h"
#include "engine/modules/video_coding/h265_vps_sps_pps_tracker.h"
#include "engine/modules/video_coding/nack_requester.h"
#include "engine/modules/video_coding/packet_buffer.h"
#include "engine/modules/video_coding/rtp_seq_num_ref_finder.h"
#include "engine/modules/video_coding/timestamp_map.h"
#include "engine/modules/video_coding/timing.h"

namespace webrtc {

// One incoming video stream: RTP in (media and RTX), receive statistics, NACK and key-frame
// requests, packet buffer, reference finder, frame buffer, decoder, frames out to the sink; RTCP
// out (RR, NACK, PLI, transport feedback) through the transport. Frames are dropped until a key
// frame, at the start and after the native settings listed the stream's SSRC for a one-shot
// clear; H.265 payloads pass the parameter-set tracker; "MRTC.Player.BFrame" takes frame times
// from the decoding- and composition-time extensions. Complete frames wait in the frame buffer
// and are decoded when their render time, less the expected decode time, has come; a decoded
// frame goes to the sink at its render time. Thread-safe: packets and Process come on the
// network thread, decoding and rendering run on the stream's task queue "DecodingQueue" (or the
// configured poster), decoded frames may come on the decoder's thread; one lock serialises
// stream state, and neither the decoder nor the sink is called under it.
class VideoReceiveStream : public DecodedImageCallback {
 public:
  struct Config {
    uint32_t remote_ssrc = 0;
    std::optional<uint32_t> rtx_ssrc;
    uint32_t local_ssrc = 1;
    uint8_t payload_type = 96;
    std::set<uint8_t> payload_types;  // more payload types of the same codec
    std::map<uint8_t, uint8_t> rtx_associated_payload_types;  // RTX pt -> media pt
    std::string codec_name = "H264";
    RtpHeaderExtensionMap extensions;
    bool nack_enabled = true;
    bool transport_cc = true;
    Transport* transport = nullptr;
    VideoSinkInterface* renderer = nullptr;
    std::function<int64_t()> clock;  // ms
    std::function<int64_t()> wall_clock;  // ms since the Unix epoch; the system clock when empty
    // Runs the decode and render steps after `delay_ms` of `clock`; empty: a task queue of the
    // stream's own. Any thread.
    std::function<void(std::function<void()> task, int64_t delay_ms)> task_poster;
  };
  // The sender's audio stream, for lip sync (see SetAudioSyncSource): its state, and how to make
  // its jitter buffer wait longer (may be empty).
  struct SyncSource {
    std::function<std::optional<StreamSyncInfo>()> info;
    std::function<void(int delay_ms)> set_minimum_delay;
    explicit operator bool() const { return static_cast<bool>(info); }
  };

  struct Stats {
    uint32_t ssrc = 0;
    std::string codec_name;
    std::string decoder_implementation_name;
    uint32_t packets_received = 0;
    uint64_t bytes_received = 0;
    int32_t packets_lost = 0;
    uint32_t frames_received = 0;
    uint32_t frames_decoded = 0;
    uint32_t frames_rendered = 0;
    uint32_t key_frames_decoded = 0;
    uint32_t frames_dropped = 0;
    int frame_width = 0;
    int frame_height = 0;
    double network_frame_rate = 0;
    double decode_frame_rate = 0;
    double render_frame_rate = 0;
    uint32_t nack_packets_sent = 0;
    uint32_t nacks_requested = 0;
    uint32_t plis_sent = 0;
    uint32_t rtx_packets_received = 0;
    int decode_ms = 0;
    int jitter_buffer_ms = 0;
    int target_delay_ms = 0;
    int render_delay_ms = 0;
    int64_t max_freeze_ms = 0;  // longest gap between rendered frames
    int64_t end_to_end_delay_ms = -1;
    int32_t current_delay_ms = 0;
    video_coding::FrameBufferStats jb;
    video_coding::GopStatistics gop_stats;  // of the last group that lost packets
    video_coding::NackInfo nack_info;
    SliRecord sli;  // the last service-level record received
    int64_t first_video_packet_recv_ts = 0;  // wall-clock ms
    // 0 (good) to 8: loss, frames stuck and how long nothing has arrived from the sender (this
    // stream or its paired audio); 7 and 8: the network is down for it.
    int32_t network_down_level = 0;
    int64_t avg_rtt_ms = 0;
    int min_playout_delay_ms = 0;    // what lip sync asks of the video
    int audio_min_playout_delay_ms = 0;  // and of the audio
    int av_sync_offset_ms = 0;       // video playout minus audio playout of the same capture time
  };

  VideoReceiveStream(Config config, std::unique_ptr<VideoDecoder> decoder);
  ~VideoReceiveStream() override;

  // Network thread.
  void DeliverRtp(std::span<const uint8_t> packet);
  void DeliverRtcp(std::span<const uint8_t> packet);
  // Network thread, every 10-20 ms: NACK retries, key-frame requests, RR, transport feedback.
  void Process();

  void Decoded(const VideoFrame& frame) override;
  Stats GetStats() const;

  // Lip sync: about once a second (Process) the later of this video and the sender's audio is
  // brought forward or the earlier one held back (the video's or the audio's minimum playout
  // delay). An empty source stops it. Any thread; `source` is called without this stream's lock.
  void SetAudioSyncSource(SyncSource source);
  // The video side of the lip sync; nullopt before a sender report and a frame.
  std::optional<StreamSyncInfo> GetSyncInfo() const;

 private:
  struct PendingDecode {
    EncodedImage image;
    int64_t render_time_ms;
  };
  // Applies the drop-until-key-frame rule and the per-frame bookkeeping to one insertion.
  void OnInsertedPacketLocked(video_coding::PacketBuffer::InsertResult result, int64_t now);
  void OnCompleteFrameLocked(video_coding::AssembledFrame* frame);
  // A frame with its references, for the frame buffer.
  void InsertReadyFrameLocked(video_coding::AssembledFrame frame, int64_t now);
  // The decoder's input for a released frame; nullopt when it assembles to nothing.
  std::optional<PendingDecode> MakePendingDecodeLocked(video_coding::FrameBuffer::Decodable d, int64_t now);
  void PostTask(std::function<void()> task, int64_t delay_ms);
  // Makes sure the decode step runs within `delay_ms`.
  void ScheduleDecodeLocked(int64_t now, int64_t delay_ms);
  void ScheduleRenderLocked(int64_t now);
  // Releases the frames that are due to the decoder.
  void DecodeTask();
  // Hands the decoded frames that are due to the sink.
  void RenderTask();
  void SendNackLocked(const std::vector<uint16_t>& seqs);
  void RequestKeyFrameLocked(int64_t now_ms);
  void SendReceiverReportLocked(int64_t now_ms);
  void SendTransportFeedbackLocked(int64_t now_ms);
  int64_t Unwrap(uint16_t seq);
  int64_t Now() const { return config_.clock(); }
  int64_t WallNow() const;
  void UpdateSync(int64_t now);
  int32_t NetworkDownLevelLocked(int64_t now) const;
  void CountArrivalLocked(int64_t unwrapped_seq, int64_t now);
  // A round trip measured from the sender's answer to our reference time.
  void OnRttUpdateLocked(int64_t rtt_ms);

  Config config_;
  std::unique_ptr<VideoDecoder> decoder_;
  std::unique_ptr<VideoRtpDepacketizer> depacketizer_;
  mutable std::mutex mutex_;
  StreamStatistician statistician_;
  NackRequester nack_;
  video_coding::PacketBuffer packet_buffer_;
  video_coding::RtpSeqNumRefFinder ref_finder_;
  int64_t ref_stash_since_ms_ = -1;
  VCMTiming timing_;
  video_coding::FrameBuffer frame_buffer_;
  int64_t decode_scheduled_at_ = -1;
  std::deque<VideoFrame> render_queue_;  // decoded, in decode order, each with its render time
  int64_t render_scheduled_at_ = -1;
  std::optional<int64_t> last_unwrapped_;
  int64_t last_key_request_ms_ = -1;
  int64_t last_rr_ms_ = -1;
  int64_t last_feedback_ms_ = -1;
  bool decoder_initialized_ = false;
  bool has_rtt_ = false;
  std::map<uint32_t, int64_t> rrtr_sent_ms_;  // middle 32 bits of the NTP time sent -> ms
  rtcp::TransportFeedback feedback_;
  bool feedback_started_ = false;
  uint8_t feedback_count_ = 0;
  int64_t last_render_ms_ = -1;
  // Lip sync.
  SyncSource audio_sync_;
  StreamSynchronization sync_;
  int64_t last_sync_ms_ = -1;
  std::optional<std::pair<int64_t, uint32_t>> last_sr_;       // NTP ms, RTP time
  std::optional<std::pair<int64_t, uint32_t>> latest_frame_;  // receive ms, RTP time
  // Network-down level: arrivals of this stream and of the paired audio, loss of the last window.
  int64_t last_arrival_ms_ = -1;
  int64_t audio_last_arrival_ms_ = -1;
  int64_t last_audio_poll_ms_ = -1;
  int64_t loss_window_start_ms_ = -1;
  int64_t loss_window_first_seq_ = -1, loss_window_max_seq_ = -1;
  uint32_t loss_window_received_ = 0;
  double window_loss_ = 0;
  const bool bframe_enabled_;
  bool drop_until_keyframe_ = true;
  int64_t dropping_since_ms_ = -1;
  // No payload seen yet since the start or the last clear.
  bool awaiting_first_payload_ = true;
  video_coding::H265VpsSpsPpsTracker h265_tracker_;
  VCMTimestampMap timestamp_map_;
  std::array<VCMFrameInformation, 20> frame_infos_;
  size_t frame_info_index_ = 0;
  int64_t cached_ntp_offset_ms_ = -1;
  Stats stats_;
  int64_t rate_window_start_ms_ = -1;
  uint32_t window_received_ = 0, window_decoded_ = 0, window_rendered_ = 0;
  std::mutex decode_mutex_;  // keeps decoder calls in order without holding mutex_
  std::shared_ptr<PendingTaskSafetyFlag> alive_ = PendingTaskSafetyFlag::Create();
  std::mutex queue_mutex_;  // guards decode_queue_ against its teardown
  std::unique_ptr<TaskQueue> decode_queue_;  // last: its tasks use the members above
};

}  // namespace webrtc
