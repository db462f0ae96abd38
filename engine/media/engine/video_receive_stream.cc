/*
 * Receives one video stream, from RTP packets to rendered frames, and sends the RTCP feedback it
 * needs. DeliverRtp sorts packets into frames and a frame buffer, DecodeTask feeds due frames to
 * the decoder, Decoded queues the pictures and RenderTask hands them to the sink. Process must be
 * called regularly, as it drives NACK retries, key frame requests, reports, rates and lip sync.
 * Almost all state is under mutex_, and methods ending in Locked expect it held; decode_mutex_
 * covers decoder calls and is taken first when both are needed. The decoder, the sink and the
 * audio source are called without mutex_, since they may call back.
 */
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
// Used in two ways: how long to wait for a first picture, and the least time between two key frame
// requests.
constexpr int64_t kMaxWaitForKeyFrameMs = 200;
// Once the stream has decoded, a gap first gets time for NACK retries (a few RTTs).
constexpr int64_t kMaxWaitForRecoveryMs = 600;
// Added to the recovery wait when packets sit in the buffer but nothing is rendered, which makes
// 500 + 600 = 1100 ms.
constexpr int64_t kMaxWaitForFrameMs = 500;
// A decoded frame never waits longer than this for its render time.
constexpr int64_t kMaxRenderWaitMs = 500;
constexpr int64_t kSyncIntervalMs = 1000;
constexpr int64_t kAudioArrivalPollMs = 250;
constexpr int64_t kLossWindowMs = 1000;

constexpr int64_t kNtpOffsetSeconds = 2208988800;  // 1900 to 1970

// Whole seconds go to the upper 32 bits and the rest, in units of 1/2^32 s, to the lower. For 1500
// ms the seconds are 1 + 2208988800 and the fraction is 500 * 2^32 / 1000 = 2^31.
uint64_t NtpFromMs(int64_t unix_ms) {
  const uint64_t seconds = static_cast<uint64_t>(unix_ms / 1000 + kNtpOffsetSeconds);
  const uint64_t fraction = static_cast<uint64_t>(unix_ms % 1000) * (uint64_t{1} << 32) / 1000;
  return (seconds << 32) | fraction;
}

// NTP time (RFC 3550 4) in ms since 1900.
int64_t NtpToMs(uint64_t ntp) {
  // The fraction is multiplied before the shift so that milliseconds survive: 2^31 * 1000 >> 32 is
  // 500. The product stays below 2^42 and cannot overflow.
  return static_cast<int64_t>(ntp >> 32) * 1000 + static_cast<int64_t>(((ntp & 0xFFFFFFFF) * 1000) >> 32);
}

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
  // With an outside task_poster the owner decides where tasks run, so no queue is created.
  if (!config_.task_poster) decode_queue_ = std::make_unique<TaskQueue>("DecodingQueue");
  // Cleared at both ends of the stream's life and set by RenderTask, so it tells whether a picture
  // has come out since.
  FirstVideoFrameFlag().store(false);
  stats_.ssrc = config_.remote_ssrc;
  stats_.codec_name = config_.codec_name;
  // A null decoder is accepted: packets are still received, counted and reported on, and
  // DecodeTask discards the frames.
  if (decoder_) {
    decoder_->RegisterDecodeCompleteCallback(this);
    stats_.decoder_implementation_name = decoder_->ImplementationName();
  }
}

VideoReceiveStream::~VideoReceiveStream() {
  // No new decode or render step from here. A decode running now finishes first; then the
  // decoder stops (its callback waits for a frame it is delivering); then the queue goes, after
  // the step it may still be running (a post from it goes nowhere).
  alive_->SetNotAlive();
  if (decoder_) {
    std::lock_guard<std::mutex> decode_lock(decode_mutex_);
    decoder_->Release();
    decoder_->RegisterDecodeCompleteCallback(nullptr);
  }
  // The queue is moved out under the lock but destroyed after it. A step still running may call
  // PostTask, which takes queue_mutex_, and would block forever if the destructor waited for it
  // with that mutex held.
  std::unique_ptr<TaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue = std::move(decode_queue_);
  }
  queue.reset();
  FirstVideoFrameFlag().store(false);
}

int64_t VideoReceiveStream::WallNow() const {
  return config_.wall_clock ? config_.wall_clock() : platform::dispatch::RealClock()->WallTimeMillis();
}

