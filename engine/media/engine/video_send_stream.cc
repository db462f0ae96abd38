/*
 * Takes captured frames through adaptation and encoding, packetises the encoder's output and sends
 * it, while incoming RTCP steers resends, key frames and the bitrate. OnFrame hands frames to the
 * encoder, which answers through OnEncodedImage; packets then reach SendPacketLocked, through the
 * pacer when it is enabled. Process must be called regularly: it drives pacing, sender reports,
 * rate updates and adaptation. State shared between threads is guarded by mutex_, and methods
 * ending in Locked expect it to be held. Calls into the encoder are made without it, because
 * OnEncodedImage takes the same non-recursive lock.
 */
#include "engine/media/engine/video_send_stream.h"

#include <libyuv.h>

#include <algorithm>

#include "engine/media/engine/degradation_preference.h"
#include "engine/modules/rtp_rtcp/source/network_detection_mode.h"
#include "engine/modules/rtp_rtcp/source/sli_extension.h"

#include "engine/modules/rtp_rtcp/source/rtcp_packet/bye.h"
#include "engine/rtc_base/logging.h"
#include "platform/dispatch/clock.h"

namespace webrtc {
namespace {

constexpr int64_t kRtcpIntervalMs = 1000;
// The encoder hears of a new bitrate or frame rate at most this often, however fast the estimate
// moves.
constexpr int64_t kRateUpdateIntervalMs = 500;
constexpr int64_t kNtpOffsetSeconds = 2208988800;  // 1900 to 1970

// Builds a 64-bit NTP time: whole seconds since 1900 in the upper half, the fraction in units of
// 2^-32 s in the lower. For example, 1500 ms gives 2208988801 seconds and a fraction of 2^31,
// which is half a second.
uint64_t NtpFromMs(int64_t ms) {
  const uint64_t seconds = static_cast<uint64_t>(ms / 1000 + kNtpOffsetSeconds);
  const uint64_t fraction = static_cast<uint64_t>(ms % 1000) * (uint64_t{1} << 32) / 1000;
  return (seconds << 32) | fraction;
}

}  // namespace

// Members are initialised in the order the class declares them, and the list depends on it:
// rtp_sender_ keeps values from config_ and is given a pointer to its extension map, and
// base_max_fps_ reads adapter_. The pacer's callback captures this and calls a Locked method, so
// the pacer may only be run with mutex_ held.
VideoSendStream::VideoSendStream(Config config, std::unique_ptr<VideoEncoder> encoder)
    : config_(std::move(config)),
      encoder_(std::move(encoder)),
      rtp_sender_(RtpSenderVideo::Config{config_.ssrc, config_.rtx_ssrc, config_.payload_type,
                                         config_.rtx_payload_type, config_.mid,
                                         config_.max_packet_size, &config_.extensions,
                                         static_cast<uint16_t>(config_.ssrc), 0}),
      pacer_([this](RtpPacketToSend p) { SendPacketLocked(std::move(p)); }),
      bwe_(config_.start_bitrate_bps, config_.min_bitrate_bps, config_.max_bitrate_bps),
      base_max_fps_(adapter_.max_framerate_request()) {
  screencast_ = config_.screencast;
  // Creates stream_adapter_, which Process and ApplyRestrictionLocked dereference without a null
  // check. It reads screencast_, so that has to be set first.
  SetDegradationPreference(config_.degradation_preference);
  // The service-level element always has its id (two-byte form), negotiated or not.
  config_.extensions.RegisterByType(kSliExtensionId, kRtpExtensionSli);
  pacer_.SetPacingRate(bwe_.target_bps());
  stats_.codec_name = config_.codec_name;
  stats_.ssrc = config_.ssrc;
  // Without an encoder the object still works for RTCP and stats, but OnFrame returns at once.
  stats_.encoder_failed = !encoder_;
  encoder_settings_ = ConfigureVideoEncoderSettings(config_.codec_name, screencast_);
  if (encoder_) {
    encoder_->RegisterEncodeCompleteCallback(this);
    stats_.encoder_implementation_name = encoder_->ImplementationName();
  }
}

// Sends no BYE; a caller that wants one calls SendBye first.
VideoSendStream::~VideoSendStream() {
  if (encoder_) {
    encoder_->Release();
    encoder_->RegisterEncodeCompleteCallback(nullptr);
  }
  // An encoded image being packetised on the encoder's thread finishes before the stream goes.
  std::lock_guard<std::mutex> lock(mutex_);
}

namespace {

// Centre crop to cropped_*, then scale to out_*; nullptr when the pixels cannot be made.
std::shared_ptr<platform::media::PixelBuffer> CropAndScale(const platform::media::PixelBuffer& in, int cropped_w,
                                                           int cropped_h, int out_w, int out_h) {
  using platform::media::PixelFormat;
  // The output keeps the input's pixel format, so one libyuv call per format is enough and no
  // conversion takes place.
  auto out = platform::media::PixelBuffer::Create(in.format(), out_w, out_h);
  if (!out) return nullptr;
  // Offsets are rounded down to even numbers because chroma has half the resolution; an odd offset
  // would shift colour against brightness. Cropping 1280 to 1274 gives 3, which becomes 2.
  const int x = ((in.width() - cropped_w) / 2) & ~1;
  const int y = ((in.height() - cropped_h) / 2) & ~1;
  if (in.format() == PixelFormat::kNV12) {
    const uint8_t* src_y = in.planeData(0) + y * in.planeStride(0) + x;
    // NV12 interleaves U and V, so a chroma row holds x bytes for x luma pixels: the row offset is
    // halved but the column offset is not.
    const uint8_t* src_uv = in.planeData(1) + (y / 2) * in.planeStride(1) + x;
    libyuv::NV12Scale(src_y, in.planeStride(0), src_uv, in.planeStride(1), cropped_w, cropped_h, out->planeData(0),
                      out->planeStride(0), out->planeData(1), out->planeStride(1), out_w, out_h,
                      libyuv::kFilterBilinear);
  } else {
    // Any format other than NV12 is read as three planes, with both chroma offsets halved.
    const uint8_t* src_y = in.planeData(0) + y * in.planeStride(0) + x;
    const uint8_t* src_u = in.planeData(1) + (y / 2) * in.planeStride(1) + x / 2;
    const uint8_t* src_v = in.planeData(2) + (y / 2) * in.planeStride(2) + x / 2;
    libyuv::I420Scale(src_y, in.planeStride(0), src_u, in.planeStride(1), src_v, in.planeStride(2), cropped_w,
                      cropped_h, out->planeData(0), out->planeStride(0), out->planeData(1), out->planeStride(1),
                      out->planeData(2), out->planeStride(2), out_w, out_h, libyuv::kFilterBilinear);
  }
  return out;
}

}  // namespace

// Resolves the preference together with the screencast flag and replaces the adapter if the
// outcome differs. It takes mutex_ itself, so it must not be called with the lock held.
void VideoSendStream::SetDegradationPreference(std::optional<DegradationPreference> preference) {
  cricket::DegradationInputs in;
  in.parameters = preference;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in.screencast = screencast_;
  }
  const DegradationPreference chosen = cricket::GetDegradationPreference(in);
  std::lock_guard<std::mutex> lock(mutex_);
  config_.degradation_preference = preference;
  // If the outcome is the one in force, the adapter keeps its counters and restriction, and only
  // the stored preference changes.
  if (stream_adapter_ && stream_adapter_->preference() == chosen) return;
  stream_adapter_ = std::make_unique<VideoStreamAdapter>(chosen, static_cast<int>(config_.max_framerate));
  stats_.degradation_preference = chosen;
  // Applied at once, so that caps set by the previous adapter do not linger in the video adapter.
  ApplyRestrictionLocked();
}

