#include "engine/media/engine/video_receive_stream.h"

#include <algorithm>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"
#include "engine/modules/video_coding/h264_frame_assembler.h"
#include "engine/modules/video_coding/h265_frame_assembler.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int64_t kRtcpIntervalMs = 1000;
constexpr int64_t kFeedbackIntervalMs = 100;
constexpr int64_t kMaxWaitForKeyFrameMs = 200;
// Once the stream has decoded, a gap first gets time for NACK retries (a few RTTs).
constexpr int64_t kMaxWaitForRecoveryMs = 600;
constexpr int64_t kMaxWaitForFrameMs = 500;

}  // namespace

VideoReceiveStream::VideoReceiveStream(Config config, std::unique_ptr<VideoDecoder> decoder)
    : config_(std::move(config)),
      decoder_(std::move(decoder)),
      depacketizer_(CreateVideoRtpDepacketizer(PayloadStringToCodecType(config_.codec_name))),
      statistician_(config_.remote_ssrc),
      frame_buffer_(&timing_) {
  stats_.ssrc = config_.remote_ssrc;
  stats_.codec_name = config_.codec_name;
  if (decoder_) {
    decoder_->RegisterDecodeCompleteCallback(this);
    stats_.decoder_implementation_name = decoder_->ImplementationName();
  }
}

VideoReceiveStream::~VideoReceiveStream() {
  if (decoder_) {
    decoder_->Release();
    decoder_->RegisterDecodeCompleteCallback(nullptr);
  }
}

int64_t VideoReceiveStream::Unwrap(uint16_t seq) {
  if (!last_unwrapped_) {
    last_unwrapped_ = int64_t{seq} + 0x10000;  // room for packets just before the first
    return *last_unwrapped_;
  }
  int64_t candidate = (*last_unwrapped_ & ~int64_t{0xFFFF}) | seq;
  if (candidate - *last_unwrapped_ > 0x8000) candidate -= 0x10000;
  if (*last_unwrapped_ - candidate > 0x8000) candidate += 0x10000;
  if (candidate > *last_unwrapped_) last_unwrapped_ = candidate;
  return candidate;
}