// Extends 16-bit sequence numbers to 64 bits by choosing the value closest to the highest seen so
// far. A first packet 65535 becomes 131071. For the next, 0, the candidate is 65536, which lies
// more than 0x8000 behind, so 0x10000 is added and the result is 131072.
int64_t VideoReceiveStream::Unwrap(uint16_t seq) {
  if (!last_unwrapped_) {
    last_unwrapped_ = int64_t{seq} + 0x10000;  // room for packets just before the first
    return *last_unwrapped_;
  }
  int64_t candidate = (*last_unwrapped_ & ~int64_t{0xFFFF}) | seq;
  if (candidate - *last_unwrapped_ > 0x8000) candidate -= 0x10000;
  if (*last_unwrapped_ - candidate > 0x8000) candidate += 0x10000;
  // Only newer packets move the reference, so a late one cannot pull it back.
  if (candidate > *last_unwrapped_) last_unwrapped_ = candidate;
  return candidate;
}

// Takes one packet through the feedback log, RTX unwrapping, statistics, NACK tracking and the
// packet buffer. It all happens under mutex_, including any RTCP sent on the way, so the transport
// must not call back into the stream from SendRtcp.
void VideoReceiveStream::DeliverRtp(std::span<const uint8_t> bytes) {
  RtpPacket packet(&config_.extensions);
  if (!packet.Parse(bytes) || !depacketizer_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = Now();
    if (config_.transport_cc) {
      // Logged before the SSRC and payload type checks, so retransmissions and padding appear in
      // the feedback as well.
      if (auto tseq = packet.GetTransportSequenceNumber()) {
        if (!feedback_started_) {
          feedback_.SetBase(*tseq, now * 1000);
          feedback_started_ = true;
        }
        // False means the current message cannot take this packet. What was gathered is sent, and
        // a new message starts at this packet; the flag has to be set again because sending clears
        // it.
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
      // The payload type must be known to belong to a media format, and two bytes are needed for
      // the original number.
      if (payload.size() < 2 || media_pt == config_.rtx_associated_payload_types.end()) return;
      // Bytes 0x12 0x34 give sequence number 0x1234 = 4660. From here on the packet is handled
      // under its original number, so it fills the hole it was resent for.
      seq = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
      payload = payload.subspan(2);
      recovered = true;
      ++stats_.rtx_packets_received;
      if (payload.empty()) return;  // padding only
    } else if (packet.Ssrc() != config_.remote_ssrc ||
               (packet.PayloadType() != config_.payload_type &&
                !config_.payload_types.count(packet.PayloadType()))) {
      // Packets of another SSRC or an unaccepted payload type end here, before they touch
      // statistics or buffers.
      return;
    }
    if (NativeSetting::GetInstance()->TakeClearVideoTransport(packet.Ssrc())) {
      // The SSRC now carries another feed: its numbering starts over too.
      packet_buffer_.Clear();
      ref_finder_.Reset();
      frame_buffer_.Clear();
      timing_.Reset();
      nack_ = NackRequester();
      // The network path is still the same, so the fresh requester gets the known round trip back
      // and its retries are timed properly from the start.
      if (has_rtt_) nack_.UpdateRtt(stats_.avg_rtt_ms);
      last_unwrapped_.reset();
      // Old reference frames are gone, so delta frames of the new feed are of no use until a key
      // frame arrives.
      drop_until_keyframe_ = true;
      awaiting_first_payload_ = true;
      RTC_LOG(LS_INFO) << "[jb] clear packet buffer, seq:" << packet.SequenceNumber()
                       << " timestamp:" << packet.Timestamp() << " ssrc:" << packet.Ssrc();
    }
    // Has to be tested before OnRtpPacket below, which makes the count non-zero.
    if (statistician_.packets_received() == 0) {
      stats_.first_video_packet_recv_ts = WallNow();
      RTC_LOG(LS_INFO) << "[jb] first video packet, ssrc:" << packet.Ssrc() << " seq:" << seq;
    }
    statistician_.OnRtpPacket(seq, packet.Timestamp(), bytes.size(), recovered, now);
    // Id 0 means the extension was not negotiated. An empty value is passed then, so the
    // statistician still hears of every packet.
    if (const int sli_id = config_.extensions.GetId(kRtpExtensionSli); sli_id != 0) {
      statistician_.OnSliExtension(packet.FindExtension(sli_id));
    } else {
      statistician_.OnSliExtension({});
    }
    if (payload.empty()) {
      RTC_LOG(LS_INFO) << "OnReceivedPayloadData. 3";
      // Padding takes a sequence number: it fills its hole and may let the next frame start.
      const int64_t unwrapped = Unwrap(seq);
      // A recovered packet is passed as -1: it counts as a sign of life but not in the loss
      // window.
      CountArrivalLocked(recovered ? -1 : unwrapped, now);
      if (config_.nack_enabled) nack_.OnReceivedPacket(unwrapped, false, recovered, now);
      OnInsertedPacketLocked(packet_buffer_.InsertPadding(unwrapped, now), now);
      for (auto& ready : ref_finder_.PaddingReceived(unwrapped)) InsertReadyFrameLocked(std::move(ready), now);
      // The filled hole may have made a waiting frame decodable, so the decoder looks again at
      // once.
      ScheduleDecodeLocked(now, 0);
      return;
    }
    auto parsed = depacketizer_->Parse(payload);
    if (!parsed) return;
    const int64_t unwrapped = Unwrap(seq);
    CountArrivalLocked(recovered ? -1 : unwrapped, now);
    const bool key = parsed->video_header.frame_type == VideoFrameType::kVideoFrameKey;
    if (awaiting_first_payload_) {
      awaiting_first_payload_ = false;
      // Joined inside a frame, or at a delta frame: nothing decodes before a key frame, so ask at
      // once rather than after the first discarded frames (the retries of Process stay).
      if (drop_until_keyframe_ && !(key && parsed->video_header.is_first_packet_in_frame)) {
        // Starts the clock that Process checks, so the request is repeated if no key frame
        // follows.
        dropping_since_ms_ = now;
        RTC_LOG(LS_INFO) << "[jb] stream starts without a key frame, seq:" << seq;
        RequestKeyFrameLocked(now);
      }
    }
    int times_nacked = 0;
    if (config_.nack_enabled) {
      auto nack = nack_.OnReceivedPacket(unwrapped, key, recovered, now);
      // New gaps are requested right here rather than at the next Process call, which saves
      // waiting time.
      if (!nack.nack_now.empty()) SendNackLocked(nack.nack_now);
      if (nack.request_key_frame) RequestKeyFrameLocked(now);
      // Travels with the packet, so that a finished frame knows how many of its packets had to be
      // asked for again.
      times_nacked = nack.times_nacked;
    }
    video_coding::ReceivedVideoPacket rp;
    // The unwrapped number lets the buffer order packets across the 16-bit wraparound.
    rp.seq_num = unwrapped;
    rp.timestamp = packet.Timestamp();
    rp.marker = packet.Marker();
    rp.receive_time_ms = now;
    rp.times_nacked = times_nacked;
    rp.decoding_time = packet.GetDecodingTimestamp();
    rp.composition_time = packet.GetVideoCompositionTime();
    if (parsed->video_header.codec == kVideoCodecH265) {
      // Runs on the payload before it is moved into rp below; the order matters, since the move
      // leaves parsed without data.
      auto fixed = h265_tracker_.CopyAndFixBitstream(parsed->video_payload.data(), parsed->video_payload.size(),
                                                     &parsed->video_header);
      if (fixed.action == video_coding::H265VpsSpsPpsTracker::kRequestKeyframe) {
        // Asks for this very packet again as well as for a key frame, as either may let decoding
        // go on.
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
    OnInsertedPacketLocked(packet_buffer_.InsertPacket(std::move(rp)), now);
    ScheduleDecodeLocked(now, 0);
  }
}

// Runs a task later on the outside poster or the own queue. Each task is wrapped in a check of the
// shared alive flag, which it co-owns, so one that fires after the stream is gone can still read
// the flag and does nothing.
void VideoReceiveStream::PostTask(std::function<void()> task, int64_t delay_ms) {
  auto guarded = [alive = alive_, task = std::move(task)] {
    if (alive->alive()) task();
  };
  if (config_.task_poster) {
    config_.task_poster(std::move(guarded), delay_ms);
    return;
  }
  std::lock_guard<std::mutex> lock(queue_mutex_);
  // The destructor empties decode_queue_ first, so a task posted during teardown is dropped here.
  if (decode_queue_) decode_queue_->PostDelayedTask(std::move(guarded), delay_ms);
}

// Keeps at most one useful wake-up pending. With one due at 1000, a request for 1020 is ignored
// and one for 980 is posted in addition; the task for 1000 still runs and just looks again.
// Negative delays count as zero.
void VideoReceiveStream::ScheduleDecodeLocked(int64_t now, int64_t delay_ms) {
  const int64_t due = now + std::max<int64_t>(delay_ms, 0);
  if (decode_scheduled_at_ >= 0 && decode_scheduled_at_ <= due) return;
  decode_scheduled_at_ = due;
  PostTask([this] { DecodeTask(); }, due - now);
}

// Works in two phases: it picks due frames under mutex_, then decodes them under decode_mutex_
// alone. Decoding with mutex_ held would block, because Decoded takes that mutex.
void VideoReceiveStream::DecodeTask() {
  std::vector<PendingDecode> to_decode;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before anything else, or the ScheduleDecodeLocked call below would take this running
    // task for a pending one and not post.
    decode_scheduled_at_ = -1;
    const int64_t now = Now();
    int64_t wait = -1;
    while (auto d = frame_buffer_.NextFrame(now, &wait)) {
      if (auto pd = MakePendingDecodeLocked(std::move(*d), now)) to_decode.push_back(std::move(*pd));
    }
    // A frame exists but is not due yet: come back when it is. Otherwise the next arriving packet
    // triggers the next look.
    if (wait > 0) ScheduleDecodeLocked(now, wait);
    stats_.frames_dropped = frame_buffer_.frames_dropped();
  }
  if (to_decode.empty() || !decoder_) return;
  std::lock_guard<std::mutex> decode_lock(decode_mutex_);
  if (!alive_->alive()) return;  // the decoder was released meanwhile
  // Set up on the first real decode, so the decoder is initialised on the thread that uses it and
  // not in the constructor.
  if (!decoder_initialized_) {
    decoder_->InitDecode(CreateDecoderVideoCodec(config_.codec_name), 1);
    decoder_initialized_ = true;
  }
  for (auto& pd : to_decode) {
    // A failed frame leaves later ones without a reference, so a key frame is asked for. The loop
    // goes on, and repeated failures are held back by the limit in RequestKeyFrameLocked.
    if (decoder_->Decode(pd.image, false, pd.render_time_ms) != 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      RequestKeyFrameLocked(Now());
    }
  }
}

// Wakes RenderTask early by the render delay. At now = 1000 with a delay of 10, a picture for 1200
// gives a wake-up at 1190; one for 9000 is capped to 1500, and one already late gives 1000.
void VideoReceiveStream::ScheduleRenderLocked(int64_t now) {
  if (render_queue_.empty()) return;
  const int64_t due =
      std::clamp<int64_t>(render_queue_.front().render_time_ms - timing_.render_delay_ms(), now, now + kMaxRenderWaitMs);
  if (render_scheduled_at_ >= 0 && render_scheduled_at_ <= due) return;
  render_scheduled_at_ = due;
  PostTask([this] { RenderTask(); }, due - now);
}

// Takes every picture that is due from the front of the queue and passes it to the sink after
// unlocking. The queue keeps the order in which the decoder delivered pictures, and a front that
// is not due holds back those behind it.
void VideoReceiveStream::RenderTask() {
  std::vector<VideoFrame> due;
  VideoSinkInterface* sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    render_scheduled_at_ = -1;
    const int64_t now = Now();
    // A picture more than 500 ms ahead is taken at once too, since such a render time is not
    // credible: at now = 1000 with a delay of 10, one for 1600 is due at 1590, beyond 1500, and
    // goes out now.
    while (!render_queue_.empty() &&
           (render_queue_.front().render_time_ms - timing_.render_delay_ms() <= now ||
            render_queue_.front().render_time_ms - timing_.render_delay_ms() > now + kMaxRenderWaitMs)) {
      due.push_back(std::move(render_queue_.front()));
      render_queue_.pop_front();
      // The longest gap between two rendered pictures over the stream's life. The first picture
      // only sets the starting point.
      if (last_render_ms_ >= 0) stats_.max_freeze_ms = std::max(stats_.max_freeze_ms, now - last_render_ms_);
      last_render_ms_ = now;
      ++stats_.frames_rendered;
      ++window_rendered_;
    }
    ScheduleRenderLocked(now);
    // The sink pointer is read under the lock and called without it, so the sink may call GetStats
    // from OnFrame.
    sink = config_.renderer;
  }
  if (due.empty()) return;
  if (!FirstVideoFrameFlag().load()) {
    FirstVideoFrameFlag().store(true);
    RTC_LOG(LS_WARNING) << "VideoReceiveStream first video frame is going to decode.";
  }
  if (sink) {
    for (const auto& frame : due) sink->OnFrame(frame);
  }
}

// Called by the decoder with a finished picture. It finds the record that MakePendingDecodeLocked
// stored under the RTP timestamp, takes the planned render time and decode start from it, and
// queues the picture. Without a record the picture is rendered as soon as possible.
void VideoReceiveStream::Decoded(const VideoFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = Now();
  ++stats_.frames_decoded;
  ++window_decoded_;
  stats_.frame_width = frame.width();
  stats_.frame_height = frame.height();
  VideoFrame out = frame;
  out.render_time_ms = now;
  if (VCMFrameInformation* info = timestamp_map_.Pop(frame.timestamp_rtp)) {
    out.render_time_ms = info->render_time_ms;
    // Measured from the moment the frame was picked, so waiting behind other frames of the same
    // batch counts as decode time.
    timing_.StopDecodeTimer(static_cast<int>(now - info->decode_start_ms));
    if (info->ntp_time_ms != -1) {
      // -1 marks the offset as not yet known. The first frame with a sender time only fetches it,
      // and a delay is worked out from the next one on.
      if (cached_ntp_offset_ms_ == -1) {
        cached_ntp_offset_ms_ = GetNtpTimeOffsetMs();  // a later frame measures
      } else {
        // How late the picture already is against its plan; an early one counts as 0.
        const int64_t render_offset = std::max<int64_t>(now - info->render_time_ms, 0);
        const int64_t local_ntp = cached_ntp_offset_ms_ + WallNow();
        // With a local NTP time of 5000, a sender time of 4800 and a picture 30 ms late, the delay
        // is 200 + 30 = 230. If the sender's clock is ahead of ours the result is 0 and not
        // negative.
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
  render_queue_.push_back(std::move(out));
  ScheduleRenderLocked(now);
}

// Takes over what the packet buffer completed: decides whether frames may be used yet, attaches
// loss and NACK details, and passes them through the reference finder into the frame buffer.
void VideoReceiveStream::OnInsertedPacketLocked(video_coding::PacketBuffer::InsertResult result, int64_t now) {
  if (drop_until_keyframe_ && !result.frames.empty() && !result.frames.front().is_key_frame) {
    size_t packets = 0;
    for (const auto& f : result.frames) packets += f.packets.size();
    RTC_LOG(LS_INFO) << "[jb] drop until key frame, remove packets:" << packets;
    // Set only by the first discarded frame, so Process measures the whole wait and not the time
    // since the latest drop.
    if (dropping_since_ms_ < 0) dropping_since_ms_ = now;
    return;  // its buffer-cleared flag goes with it
  }
  // Clearing the buffer threw packets away, so decoding can resume only from a key frame.
  if (result.buffer_cleared) RequestKeyFrameLocked(now);
  bool first = true;
  for (auto& frame : result.frames) {
    frame.nacked_packets = 0;
    for (const auto& p : frame.packets) {
      if (p.times_nacked > 0) ++frame.nacked_packets;
    }
    if (frame.is_key_frame) {
      // Looked up when a key frame closes the previous group, to record how hard the oldest
      // missing packet was fought for.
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
    // The count belongs to the whole result; giving it to the first frame alone keeps it from
    // being added up several times.
    frame.frames_found = first ? result.frames_found : 0;
    frame.gop_stats = result.gop_stats;
    frame.nack_info = result.nack_info;
    // The statistics keep the last group that had losses, so a clean one does not wipe the
    // details.
    if (result.gop_stats.packets_missed > 0) {
      stats_.gop_stats = result.gop_stats;
      stats_.nack_info = result.nack_info;
    }
    first = false;
    // Must come before ManageFrame: it may replace the frame's timestamp, and the frame is moved
    // away there.
    OnCompleteFrameLocked(&frame);
    ++stats_.frames_received;
    ++window_received_;
    // May return no frame, when a reference is missing and this one is stashed, or several, when
    // it releases stashed ones.
    for (auto& ready : ref_finder_.ManageFrame(std::move(frame))) InsertReadyFrameLocked(std::move(ready), now);
  }
  // Remembers since when frames have been stashed without a break. Process and the network grade
  // use it to notice a gap that does not close.
  if (ref_finder_.stashed() == 0) {
    ref_stash_since_ms_ = -1;
  } else if (ref_stash_since_ms_ < 0) {
    ref_stash_since_ms_ = now;
  }
}

void VideoReceiveStream::InsertReadyFrameLocked(video_coding::AssembledFrame frame, int64_t now) {
  // Nothing before a key frame is needed any more, so packets older than it are no longer asked
  // for.
  if (frame.is_key_frame) nack_.ClearUpTo(frame.first_seq_num);
  // Lip sync measures transport delay by this frame, so frames with resent packets are skipped, as
  // their late arrival would look like extra delay. The signed difference handles wraparound:
  // timestamp 5 after 0xFFFFFFF0 gives 21 and counts as newer.
  if (frame.nacked_packets == 0 &&
      (!latest_frame_ || static_cast<int32_t>(frame.timestamp - latest_frame_->second) > 0)) {
    latest_frame_ = {frame.last_receive_time_ms > 0 ? frame.last_receive_time_ms : now, frame.timestamp};
  }
  frame_buffer_.InsertFrame(std::move(frame), now);
}

// Joins the packets of a frame into one bitstream, describes it for the decoder and files the
// record that Decoded will look up. Returns nothing when no bitstream results; the caller then
// skips the frame.
std::optional<VideoReceiveStream::PendingDecode> VideoReceiveStream::MakePendingDecodeLocked(
    video_coding::FrameBuffer::Decodable d, int64_t now) {
  PendingDecode pd;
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
  if (annexb.empty()) return std::nullopt;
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
  // The records form a ring, of which only half is used without B-frames. A slot is overwritten
  // once the index comes round, so a record is valid only for that many later frames.
  frame_info_index_ = (frame_info_index_ + 1) % (bframe_enabled_ ? frame_infos_.size() : frame_infos_.size() / 2);
  info.render_time_ms = d.render_time_ms;
  info.decode_start_ms = now;
  info.flv_pts_ms = d.frame.flv_pts_ms;
  // Read from the assembled image, because the local bitstream has been moved into it above.
  info.ntp_time_ms = ParseSeiNtpTimestamp(d.frame.codec, {pd.image.data(), pd.image.size()});
  // The key equals the timestamp set on the image, which is how the decoded picture finds its way
  // back to this record.
  timestamp_map_.Add(d.frame.timestamp, &info);
  return pd;
}

// Applies only with the B-frame trial on. The first packet that carries both times decides:
// decoding time 1000 and composition time 80 give a presentation time of 1080 and an RTP timestamp
// of 1000 * 90 = 90000.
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
    if (sr.sender_ssrc != config_.remote_ssrc) continue;
    statistician_.OnSenderReport(sr.ntp, Now());
    // Pairs the sender's wall clock with its RTP clock. GetSyncInfo returns nothing until such a
    // pair exists.
    last_sr_ = {NtpToMs(sr.ntp), sr.rtp_timestamp};
  }
  for (const auto& xr : compound->extended_reports) {
    for (const auto& d : xr.dlrr) {
      if (d.ssrc != config_.local_ssrc) continue;
      // Only answers to one of our own remembered reports are used; others have no sending time to
      // compare with.
      auto sent = rrtr_sent_ms_.find(d.last_rr);
      if (sent == rrtr_sent_ms_.end()) continue;
      // The sender's holding time comes in units of 1/65536 s. Sent at 1000, answered at 1150 with
      // a value of 6554, which is 100 ms, the round trip is 50 ms. It is never reported below 1.
      const int64_t rtt = std::max<int64_t>(1, Now() - sent->second - int64_t{d.delay_since_last_rr} * 1000 / 65536);
      OnRttUpdateLocked(rtt);
    }
  }
}

// Tracks when the stream was last heard and the share of packets missing per window. A window is
// closed by the first original packet after it has lasted a second: first number 100, highest 199
// and 90 received give 100 expected and a loss of 0.1.
void VideoReceiveStream::CountArrivalLocked(int64_t seq, int64_t now) {
  last_arrival_ms_ = now;
  if (seq < 0) return;  // a resend says nothing about the loss
  if (loss_window_start_ms_ < 0) loss_window_start_ms_ = now;
  if (now - loss_window_start_ms_ >= kLossWindowMs && loss_window_first_seq_ >= 0) {
    const int64_t expected = loss_window_max_seq_ - loss_window_first_seq_ + 1;
    window_loss_ = expected > 0 ? std::clamp(1.0 - static_cast<double>(loss_window_received_) / expected, 0.0, 1.0) : 0;
    loss_window_start_ms_ = now;
    // The next window starts just above the highest number seen, so stragglers of the old one are
    // not counted in the new one.
    loss_window_first_seq_ = loss_window_max_seq_ + 1;
    loss_window_received_ = 0;
  }
  if (loss_window_first_seq_ < 0) loss_window_first_seq_ = seq;
  if (seq >= loss_window_first_seq_) {
    loss_window_max_seq_ = std::max(loss_window_max_seq_, seq);
    ++loss_window_received_;
  }
}

// Grades the connection from 0 to 8. The tests run from worst to mildest and the first match wins,
// so a gap of 1200 ms gives 6 whatever the loss is, and a loss of 0.25 without gaps gives 3.
int32_t VideoReceiveStream::NetworkDownLevelLocked(int64_t now) const {
  if (last_arrival_ms_ < 0 && audio_last_arrival_ms_ < 0) return 0;  // nothing to judge yet
  // The sender is heard when either of its streams arrives: a stopped camera is not a network.
  int64_t last = std::max(last_arrival_ms_, audio_last_arrival_ms_);
  const int64_t gap = now - last;
  if (gap >= 2500) return 8;
  if (gap >= 1500) return 7;
  if (gap >= 1000) return 6;
  const int64_t waiting = frame_buffer_.waiting_since_ms();
  // Packets arrive, yet no frame could be used for a second, which weighs as much as losing half
  // the packets.
  const bool stuck = (waiting >= 0 && now - waiting >= 1000) || (ref_stash_since_ms_ >= 0 && now - ref_stash_since_ms_ >= 1000);
  // The loss of a window that ended a while ago tells nothing of now.
  const double loss = now - loss_window_start_ms_ <= 2 * kLossWindowMs ? window_loss_ : 0;
  if (stuck || loss >= 0.5) return 5;
  if (gap >= 500 || loss >= 0.3) return 4;
  if (loss >= 0.2) return 3;
  if (loss >= 0.1) return 2;
  if (loss >= 0.05) return 1;
  return 0;
}

void VideoReceiveStream::OnRttUpdateLocked(int64_t rtt_ms) {
  nack_.UpdateRtt(rtt_ms);
  // The first sample is taken as it is, later ones weigh one eighth: an average of 80 and a sample
  // of 160 give (560 + 160) / 8 = 90. The NACK requester gets the raw sample instead.
  stats_.avg_rtt_ms = has_rtt_ ? (stats_.avg_rtt_ms * 7 + rtt_ms) / 8 : rtt_ms;
  has_rtt_ = true;
}

// Replacing or clearing the source starts lip sync afresh, with no extra delay on the video. The
// old source is called after unlocking, as it leads into other code.
void VideoReceiveStream::SetAudioSyncSource(SyncSource source) {
  SyncSource previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(audio_sync_);
    audio_sync_ = std::move(source);
    timing_.SetMinPlayoutDelay(0);
    sync_ = StreamSynchronization();
    stats_.min_playout_delay_ms = stats_.audio_min_playout_delay_ms = 0;
  }
  // The audio it held back no longer waits for this video.
  if (previous.set_minimum_delay) previous.set_minimum_delay(0);
}

// Describes this stream for the comparison with audio. It is empty until both a sender report and
// a frame without resent packets have been seen.
std::optional<StreamSyncInfo> VideoReceiveStream::GetSyncInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!last_sr_ || !latest_frame_) return std::nullopt;
  StreamSyncInfo info;
  info.latest_receive_time_ms = latest_frame_->first;
  info.latest_rtp_timestamp = latest_frame_->second;
  info.sr_ntp_ms = last_sr_->first;
  info.sr_rtp_timestamp = last_sr_->second;
  info.rtp_rate_hz = 90000;
  info.current_delay_ms = timing_.TargetVideoDelay();
  return info;
}