// Passes the stream adapter's caps to the video adapter, which enforces them on the next frames,
// and mirrors them in the stats. Call it after each change of restriction.
void VideoSendStream::ApplyRestrictionLocked() {
  const auto& r = stream_adapter_->restriction();
  // A cap can only lower the adapter's original request; once the cap is gone, that request
  // applies again.
  const int fps = r.max_fps ? std::min(*r.max_fps, base_max_fps_) : base_max_fps_;
  adapter_.OnSinkWants(r.max_pixels.value_or(INT32_MAX), std::nullopt, fps, 1);
  const bool cpu = stream_adapter_->reason() == VideoStreamAdapter::Reason::kCpu;
  const bool bandwidth = stream_adapter_->reason() == VideoStreamAdapter::Reason::kBandwidth;
  // One reason covers both caps: if the last step down was for the encoder, a frame rate cap and a
  // pixel cap both show as CPU limits.
  stats_.cpu_limited_resolution = cpu && r.max_pixels;
  stats_.bandwidth_limited_resolution = bandwidth && r.max_pixels;
  stats_.cpu_limited_framerate = cpu && r.max_fps;
  stats_.bandwidth_limited_framerate = bandwidth && r.max_fps;
  stats_.adapt_changes = stream_adapter_->adapt_changes();
}

