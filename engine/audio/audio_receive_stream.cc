/*
 * Receives the RTP packets of one remote SSRC and turns them into audio frames for the mixer.
 * DeliverRtp updates the loss, jitter and level figures and then fills neteq_;
 * GetAudioFrameWithInfo drains it, resamples, applies the gain and measures the result. mutex_
 * guards the counters, gain and mute flag, while calls into neteq_ are made outside it. The decode
 * and resample buffers are used without a lock, so frames must be pulled one at a time.
 */
#include "engine/audio/audio_receive_stream.h"

#include <cmath>

#include "engine/audio/rtp_audio_level_extension.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sdes.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

namespace webrtc {
namespace {

// Raises unusable settings to the lowest workable ones: one packet of space and no negative delay.
NetEqImpl::Config NetEqConfig(const AudioReceiveStream::Config& c) {
  NetEqImpl::Config n;
  n.max_packets_in_buffer = std::max<size_t>(1, c.jitter_buffer_max_packets);
  n.min_delay_ms = std::max(0, c.jitter_buffer_min_delay_ms);
  n.enable_fast_accelerate = c.jitter_buffer_fast_accelerate;
  n.enable_rtx_handling = c.jitter_buffer_enable_rtx_handling;
  return n;
}

// G.722 samples at 16000 Hz but its RTP clock is 8000 Hz (RFC 3551), so its rate is fixed here. An
// empty map or a rate that is not positive gives 48000.
int RtpRate(const std::map<int, SdpAudioFormat>& decoders) {
  int rate = 48000;
  for (const auto& [pt, format] : decoders) rate = CodecNameEquals(format.name, "G722") ? 8000 : format.clockrate_hz;
  return rate > 0 ? rate : 48000;
}

}  // namespace

// The initialisers of neteq_ and statistician_ read config_, so config_ must stay declared before
// both.
AudioReceiveStream::AudioReceiveStream(Config config, std::shared_ptr<AudioDecoderFactory> factory)
    : config_(std::move(config)),
      neteq_(NetEqConfig(config_), std::move(factory)),
      statistician_(config_.remote_ssrc, RtpRate(config_.decoder_map)) {
  for (const auto& [pt, format] : config_.decoder_map) {
    neteq_.RegisterPayloadType(pt, format);
    if (CodecNameEquals(format.name, "G722")) {
      rtp_rate_ = 8000;
    } else {
      rtp_rate_ = format.clockrate_hz;
    }
  }
}

void AudioReceiveStream::SetGain(float gain) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Values out of range are clamped, not refused, so gain() may differ from what was set.
  gain_ = std::clamp(gain, 0.0f, 10.0f);
}

float AudioReceiveStream::gain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gain_;
}

void AudioReceiveStream::DeliverRtcp(std::span<const uint8_t> bytes, int64_t now_ms) {
  auto compound = rtcp::CompoundPacket::Parse(bytes);
  if (!compound) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& sr : compound->sender_reports) {
    if (sr.sender_ssrc != config_.remote_ssrc) continue;
    statistician_.OnSenderReport(sr.ntp, now_ms);
    // Converts NTP time to milliseconds: the upper half counts seconds, and a lower half of
    // 0x80000000, half a second, adds 500.
    last_sr_ = {static_cast<int64_t>(sr.ntp >> 32) * 1000 + static_cast<int64_t>(((sr.ntp & 0xFFFFFFFF) * 1000) >> 32),
                sr.rtp_timestamp};
  }
}

// There is nothing to synchronise before the first packet, so the result is empty. The sender
// report fields are filled in only once such a report has arrived; until then only the receive
// side is known.
std::optional<StreamSyncInfo> AudioReceiveStream::GetSyncInfo() const {
  StreamSyncInfo info;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!latest_) return std::nullopt;
    info.latest_receive_time_ms = latest_->first;
    info.latest_rtp_timestamp = latest_->second;
    if (last_sr_) {
      info.sr_ntp_ms = last_sr_->first;
      info.sr_rtp_timestamp = last_sr_->second;
    }
    info.rtp_rate_hz = rtp_rate_;
  }
  info.current_delay_ms = neteq_.FilteredCurrentDelayMs();
  return info;
}

// Returns an empty buffer until a packet has been received, which the caller takes as nothing to
// send.
std::vector<uint8_t> AudioReceiveStream::CreateReceiverReport(uint32_t local_ssrc, const std::string& cname,
                                                              int64_t now_ms) {
  std::vector<uint8_t> out;
  std::lock_guard<std::mutex> lock(mutex_);
  if (statistician_.packets_received() == 0) return out;
  rtcp::ReceiverReport rr;
  rr.sender_ssrc = local_ssrc;
  rr.report_blocks.push_back(statistician_.CreateReportBlock(now_ms));
  rr.Build(&out);
  rtcp::Sdes sdes;
  sdes.chunks.push_back({local_ssrc, cname});
  sdes.Build(&out);
  return out;
}

std::optional<rtcp::ReportBlock> AudioReceiveStream::CreateReportBlock(int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (statistician_.packets_received() == 0) return std::nullopt;
  return statistician_.CreateReportBlock(now_ms);
}

void AudioReceiveStream::SetMuted(bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  muted_ = muted;
}