void VideoReceiveStream::DeliverRtp(std::span<const uint8_t> bytes) {
  RtpPacket packet(&config_.extensions);
  if (!packet.Parse(bytes) || !depacketizer_) return;
  std::vector<PendingDecode> to_decode;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = Now();
    if (config_.transport_cc) {
      if (auto tseq = packet.GetTransportSequenceNumber()) {
        if (!feedback_started_) {
          feedback_.SetBase(*tseq, now * 1000);
          feedback_started_ = true;
        }
        if (!feedback_.AddReceivedPacket(*tseq, now * 1000)) {
          SendTransportFeedbackLocked(now);
          feedback_.SetBase(*tseq, now * 1000);
          feedback_started_ = true;
          feedback_.AddReceivedPacket(*tseq, now * 1000);
        }
      }
    }
    bool recovered = false;
    uint16_t seq = packet.SequenceNumber();
    std::span<const uint8_t> payload = packet.payload();
    if (config_.rtx_ssrc && packet.Ssrc() == *config_.rtx_ssrc) {
      // RFC 4588 section 4: original sequence number, then the original payload.
      auto media_pt = config_.rtx_associated_payload_types.find(packet.PayloadType());
      if (payload.size() < 2 || media_pt == config_.rtx_associated_payload_types.end()) return;
      seq = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
      payload = payload.subspan(2);
      recovered = true;
      ++stats_.rtx_packets_received;
      if (payload.empty()) return;  // padding only
    } else if (packet.Ssrc() != config_.remote_ssrc ||
               (packet.PayloadType() != config_.payload_type &&
                !config_.payload_types.count(packet.PayloadType()))) {
      return;
    }
    statistician_.OnRtpPacket(seq, packet.Timestamp(), bytes.size(), recovered, now);
    if (payload.empty()) return;
    auto parsed = depacketizer_->Parse(payload);
    if (!parsed) return;
    const int64_t unwrapped = Unwrap(seq);
    const bool key = parsed->video_header.frame_type == VideoFrameType::kVideoFrameKey;
    if (config_.nack_enabled) {
      auto nack = nack_.OnReceivedPacket(unwrapped, key, recovered, now);
      if (!nack.nack_now.empty()) SendNackLocked(nack.nack_now);
      if (nack.request_key_frame) RequestKeyFrameLocked(now);
    }
    video_coding::ReceivedVideoPacket rp;
    rp.seq_num = unwrapped;
    rp.timestamp = packet.Timestamp();
    rp.marker = packet.Marker();
    rp.video_header = std::move(parsed->video_header);
    rp.payload = std::move(parsed->video_payload);
    rp.receive_time_ms = now;
    auto inserted = packet_buffer_.InsertPacket(std::move(rp));
    if (inserted.buffer_cleared) RequestKeyFrameLocked(now);
    for (auto& frame : inserted.frames) {
      ++stats_.frames_received;
      ++window_received_;
      for (auto& d : frame_buffer_.InsertFrame(std::move(frame), now)) {
        if (d.frame.is_key_frame) nack_.ClearUpTo(d.frame.first_seq_num);
        std::vector<uint8_t> annexb;
        if (d.frame.codec == kVideoCodecH264) {
          annexb = video_coding::AssembleH264AnnexB(d.frame);
        } else if (d.frame.codec == kVideoCodecH265) {
          annexb = video_coding::AssembleH265AnnexB(d.frame);
        } else {
          std::vector<std::span<const uint8_t>> payloads;
          for (const auto& p : d.frame.packets) payloads.emplace_back(p.payload);
          annexb = depacketizer_->AssembleFrame(payloads);
        }
        if (annexb.empty()) continue;
        PendingDecode pd;
        pd.image.SetEncodedData(std::move(annexb));
        pd.image.SetTimestamp(d.frame.timestamp);
        pd.image.SetSsrc(config_.remote_ssrc);
        pd.image._frameType = d.frame.is_key_frame ? VideoFrameType::kVideoFrameKey
                                                   : VideoFrameType::kVideoFrameDelta;
        pd.image._encodedWidth = d.frame.width;
        pd.image._encodedHeight = d.frame.height;
        pd.render_time_ms = d.render_time_ms;
        decode_start_ms_[d.frame.timestamp] = now;
        while (decode_start_ms_.size() > 64) decode_start_ms_.erase(decode_start_ms_.begin());
        to_decode.push_back(std::move(pd));
      }
    }
    stats_.frames_dropped = frame_buffer_.frames_dropped();
  }
  if (to_decode.empty() || !decoder_) return;
  std::lock_guard<std::mutex> decode_lock(decode_mutex_);
  if (!decoder_initialized_) {
    decoder_->InitDecode(CreateDecoderVideoCodec(config_.codec_name), 1);
    decoder_initialized_ = true;
  }
  for (auto& pd : to_decode) {
    if (decoder_->Decode(pd.image, false, pd.render_time_ms) != 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      RequestKeyFrameLocked(Now());
    }
  }
}

void VideoReceiveStream::Decoded(const VideoFrame& frame) {
  VideoSinkInterface* sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = Now();
    ++stats_.frames_decoded;
    ++window_decoded_;
    stats_.frame_width = frame.width();
    stats_.frame_height = frame.height();
    if (auto it = decode_start_ms_.find(frame.timestamp_rtp); it != decode_start_ms_.end()) {
      timing_.StopDecodeTimer(static_cast<int>(now - it->second));
      decode_start_ms_.erase(decode_start_ms_.begin(), std::next(it));
    }
    if (last_render_ms_ >= 0) stats_.max_freeze_ms = std::max(stats_.max_freeze_ms, now - last_render_ms_);
    last_render_ms_ = now;
    ++stats_.frames_rendered;
    ++window_rendered_;
    sink = config_.renderer;
  }
  if (sink) sink->OnFrame(frame);
}

void VideoReceiveStream::DeliverRtcp(std::span<const uint8_t> packet) {
  auto compound = rtcp::CompoundPacket::Parse(packet);
  if (!compound) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& sr : compound->sender_reports) {
    if (sr.sender_ssrc == config_.remote_ssrc) statistician_.OnSenderReport(sr.ntp, Now());
  }
}