// Feeds the last rate window's measurements to the stream adapter. Process calls it after
// refreshing the frame rates, since encoder usage is worked out from them.
void VideoSendStream::AdaptLocked(int64_t now) {
  VideoStreamAdapter::Input in;
  in.source_pixels = source_pixels_;
  in.sent_pixels = stats_.sent_width * stats_.sent_height;
  in.input_fps = stats_.encode_frame_rate;
  in.avg_encode_ms = stats_.avg_encode_ms;
  in.target_bps = bwe_.target_bps();
  // Without the pacer there is no queue to measure, so only encode time and target bitrate can
  // trigger a step.
  in.queue_ms = config_.use_pacer ? pacer_.OldestQueueTimeMs(now) : 0;
  if (stream_adapter_->Check(in)) ApplyRestrictionLocked();
}

// Runs in stages, holding the lock only for shared state: adapt and scale, decide on a new encoder
// session or a drop, initialise if needed, then encode.
void VideoSendStream::OnFrame(const VideoFrame& input) {
  if (!encoder_ || !input.buffer) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The size before adaptation, which is the ceiling when the resolution is raised again.
    source_pixels_ = input.width() * input.height();
  }
  int cropped_w = 0, cropped_h = 0, out_w = 0, out_h = 0;
  // The adapter wants nanoseconds; a zero microsecond timestamp counts as unset and the render
  // time in milliseconds is used instead.
  const int64_t ts_ns = input.timestamp_us ? input.timestamp_us * 1000 : input.render_time_ms * 1000000;
  if (!adapter_.AdaptFrameResolution(input.width(), input.height(), ts_ns, &cropped_w, &cropped_h, &out_w, &out_h)) {
    return;
  }
  VideoFrame frame = input;
  if (out_w > 0 && out_h > 0 && (out_w != input.width() || out_h != input.height() || cropped_w != input.width() ||
                                 cropped_h != input.height())) {
    // The crop is clamped to the input size, which keeps the offsets in CropAndScale from going
    // negative.
    auto adapted = CropAndScale(*input.buffer, std::min(cropped_w, input.width()), std::min(cropped_h, input.height()),
                                out_w, out_h);
    if (!adapted) return;
    frame.buffer = std::move(adapted);
  }
  bool key;
  bool need_init;
  VideoCodec codec;
  VideoEncoder::Settings settings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.frames_input;
    ++rate_window_frames_in_;
    // Dimensions after adaptation; the source's own size is kept in source_pixels_.
    stats_.input_width = frame.width();
    stats_.input_height = frame.height();
    codec.codecType = PayloadStringToCodecType(config_.codec_name);
    codec.mode = screencast_ ? VideoCodecMode::kScreensharing : VideoCodecMode::kRealtimeVideo;
    FillSendCodecSpecifics(encoder_settings_.get(), &codec);
    // Size, mode or codec settings changed: the encoder starts again with the new ones.
    need_init = !encoder_initialized_ || frame.width() != stats_.sent_width ||
                frame.height() != stats_.sent_height || codec.mode != last_codec_.mode ||
                !codec.CodecSpecificEquals(last_codec_);
    // A frame that needs a new session is not dropped: the bucket describes the old session's
    // output and is emptied once the new one starts.
    if (!need_init && DropForRateLocked(codec)) return;
    codec.width = static_cast<uint16_t>(frame.width());
    codec.height = static_cast<uint16_t>(frame.height());
    // The codec takes kilobits per second, so 800000 becomes 800.
    codec.startBitrate = bwe_.target_bps() / 1000;
    codec.maxBitrate = config_.max_bitrate_bps / 1000;
    codec.minBitrate = config_.min_bitrate_bps / 1000;
    codec.maxFramerate = config_.max_framerate;
    settings.max_payload_size = config_.max_packet_size;
    settings.mid = config_.mid;
  }
  // Outside the lock: a session reset delivers the old session's frames to OnEncodedImage.
  if (need_init) {
    RTC_LOG(LS_INFO) << "VideoEncoder::Settings, mid:" << settings.mid
                     << ",max_data_payload_length:" << settings.max_payload_size;
    // On refusal the recorded size and codec stay as they were, so a following frame that still
    // differs tries again. The error is logged only for the first refusal in a row; a success
    // clears the flag.
    if (encoder_->InitEncode(codec, settings) != VideoEncoder::kOk) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stats_.encoder_failed) {
        RTC_LOG(LS_ERROR) << "The " << config_.codec_name << " encoder refused " << codec.width << "x" << codec.height
                          << ": the stream sends no video";
      }
      stats_.encoder_failed = true;
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded only after the encoder has accepted, because these values decide whether the next
    // frame needs a new session.
    if (need_init) {
      encoder_initialized_ = true;
      stats_.encoder_failed = false;
      last_codec_ = codec;
      drop_bucket_bits_ = 0;
      // -1 means no drain time yet, so the first check of the new session drains nothing.
      drop_bucket_ms_ = -1;
      stats_.sent_width = frame.width();
      stats_.sent_height = frame.height();
      applied_bitrate_bps_ = bwe_.target_bps();
      key_frame_requested_ = true;
    }
    // The request is taken before encoding. A PLI or FIR that arrives during Encode sets it again
    // and is served by a later frame.
    key = key_frame_requested_;
    key_frame_requested_ = false;
    // Keyed by render time, which OnEncodedImage looks up as the image's capture time. Beyond 64
    // entries the earliest times go, so frames that never come out cannot grow the map.
    encode_start_ms_[frame.render_time_ms] = Now();
    while (encode_start_ms_.size() > 64) encode_start_ms_.erase(encode_start_ms_.begin());
  }
  std::vector<VideoFrameType> types = {key ? VideoFrameType::kVideoFrameKey
                                           : VideoFrameType::kVideoFrameDelta};
  // A failed key frame puts the request back, otherwise the receiver would go on waiting for it.
  if (encoder_->Encode(frame, types) != VideoEncoder::kOk && key) {
    std::lock_guard<std::mutex> lock(mutex_);
    key_frame_requested_ = true;
  }
}

