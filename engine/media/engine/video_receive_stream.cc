#include "engine/media/engine/video_receive_stream.h"

#include <algorithm>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"
#include "engine/modules/audio_coding/neteq/playout_values.h"
#include "engine/modules/video_coding/h264_frame_assembler.h"
#include "engine/modules/video_coding/h265_frame_assembler.h"
#include "engine/modules/video_coding/sei_timestamp_sync.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/native_setting.h"
#include "platform/dispatch/clock.h"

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
      frame_buffer_(&timing_, config_.wall_clock),
      bframe_enabled_(field_trial::IsEnabled("MRTC.Player.BFrame")),
      timestamp_map_(bframe_enabled_) {
  packet_buffer_.SetTiming(&timing_);
  FirstVideoFrameFlag().store(false);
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
  FirstVideoFrameFlag().store(false);
}

int64_t VideoReceiveStream::WallNow() const {
  return config_.wall_clock ? config_.wall_clock() : platform::dispatch::RealClock()->WallTimeMillis();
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
    if (NativeSetting::GetInstance()->TakeClearVideoTransport(packet.Ssrc())) {
      // The SSRC now carries another feed: its numbering starts over too.
      packet_buffer_.Clear();
      frame_buffer_.Clear();
      nack_ = NackRequester();
      last_unwrapped_.reset();
      drop_until_keyframe_ = true;
      awaiting_first_payload_ = true;
      RTC_LOG(LS_INFO) << "[jb] clear packet buffer, seq:" << packet.SequenceNumber()
                       << " timestamp:" << packet.Timestamp() << " ssrc:" << packet.Ssrc();
    }
    if (statistician_.packets_received() == 0) {
      stats_.first_video_packet_recv_ts = WallNow();
      RTC_LOG(LS_INFO) << "[jb] first video packet, ssrc:" << packet.Ssrc() << " seq:" << seq;
    }
    statistician_.OnRtpPacket(seq, packet.Timestamp(), bytes.size(), recovered, now);
    if (const int sli_id = config_.extensions.GetId(kRtpExtensionSli); sli_id != 0) {
      statistician_.OnSliExtension(packet.FindExtension(sli_id));
    } else {
      statistician_.OnSliExtension({});
    }
    if (payload.empty()) {
      RTC_LOG(LS_INFO) << "OnReceivedPayloadData. 3";
      return;
    }
    auto parsed = depacketizer_->Parse(payload);
    if (!parsed) return;
    const int64_t unwrapped = Unwrap(seq);
    const bool key = parsed->video_header.frame_type == VideoFrameType::kVideoFrameKey;
    if (awaiting_first_payload_) {
      awaiting_first_payload_ = false;
      // Joined inside a frame, or at a delta frame: nothing decodes before a key frame, so ask at
      // once rather than after the first discarded frames (the retries of Process stay).
      if (drop_until_keyframe_ && !(key && parsed->video_header.is_first_packet_in_frame)) {
        dropping_since_ms_ = now;
        RTC_LOG(LS_INFO) << "[jb] stream starts without a key frame, seq:" << seq;
        RequestKeyFrameLocked(now);
      }
    }
    int times_nacked = 0;
    if (config_.nack_enabled) {
      auto nack = nack_.OnReceivedPacket(unwrapped, key, recovered, now);
      if (!nack.nack_now.empty()) SendNackLocked(nack.nack_now);
      if (nack.request_key_frame) RequestKeyFrameLocked(now);
      times_nacked = nack.times_nacked;
    }
    video_coding::ReceivedVideoPacket rp;
    rp.seq_num = unwrapped;
    rp.timestamp = packet.Timestamp();
    rp.marker = packet.Marker();
    rp.receive_time_ms = now;
    rp.times_nacked = times_nacked;
    rp.decoding_time = packet.GetDecodingTimestamp();
    rp.composition_time = packet.GetVideoCompositionTime();
    if (parsed->video_header.codec == kVideoCodecH265) {
      auto fixed = h265_tracker_.CopyAndFixBitstream(parsed->video_payload.data(), parsed->video_payload.size(),
                                                     &parsed->video_header);
      if (fixed.action == video_coding::H265VpsSpsPpsTracker::kRequestKeyframe) {
        SendNackLocked({seq});
        RequestKeyFrameLocked(now);
      }
      if (fixed.action != video_coding::H265VpsSpsPpsTracker::kInsert) {
        RTC_LOG(LS_INFO) << "OnReceivedPayloadData packet out-of-order drop action: " << int(fixed.action)
                         << " seq_num:" << seq << " packet->timestamp:" << packet.Timestamp();
        return;
      }
      // The frame assembler makes the Annex B form from the RTP payloads.
    }
    rp.payload = std::move(parsed->video_payload);
    rp.video_header = std::move(parsed->video_header);
    OnInsertedPacketLocked(packet_buffer_.InsertPacket(std::move(rp)), now, &to_decode);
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
    if (VCMFrameInformation* info = timestamp_map_.Pop(frame.timestamp_rtp)) {
      timing_.StopDecodeTimer(static_cast<int>(now - info->decode_start_ms));
      if (info->ntp_time_ms != -1) {
        if (cached_ntp_offset_ms_ == -1) {
          cached_ntp_offset_ms_ = GetNtpTimeOffsetMs();  // a later frame measures
        } else {
          const int64_t render_offset = std::max<int64_t>(now - info->render_time_ms, 0);
          const int64_t local_ntp = cached_ntp_offset_ms_ + WallNow();
          const int64_t delay =
              local_ntp > info->ntp_time_ms
                  ? static_cast<int32_t>(local_ntp - info->ntp_time_ms + render_offset)
                  : 0;
          timing_.SetEndToEndDelay(delay);
          RTC_LOG(LS_INFO) << "end_to_end_delay: " << delay << ", now_ms:" << now
                           << ", render_offset:" << render_offset << ", frame->render_ms:" << info->render_time_ms;
        }
      }
    }
    if (last_render_ms_ >= 0) stats_.max_freeze_ms = std::max(stats_.max_freeze_ms, now - last_render_ms_);
    last_render_ms_ = now;
    ++stats_.frames_rendered;
    ++window_rendered_;
    sink = config_.renderer;
  }
  if (!FirstVideoFrameFlag().load()) {
    FirstVideoFrameFlag().store(true);
    RTC_LOG(LS_WARNING) << "VideoReceiveStream first video frame is going to decode.";
  }
  if (sink) sink->OnFrame(frame);
}