void VideoReceiveStream::Process() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = Now();
  if (config_.nack_enabled) {
    auto retry = nack_.Process(now);
    if (!retry.empty()) SendNackLocked(retry);
  }
  const int64_t wait = last_render_ms_ < 0 ? kMaxWaitForKeyFrameMs : kMaxWaitForRecoveryMs;
  const bool stalled_frames = frame_buffer_.NeedsKeyFrame() && frame_buffer_.waiting_since_ms() >= 0 &&
                              now - frame_buffer_.waiting_since_ms() > wait;
  const bool stalled_packets = packet_buffer_.size() > 0 && last_render_ms_ >= 0 &&
                               now - last_render_ms_ > kMaxWaitForFrameMs + wait;
  if (stalled_frames || stalled_packets) RequestKeyFrameLocked(now);
  if (statistician_.packets_received() > 0 &&
      (last_rr_ms_ < 0 || now - last_rr_ms_ >= kRtcpIntervalMs)) {
    last_rr_ms_ = now;
    SendReceiverReportLocked(now);
  }
  if (feedback_started_ && (last_feedback_ms_ < 0 || now - last_feedback_ms_ >= kFeedbackIntervalMs)) {
    SendTransportFeedbackLocked(now);
  }
  if (rate_window_start_ms_ < 0) rate_window_start_ms_ = now;
  if (now - rate_window_start_ms_ >= 1000) {
    const double secs = static_cast<double>(now - rate_window_start_ms_) / 1000.0;
    stats_.network_frame_rate = window_received_ / secs;
    stats_.decode_frame_rate = window_decoded_ / secs;
    stats_.render_frame_rate = window_rendered_ / secs;
    window_received_ = window_decoded_ = window_rendered_ = 0;
    rate_window_start_ms_ = now;
  }
}

void VideoReceiveStream::SendNackLocked(const std::vector<uint16_t>& seqs) {
  rtcp::Nack nack;
  nack.sender_ssrc = config_.local_ssrc;
  nack.media_ssrc = config_.remote_ssrc;
  nack.packet_ids = seqs;
  std::vector<uint8_t> out;
  rtcp::ReceiverReport rr;
  rr.sender_ssrc = config_.local_ssrc;
  rr.Build(&out);  // a compound packet starts with a report (RFC 3550 section 6.1)
  nack.Build(&out);
  ++stats_.nack_packets_sent;
  stats_.nacks_requested += static_cast<uint32_t>(seqs.size());
  if (config_.transport) config_.transport->SendRtcp(out);
}

void VideoReceiveStream::RequestKeyFrameLocked(int64_t now_ms) {
  if (last_key_request_ms_ >= 0 && now_ms - last_key_request_ms_ < kMaxWaitForKeyFrameMs) return;
  last_key_request_ms_ = now_ms;
  std::vector<uint8_t> out;
  rtcp::ReceiverReport rr;
  rr.sender_ssrc = config_.local_ssrc;
  rr.Build(&out);
  rtcp::Pli pli{config_.local_ssrc, config_.remote_ssrc};
  pli.Build(&out);
  ++stats_.plis_sent;
  RTC_LOG(LS_INFO) << "[jb] key frame request for ssrc " << config_.remote_ssrc;
  if (config_.transport) config_.transport->SendRtcp(out);
}

void VideoReceiveStream::SendReceiverReportLocked(int64_t now_ms) {
  std::vector<uint8_t> out;
  rtcp::ReceiverReport rr;
  rr.sender_ssrc = config_.local_ssrc;
  rr.report_blocks.push_back(statistician_.CreateReportBlock(now_ms));
  rr.Build(&out);
  rtcp::Sdes sdes;
  sdes.chunks.push_back({config_.local_ssrc, "mrtc-recv"});
  sdes.Build(&out);
  if (config_.transport) config_.transport->SendRtcp(out);
}

void VideoReceiveStream::SendTransportFeedbackLocked(int64_t now_ms) {
  last_feedback_ms_ = now_ms;
  if (!feedback_started_ || feedback_.received_packets().empty()) return;
  feedback_.sender_ssrc = config_.local_ssrc;
  feedback_.media_ssrc = config_.remote_ssrc;
  feedback_.feedback_sequence = feedback_count_++;
  std::vector<uint8_t> out;
  feedback_.Build(&out);
  const uint16_t next = static_cast<uint16_t>(feedback_.base_sequence() + feedback_.packet_status_count());
  feedback_started_ = false;
  feedback_.SetBase(next, now_ms * 1000);
  if (config_.transport) config_.transport->SendRtcp(out);
}

VideoReceiveStream::Stats VideoReceiveStream::GetStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Stats s = stats_;
  s.packets_received = statistician_.packets_received();
  s.bytes_received = statistician_.bytes_received();
  s.packets_lost = statistician_.cumulative_lost();
  s.decode_ms = timing_.decode_ms();
  s.jitter_buffer_ms = frame_buffer_.jitter_ms();
  s.target_delay_ms = timing_.TargetVideoDelay();
  s.render_delay_ms = timing_.render_delay_ms();
  return s;
}

}  // namespace webrtc