// Packetises one encoded image and updates the encode statistics. When the packetiser returns
// nothing it reports false, and the frame is neither counted nor added to the drop bucket.
bool VideoSendStream::OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = Now();
  RTPVideoHeader header;
  // An encoder that reports a generic codec is taken to produce the configured one, so the
  // codec-specific header is still filled in.
  header.codec = info.codecType == kVideoCodecGeneric ? PayloadStringToCodecType(config_.codec_name)
                                                      : info.codecType;
  header.frame_type = image._frameType;
  header.width = static_cast<uint16_t>(image._encodedWidth);
  header.height = static_cast<uint16_t>(image._encodedHeight);
  if (header.codec == kVideoCodecH264) {
    RTPVideoHeaderH264 h264;
    h264.packetization_mode =
        info.codecType == kVideoCodecH264 ? info.h264_packetization_mode : config_.packetization_mode;
    header.video_type_header = h264;
  } else if (header.codec == kVideoCodecH265) {
    RTPVideoHeaderH265 h265;
    h265.packetization_mode = info.h265_packetization_mode;
    header.video_type_header = h265;
  }
  rtp_sender_.SetEncodeTimeMs(last_encode_cost_ms_);
  auto packets = rtp_sender_.SendVideo(image, header, now);
  if (packets.empty()) return false;
  ++stats_.frames_encoded;
  ++rate_window_frames_out_;
  // Fills the bucket that DropForRateLocked drains at the target rate.
  drop_bucket_bits_ += static_cast<int64_t>(image.size()) * 8;
  if (image._frameType == VideoFrameType::kVideoFrameKey) ++stats_.key_frames_encoded;
  // A negative QP is skipped, as the unsigned cast would turn it into a huge number.
  if (image.qp_ >= 0) stats_.qp_sum += static_cast<uint64_t>(image.qp_);
  if (auto it = encode_start_ms_.find(image.capture_time_ms_); it != encode_start_ms_.end()) {
    const double ms = static_cast<double>(now - it->second);
    last_encode_cost_ms_ = static_cast<int32_t>(now - it->second);
    // Moving average with a weight of one tenth for the new sample: 10 ms followed by a 20 ms
    // frame gives 11 ms. The first sample is taken whole.
    stats_.avg_encode_ms = stats_.avg_encode_ms == 0 ? ms : stats_.avg_encode_ms * 0.9 + ms * 0.1;
    // Also removes entries with earlier capture times, whose frames are no longer expected.
    encode_start_ms_.erase(encode_start_ms_.begin(), std::next(it));
  }
  for (auto& p : packets) {
    if (config_.use_pacer) {
      pacer_.EnqueuePacket(std::move(p), now);
    } else {
      SendPacketLocked(std::move(p));
    }
  }
  if (config_.use_pacer) pacer_.Process(now);
  return true;
}