bool AudioReceiveStream::DeliverRtp(std::span<const uint8_t> bytes, int64_t arrival_time_ms) {
  RtpPacket packet;
  // Packets of another SSRC or without a decoder are turned away before counting, so they cannot
  // distort loss and jitter.
  if (!packet.Parse(bytes) || packet.Ssrc() != config_.remote_ssrc) return false;
  if (config_.decoder_map.count(packet.PayloadType()) == 0) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++received_;
    uint16_t seq = packet.SequenceNumber();
    if (!base_seq_) {
      base_seq_ = seq;
      highest_seq_ = seq;
    } else {
      // Extend the 16-bit number next to the highest seen (RFC 3550 A.1).
      int64_t cycles = highest_seq_ & ~int64_t(0xFFFF);
      // After 65535, number 0 first gives 0, which is over half the range behind, so it becomes
      // 65536. A late 65535 arriving after 65537 first gives 131071 and is moved back to 65535,
      // leaving the highest unchanged.
      int64_t ext = cycles | seq;
      if (ext < highest_seq_ - 0x8000) ext += 0x10000;
      if (ext > highest_seq_ + 0x8000) ext -= 0x10000;
      highest_seq_ = std::max(highest_seq_, ext);
    }
    // RFC 3550 A.8 interarrival jitter, in RTP units.
    uint32_t arrival_rtp = uint32_t(arrival_time_ms * rtp_rate_ / 1000);
    if (last_transit_) {
      // The unknown offset between the two clocks cancels out, and the signed 32-bit difference
      // stays small across a timestamp wrap. A packet 5 ms late at 48000 Hz gives 240, which lifts
      // the jitter from 0 to 15.
      int64_t d = int64_t(int32_t((arrival_rtp - packet.Timestamp()) - last_transit_->second));
      jitter_ += (std::abs(double(d)) - jitter_) / 16.0;
    }
    last_transit_ = std::make_pair(arrival_time_ms, arrival_rtp - packet.Timestamp());
    // The signed difference finds the newest timestamp even across a wrap, so a reordered packet
    // does not replace it.
    if (!latest_ || static_cast<int32_t>(packet.Timestamp() - latest_->second) > 0) {
      latest_ = {arrival_time_ms, packet.Timestamp()};
    }
    if (auto level = AudioLevelExtension::Parse(packet, config_.audio_level_extension_id)) {
      last_level_ = level->level;
    }
    statistician_.OnRtpPacket(seq, packet.Timestamp(), bytes.size(), false, arrival_time_ms);
  }
  // The lock is already released here. If the insertion fails the result is false, although the
  // packet has been counted as received.
  return neteq_.InsertPacket(packet.SequenceNumber(), packet.Timestamp(), packet.PayloadType(), packet.payload(),
                             arrival_time_ms, packet.Ssrc()) == 0;
}

AudioMixer::Source::AudioFrameInfo AudioReceiveStream::GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* frame) {
  // On an error the caller's frame is left as it was.
  if (neteq_.GetAudio(&decoded_) != 0) return AudioFrameInfo::kError;
  resampler_.Convert(decoded_.data(), decoded_.samples_per_channel_, decoded_.num_channels_, decoded_.sample_rate_hz_,
                     decoded_.num_channels_, sample_rate_hz, &converted_);
  // Samples beyond the frame's capacity are dropped.
  size_t n = std::min(converted_.size(), AudioFrame::kMaxDataSizeSamples);
  std::copy_n(converted_.begin(), n, frame->mutable_data());
  frame->sample_rate_hz_ = sample_rate_hz;
  frame->num_channels_ = decoded_.num_channels_;
  frame->samples_per_channel_ = n / decoded_.num_channels_;
  frame->timestamp_ = decoded_.timestamp_;
  frame->speech_type_ = decoded_.speech_type_;
  bool muted;
  float gain;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gain = gain_;
    muted = muted_ || gain <= 0.0f;
  }
  // A gain of 0 counts as muted. The audio has been decoded by now, so the jitter buffer keeps
  // draining and playback resumes at the current position.
  if (muted) {
    frame->Mute();
  } else if (gain != 1.0f) {
    int16_t* d = frame->mutable_data();
    // Loud samples saturate instead of wrapping: 20000 at a gain of 2 gives 32767.
    for (size_t i = 0; i < frame->samples(); ++i)
      d[i] = int16_t(std::clamp(std::lround(d[i] * gain), -32768L, 32767L));
  }
  // Measured after gain and mute, so the statistics describe what is handed to the mixer. Each
  // pull counts as 10 ms.
  level_.ComputeLevel(frame->data(), frame->samples(), 0.01);
  return muted ? AudioFrameInfo::kMuted : AudioFrameInfo::kNormal;
}

AudioReceiveStreamStats AudioReceiveStream::GetStats() const {
  AudioReceiveStreamStats s;
  s.remote_ssrc = config_.remote_ssrc;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s.packets_received = received_;
    // Expected minus received: numbers 100 to 109 with 8 packets received give 2 lost. Duplicates
    // count as received, so the result can be negative.
    if (base_seq_) s.packets_lost = (highest_seq_ - int64_t(*base_seq_) + 1) - int64_t(received_);
    s.jitter_ms = jitter_ * 1000.0 / rtp_rate_;
    s.last_rfc6464_level = last_level_;
  }
  // The counters, the jitter buffer and the level are read one after another, so they may belong
  // to slightly different moments.
  auto net = neteq_.NetworkStatistics();
  s.jitter_buffer_ms = net.current_buffer_size_ms;
  s.jitter_buffer_preferred_ms = net.preferred_buffer_size_ms;
  auto life = neteq_.GetLifetimeStatistics();
  s.total_samples_received = life.total_samples_received;
  s.concealed_samples = life.concealed_samples;
  s.concealment_events = life.concealment_events;
  s.silent_concealed_samples = life.silent_concealed_samples;
  s.audio_level = level_.LevelFullRange();
  s.total_output_energy = level_.TotalEnergy();
  s.total_output_duration = level_.TotalDuration();
  return s;
}

}  // namespace webrtc