void VideoReceiveStream::OnInsertedPacketLocked(video_coding::PacketBuffer::InsertResult result, int64_t now,
                                                std::vector<PendingDecode>* to_decode) {
  if (drop_until_keyframe_ && !result.frames.empty() && !result.frames.front().is_key_frame) {
    size_t packets = 0;
    for (const auto& f : result.frames) packets += f.packets.size();
    RTC_LOG(LS_INFO) << "[jb] drop until key frame, remove packets:" << packets;
    if (dropping_since_ms_ < 0) dropping_since_ms_ = now;
    return;  // its buffer-cleared flag goes with it
  }
  if (result.buffer_cleared) RequestKeyFrameLocked(now);
  bool first = true;
  for (auto& frame : result.frames) {
    frame.nacked_packets = 0;
    for (const auto& p : frame.packets) {
      if (p.times_nacked > 0) ++frame.nacked_packets;
    }
    if (frame.is_key_frame) {
      if (config_.nack_enabled && result.gop_stats.oldest_missing_seq != 0 &&
          nack_.GetNackInfo(result.gop_stats.oldest_missing_seq, now, &result.nack_info)) {
        RTC_LOG(LS_WARNING) << "[jb] nack most retries:" << result.nack_info.retries
                            << ", elapse:" << result.nack_info.elapsed_ms
                            << ", (packet missed seq:" << result.nack_info.seq_num
                            << ", max rtt:" << result.nack_info.max_nack_interval_ms << ")";
      }
      drop_until_keyframe_ = false;
      dropping_since_ms_ = -1;
    }
    frame.frames_found = first ? result.frames_found : 0;
    frame.gop_stats = result.gop_stats;
    frame.nack_info = result.nack_info;
    if (result.gop_stats.packets_missed > 0) {
      stats_.gop_stats = result.gop_stats;
      stats_.nack_info = result.nack_info;
    }
    first = false;
    OnCompleteFrameLocked(&frame);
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
      pd.image._frameType = d.frame.is_key_frame ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
      pd.image._encodedWidth = d.frame.width;
      pd.image._encodedHeight = d.frame.height;
      pd.image.flv_pts_ms = d.frame.flv_pts_ms;
      pd.image.flv_dts_ms = d.frame.flv_dts_ms;
      pd.image.has_flv_timestamps = d.frame.has_flv_timestamps;
      pd.render_time_ms = d.render_time_ms;
      // The decode record: render time, the sender's SEI time, the presentation time.
      VCMFrameInformation& info = frame_infos_[frame_info_index_];
      frame_info_index_ = (frame_info_index_ + 1) % (bframe_enabled_ ? frame_infos_.size() : frame_infos_.size() / 2);
      info.render_time_ms = d.render_time_ms;
      info.decode_start_ms = now;
      info.ntp_time_ms = -1;
      info.flv_pts_ms = d.frame.flv_pts_ms;
      info.ntp_time_ms = ParseSeiNtpTimestamp(d.frame.codec, {pd.image.data(), pd.image.size()});
      timestamp_map_.Add(d.frame.timestamp, &info);
      to_decode->push_back(std::move(pd));
    }
  }
}

void VideoReceiveStream::OnCompleteFrameLocked(video_coding::AssembledFrame* frame) {
  if (!bframe_enabled_ || frame->packets.empty()) return;
  for (const auto& p : frame->packets) {
    if (p.decoding_time && p.composition_time) {
      frame->flv_pts_ms = static_cast<uint32_t>(*p.decoding_time + *p.composition_time);
      frame->timestamp = *p.decoding_time * 90;
      frame->flv_dts_ms = *p.decoding_time;
      frame->has_flv_timestamps = true;
      return;
    }
  }
  frame->flv_pts_ms = frame->timestamp;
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
  // Frames discarded while waiting for a key frame never reach the frame buffer: ask here.
  const bool stalled_dropping = drop_until_keyframe_ && dropping_since_ms_ >= 0 &&
                                now - dropping_since_ms_ > kMaxWaitForKeyFrameMs;
  if (stalled_frames || stalled_packets || stalled_dropping) RequestKeyFrameLocked(now);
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
  s.end_to_end_delay_ms = timing_.EndToEndDelay();
  s.current_delay_ms = timing_.current_delay_ms();
  s.jb = frame_buffer_.stats();
  s.sli = statistician_.last_sli();
  return s;
}

}  // namespace webrtc