// The single way out for media and resent packets. Header extensions are written before Serialize,
// so that the bytes carry the actual send time and sequence number.
void VideoSendStream::SendPacketLocked(RtpPacketToSend packet) {
  const int64_t now = Now();
  PacketOptions options;
  options.is_retransmission = packet.packet_type == RtpPacketMediaType::kRetransmission;
  if (config_.extensions.IsRegistered(kRtpExtensionTransportSequenceNumber)) {
    // One counter serves media and resends alike, and wraps from 65535 to 0.
    const uint16_t seq = transport_seq_++;
    packet.SetTransportSequenceNumber(seq);
    options.transport_sequence_number = seq;
  }
  // A time of 1500 ms becomes 393216, which is 1.5 x 2^18. The mask makes the value wrap every 64
  // seconds.
  if (config_.extensions.IsRegistered(kRtpExtensionAbsoluteSendTime)) {
    // 6.18 fixed-point seconds, 24 bits.
    packet.SetAbsoluteSendTime(static_cast<uint32_t>(((now << 18) / 1000) & 0xFFFFFF));
  }
  const auto& bytes = packet.Serialize();
  // Noted before the transport gets the packet, so the number is on record when feedback quotes
  // it.
  if (options.transport_sequence_number) {
    bwe_.OnPacketSent(*options.transport_sequence_number, bytes.size(), now);
  }
  rtp_sender_.OnPacketSent(packet, now);
  ++stats_.packets_sent;
  stats_.bytes_sent += bytes.size();
  rate_window_bytes_ += bytes.size();
  if (options.is_retransmission) ++stats_.retransmitted_packets;
  // Runs with mutex_ held: a transport that called back into a locking method of this stream on
  // the same thread would deadlock. With no transport, packets are still counted.
  if (config_.transport) config_.transport->SendRtp(bytes, options);
}

// Parsing needs no shared state and happens before the lock; a packet that does not parse is
// ignored.
void VideoSendStream::DeliverRtcp(std::span<const uint8_t> packet) {
  auto compound = rtcp::CompoundPacket::Parse(packet);
  if (!compound) return;
  std::lock_guard<std::mutex> lock(mutex_);
  HandleRtcpLocked(*compound, Now());
}