// Compares audio and video once per second and sets the minimum delay of each. The lock is dropped
// around the calls to the audio source and around GetSyncInfo, which locks mutex_ itself.
void VideoReceiveStream::UpdateSync(int64_t now) {
  SyncSource source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!audio_sync_ || (last_sync_ms_ >= 0 && now - last_sync_ms_ < kSyncIntervalMs)) return;
    // Stamped before the attempt, so one that fails for lack of data also waits a full second.
    last_sync_ms_ = now;
    source = audio_sync_;
  }
  const auto audio = source.info();
  const auto video = GetSyncInfo();
  if (!audio || !video) return;
  std::optional<StreamSynchronization::Delays> delays;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The source may have been removed while the lock was open; setting a delay now would undo the
    // reset.
    if (!audio_sync_) return;
    delays = sync_.ComputeDelays(*audio, *video);
    // Recorded even when no delay changes, so the statistics show the current offset.
    stats_.av_sync_offset_ms = sync_.last_offset_ms();
    if (!delays) return;
    timing_.SetMinPlayoutDelay(delays->video_ms);
    stats_.min_playout_delay_ms = delays->video_ms;
    stats_.audio_min_playout_delay_ms = delays->audio_ms;
  }
  if (source.set_minimum_delay) source.set_minimum_delay(delays->audio_ms);
}

// One round of periodic work, meant to be called far more often than its shortest interval. Each
// job keeps its own last time, where a negative value means never, so most jobs run on the first
// call that meets their conditions.
void VideoReceiveStream::Process() {
  UpdateSync(Now());
  SyncSource audio;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = Now();
    // Audio arrival is polled more often than lip sync runs, because the network grade reacts to
    // gaps as short as half a second.
    if (audio_sync_ && (last_audio_poll_ms_ < 0 || now - last_audio_poll_ms_ >= kAudioArrivalPollMs)) {
      last_audio_poll_ms_ = now;
      audio = audio_sync_;
    }
  }
  if (audio) {
    // Only the arrival matters here; a stream without sender reports yet still counts.
    const auto info = audio.info();
    std::lock_guard<std::mutex> lock(mutex_);
    if (info && info->latest_receive_time_ms > 0) audio_last_arrival_ms_ = info->latest_receive_time_ms;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = Now();
  if (config_.nack_enabled) {
    auto retry = nack_.Process(now);
    if (!retry.empty()) SendNackLocked(retry);
  }
  // Before the first picture there is nothing to preserve, so a key frame is asked for after 200
  // ms; later, resends get 600 ms first.
  const int64_t wait = last_render_ms_ < 0 ? kMaxWaitForKeyFrameMs : kMaxWaitForRecoveryMs;
  // Frames that cannot be decoded (or placed, for a gap before them) for too long.
  const int64_t waiting = frame_buffer_.waiting_since_ms();
  const bool stalled_frames = (waiting >= 0 && now - waiting > wait) ||
                              (ref_stash_since_ms_ >= 0 && now - ref_stash_since_ms_ > wait);
  const bool stalled_packets = packet_buffer_.size() > 0 && last_render_ms_ >= 0 &&
                               now - last_render_ms_ > kMaxWaitForFrameMs + wait;
  // Frames discarded while waiting for a key frame never reach the frame buffer: ask here.
  const bool stalled_dropping = drop_until_keyframe_ && dropping_since_ms_ >= 0 &&
                                now - dropping_since_ms_ > kMaxWaitForKeyFrameMs;
  // The conditions stay true on every call until something improves; RequestKeyFrameLocked limits
  // how often a request really goes out.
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
    // Divides by the time that really passed, since calls do not fall exactly on the second: 30
    // frames in 1004 ms give 29.88.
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
  // Counts messages, while the next counter adds the packets asked for: one NACK for three packets
  // adds 1 and 3.
  ++stats_.nack_packets_sent;
  stats_.nacks_requested += static_cast<uint32_t>(seqs.size());
  if (config_.transport) config_.transport->SendRtcp(out);
}