// Report blocks come first, so the NACK handling below already uses the round-trip time from the
// same compound packet.
void VideoSendStream::HandleRtcpLocked(const rtcp::CompoundPacket& c, int64_t now) {
  auto take_block = [&](const rtcp::ReportBlock& b) {
    if (b.source_ssrc != config_.ssrc) return;
    stats_.packets_lost = b.cumulative_lost;
    stats_.fraction_lost = b.fraction_lost;
    // The wire value is in 1/256 steps: 64 means 0.25.
    stats_.fraction_lost_ratio = b.fraction_lost / 256.0;
    // RFC 3550 section 6.4.1: RTT = arrival - LSR - DLSR.
    if (b.last_sr == 0) return;
    // The receiver echoes the middle 32 bits of our report's NTP time. Looking up the local send
    // time keeps wall clock jumps out of the result; an unknown echo gives no RTT.
    auto it = sr_send_times_.find(b.last_sr);
    if (it == sr_send_times_.end()) return;
    // DLSR counts 1/65536 s. Sent at 10000 ms, answered at 10150 with a DLSR of 6554 (100 ms), the
    // round trip is 50 ms.
    const int64_t rtt = now - it->second - int64_t{b.delay_since_last_sr} * 1000 / 65536;
    // At least 1, because -1 stands for not yet measured and coarse clocks can give zero or less.
    stats_.rtt_ms = std::max<int64_t>(1, rtt);
    rtp_sender_.SetSliRttMs(stats_.rtt_ms);
    bwe_.SetRtt(stats_.rtt_ms);
  };
  for (const auto& rr : c.receiver_reports) for (const auto& b : rr.report_blocks) take_block(b);
  for (const auto& sr : c.sender_reports) for (const auto& b : sr.report_blocks) take_block(b);
  for (const auto& nack : c.nacks) {
    if (nack.media_ssrc != config_.ssrc) continue;
    ++stats_.nacks_received;
    for (uint16_t seq : nack.packet_ids) {
      auto rtx = rtp_sender_.BuildRetransmission(seq, now, stats_.rtt_ms);
      if (!rtx) continue;
      // The budget is charged here, before pacing, so queued resends already count against the
      // limit.
      if (!AllowRetransmissionLocked(rtx->Serialize().size(), now)) {
        // Over the limit now; a later NACK may still get it.
        rtp_sender_.CancelRetransmission(seq);
        continue;
      }
      if (config_.use_pacer) {
        pacer_.EnqueuePacket(std::move(*rtx), now);
      } else {
        SendPacketLocked(std::move(*rtx));
      }
    }
  }
  for (const auto& pli : c.plis) {
    if (pli.media_ssrc != config_.ssrc) continue;
    ++stats_.plis_received;
    // Only a flag: several requests before the next encoded frame lead to one key frame.
    key_frame_requested_ = true;
  }
  for (const auto& fir : c.firs) {
    for (const auto& r : fir.requests) {
      if (r.ssrc != config_.ssrc) continue;
      ++stats_.firs_received;
      key_frame_requested_ = true;
    }
  }
  for (const auto& fb : c.transport_feedbacks) bwe_.OnTransportFeedback(fb, now);
  // A receiver's reference time (RFC 3611 4.4), answered in the next sender report.
  for (const auto& xr : c.extended_reports) {
    // Keeps only the newest reference time of each receiver, with its arrival time for working out
    // the delay later.
    if (xr.rrtr_ntp) received_rrtr_[xr.sender_ssrc] = {static_cast<uint32_t>(*xr.rrtr_ntp >> 16), now};
  }
  // Lets resends that are due leave now instead of at the next Process call.
  if (config_.use_pacer) pacer_.Process(now);
}