void VideoReceiveStream::RequestKeyFrameLocked(int64_t now_ms) {
  // After a request at 1000, one at 1150 is ignored and one at 1200 goes out. All callers can
  // therefore ask freely.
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

// Sends the reception report, the stream's name and a time stamp for measuring the round trip in
// one compound packet.
void VideoReceiveStream::SendReceiverReportLocked(int64_t now_ms) {
  std::vector<uint8_t> out;
  rtcp::ReceiverReport rr;
  rr.sender_ssrc = config_.local_ssrc;
  rr.report_blocks.push_back(statistician_.CreateReportBlock(now_ms));
  rr.Build(&out);
  rtcp::Sdes sdes;
  sdes.chunks.push_back({config_.local_ssrc, "mrtc-recv"});
  sdes.Build(&out);
  // A receiver's own round trip (RFC 3611 4.4): the sender answers with the time it held this.
  rtcp::ExtendedReports xr;
  xr.sender_ssrc = config_.local_ssrc;
  xr.rrtr_ntp = NtpFromMs(WallNow());
  xr.Build(&out);
  // The sender echoes only the middle 32 bits of the NTP time, so these are the key. The stored
  // value is from the stream's own clock, on which DeliverRtcp measures the elapsed time.
  rrtr_sent_ms_[static_cast<uint32_t>(*xr.rrtr_ntp >> 16)] = now_ms;
  while (rrtr_sent_ms_.size() > 8) rrtr_sent_ms_.erase(rrtr_sent_ms_.begin());
  if (config_.transport) config_.transport->SendRtcp(out);
}

// Sends the arrival times gathered since the last message. With nothing gathered it sends none and
// uses up no feedback number.
void VideoReceiveStream::SendTransportFeedbackLocked(int64_t now_ms) {
  last_feedback_ms_ = now_ms;
  if (!feedback_started_ || feedback_.received_packets().empty()) return;
  feedback_.sender_ssrc = config_.local_ssrc;
  feedback_.media_ssrc = config_.remote_ssrc;
  feedback_.feedback_sequence = feedback_count_++;
  std::vector<uint8_t> out;
  feedback_.Build(&out);
  const uint16_t next = static_cast<uint16_t>(feedback_.base_sequence() + feedback_.packet_status_count());
  // The next packet that carries a transport number sets a new base and starts the following
  // message.
  feedback_started_ = false;
  feedback_.SetBase(next, now_ms * 1000);
  if (config_.transport) config_.transport->SendRtcp(out);
}

// Copies the running counters, then fills in values that other members own, so these are current
// at the time of the call and not at the last packet.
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
  s.network_down_level = NetworkDownLevelLocked(Now());
  s.sli = statistician_.last_sli();
  return s;
}

}  // namespace webrtc