// The periodic driver. Work on shared state happens under the lock; a rate change is carried out
// of it in new_rate, where 0 means nothing to tell the encoder.
void VideoSendStream::Process() {
  const int64_t now = Now();
  uint32_t new_rate = 0;
  uint32_t new_fps = config_.max_framerate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bwe_.Process(now);
    if (config_.use_pacer) {
      pacer_.SetPacingRate(bwe_.target_bps());
      pacer_.Process(now);
    }
    // No report goes out before the first packet, as its RTP timestamp is extrapolated from the
    // last frame sent. The first report then follows without waiting for the interval.
    if (stats_.packets_sent > 0 && (last_rtcp_ms_ < 0 || now - last_rtcp_ms_ >= kRtcpIntervalMs)) {
      last_rtcp_ms_ = now;
      SendRtcpLocked(false);
    }
    if (rate_window_start_ms_ < 0) rate_window_start_ms_ = now;
    if (now - rate_window_start_ms_ >= 1000) {
      // Divides by the real window length, since calls rarely land on the second: 33 frames in
      // 1100 ms are 30 fps.
      const double secs = static_cast<double>(now - rate_window_start_ms_) / 1000.0;
      stats_.input_frame_rate = rate_window_frames_in_ / secs;
      stats_.encode_frame_rate = rate_window_frames_out_ / secs;
      stats_.actual_bitrate_bps = static_cast<uint32_t>(rate_window_bytes_ * 8 / secs);
      rate_window_start_ms_ = now;
      rate_window_frames_in_ = rate_window_frames_out_ = 0;
      rate_window_bytes_ = 0;
      // Once per window, so the stream adapter's check counts amount to roughly that many seconds.
      if (encoder_initialized_) AdaptLocked(now);
    }
    stats_.target_bitrate_bps = bwe_.target_bps();
    stats_.send_loss_ratio = bwe_.last_loss_ratio();
    rtp_sender_.SetSliPhoneMetric(last_encode_cost_ms_);
    const auto& restriction = stream_adapter_->restriction();
    const uint32_t fps = restriction.max_fps ? std::min<uint32_t>(*restriction.max_fps, config_.max_framerate)
                                             : config_.max_framerate;
    if (encoder_initialized_ && (last_rate_update_ms_ < 0 || now - last_rate_update_ms_ >= kRateUpdateIntervalMs)) {
      last_rate_update_ms_ = now;
      // Unchanged values are not sent again, which spares the encoder needless reconfiguration.
      if (bwe_.target_bps() != applied_bitrate_bps_ || fps != applied_fps_) {
        applied_bitrate_bps_ = bwe_.target_bps();
        applied_fps_ = fps;
        new_rate = applied_bitrate_bps_;
        new_fps = fps;
      }
    }
  }
  // A non-zero rate is set only after initialisation, so encoder_ is not null here.
  if (new_rate) encoder_->SetRates(new_rate / 1000, new_fps);
}

// Builds one compound packet in a fixed order: sender report, SDES, then the optional XR and BYE.
// RFC 3550 wants a report first.
void VideoSendStream::SendRtcpLocked(bool with_bye) {
  const int64_t now = Now();
  std::vector<uint8_t> out;
  rtcp::SenderReport sr;
  sr.sender_ssrc = config_.ssrc;
  // RFC 3550 6.4.1: the wall clock, which the receiver's lip sync compares across streams.
  sr.ntp = NtpFromMs(config_.wall_clock ? config_.wall_clock()
                                        : platform::dispatch::RealClock()->WallTimeMillis());
  // Moves the last frame's timestamp on to the present at 90 ticks per millisecond, so both clocks
  // in the report describe the same instant. A frame captured 20 ms ago adds 1800.
  sr.rtp_timestamp = rtp_sender_.last_rtp_timestamp() +
                     static_cast<uint32_t>((now - rtp_sender_.last_capture_time_ms()) * 90);
  sr.sender_packet_count = rtp_sender_.packets_sent();
  sr.sender_octet_count = static_cast<uint32_t>(rtp_sender_.payload_bytes_sent());
  sr.Build(&out);
  // Stored under the same 32 bits a receiver returns as LSR, for the RTT calculation in
  // HandleRtcpLocked.
  sr_send_times_[static_cast<uint32_t>(sr.ntp >> 16)] = now;
  while (sr_send_times_.size() > 16) sr_send_times_.erase(sr_send_times_.begin());
  rtcp::Sdes sdes;
  sdes.chunks.push_back({config_.ssrc, config_.cname});
  sdes.Build(&out);
  if (!received_rrtr_.empty()) {
    rtcp::ExtendedReports xr;
    xr.sender_ssrc = config_.ssrc;
    for (const auto& [ssrc, rrtr] : received_rrtr_) {
      // The delay since arrival in 1/65536 s: 250 ms becomes 16384.
      xr.dlrr.push_back({ssrc, rrtr.first, static_cast<uint32_t>((now - rrtr.second) * 65536 / 1000)});
    }
    // Each reference time is answered once.
    received_rrtr_.clear();
    xr.Build(&out);
  }
  if (with_bye) {
    rtcp::Bye bye;
    bye.sender_ssrc = config_.ssrc;
    // The RTX stream ends with the media stream, so its SSRC is listed in the same BYE.
    if (config_.rtx_ssrc) bye.csrcs.push_back(*config_.rtx_ssrc);
    bye.Build(&out);
  }
  if (config_.transport) config_.transport->SendRtcp(out);
}

void VideoSendStream::SendBye() {
  std::lock_guard<std::mutex> lock(mutex_);
  SendRtcpLocked(true);
}

uint32_t RetransmissionLimitBps(const std::string& net_mode, uint32_t target_bps) {
  // With a target of 800000 this gives 4000000 bit/s, against 2400000 below. At 300000 the other
  // mode's floor of 1048576 applies, because three times the target is only 900000.
  if (IsHighBandwidthHighLossMode(net_mode)) return static_cast<uint32_t>(uint64_t{5} * target_bps);
  return std::max<uint32_t>(static_cast<uint32_t>(uint64_t{3} * target_bps), 1048576);
}

// Returns true and books the bytes if they fit; a refusal leaves the window as it was. The running
// sum must always match the entries in the deque.
bool VideoSendStream::AllowRetransmissionLocked(size_t bytes, int64_t now) {
  // One-second window of resent bytes against the limit of the current target.
  while (!rtx_window_.empty() && now - rtx_window_.front().first >= 1000) {
    rtx_window_bytes_ -= rtx_window_.front().second;
    rtx_window_.pop_front();
  }
  // Read anew for each packet, so a falling target tightens the limit at once. 2400000 bit/s
  // allows 300000 bytes in the window.
  const uint64_t limit_bytes = RetransmissionLimitBps(NetworkDetectionMode(), bwe_.target_bps()) / 8;
  if (rtx_window_bytes_ + bytes > limit_bytes) return false;
  rtx_window_.emplace_back(now, bytes);
  rtx_window_bytes_ += bytes;
  return true;
}

// The changed mode makes OnFrame start a new encoder session. The preference is copied out and the
// lock released first, because SetDegradationPreference locks again.
void VideoSendStream::SetScreencast(bool screencast) {
  std::optional<DegradationPreference> preference;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (screencast == screencast_) return;
    RTC_LOG(LS_INFO) << "Video send stream " << config_.ssrc << (screencast ? ": screen content" : ": camera content");
    screencast_ = screencast;
    encoder_settings_ = ConfigureVideoEncoderSettings(config_.codec_name, screencast);
    preference = config_.degradation_preference;
  }
  // Screen content keeps its resolution unless a preference says otherwise.
  SetDegradationPreference(preference);
}

// A leaky bucket. With a target of 800000 and 900000 bits in it, 33 ms drain 26400 and leave
// 873600, still above the target, so the frame is dropped.
bool VideoSendStream::DropForRateLocked(const VideoCodec& codec) {
  const bool dropping = (codec.codecType == kVideoCodecH264 && codec.H264().frameDroppingOn) ||
                        (codec.codecType == kVideoCodecH265 && codec.H265().frameDroppingOn);
  const int64_t now = Now();
  const int64_t target = bwe_.target_bps();
  if (drop_bucket_ms_ >= 0) drop_bucket_bits_ -= target * (now - drop_bucket_ms_) / 1000;
  // An idle spell earns no credit for a later burst.
  drop_bucket_bits_ = std::max<int64_t>(drop_bucket_bits_, 0);
  drop_bucket_ms_ = now;
  // More than a second's worth of the target still to drain: skip this frame, unless a key
  // frame is due.
  if (!dropping || key_frame_requested_ || drop_bucket_bits_ <= target) return false;
  ++stats_.frames_dropped_by_rate;
  return true;
}

int32_t VideoSendStream::GetLastEncodeCostMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_encode_cost_ms_;
}

// Returns a copy made under the lock, so the fields belong together.
VideoSendStream::Stats VideoSendStream::GetStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

}  // namespace webrtc
