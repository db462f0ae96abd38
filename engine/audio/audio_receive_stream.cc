#include "engine/audio/audio_receive_stream.h"

#include <cmath>

#include "engine/audio/rtp_audio_level_extension.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

namespace webrtc {

AudioReceiveStream::AudioReceiveStream(Config config, std::shared_ptr<AudioDecoderFactory> factory)
    : config_(std::move(config)), neteq_(NetEqImpl::Config{}, std::move(factory)) {
  for (const auto& [pt, format] : config_.decoder_map) {
    neteq_.RegisterPayloadType(pt, format);
    if (CodecNameEquals(format.name, "G722")) {
      rtp_rate_ = 8000;
    } else {
      rtp_rate_ = format.clockrate_hz;
    }
  }
}

void AudioReceiveStream::SetMuted(bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  muted_ = muted;
}

bool AudioReceiveStream::DeliverRtp(std::span<const uint8_t> bytes, int64_t arrival_time_ms) {
  RtpPacket packet;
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
      int64_t ext = cycles | seq;
      if (ext < highest_seq_ - 0x8000) ext += 0x10000;
      if (ext > highest_seq_ + 0x8000) ext -= 0x10000;
      highest_seq_ = std::max(highest_seq_, ext);
    }
    // RFC 3550 A.8 interarrival jitter, in RTP units.
    uint32_t arrival_rtp = uint32_t(arrival_time_ms * rtp_rate_ / 1000);
    if (last_transit_) {
      int64_t d = int64_t(int32_t((arrival_rtp - packet.Timestamp()) - last_transit_->second));
      jitter_ += (std::abs(double(d)) - jitter_) / 16.0;
    }
    last_transit_ = std::make_pair(arrival_time_ms, arrival_rtp - packet.Timestamp());
    if (auto level = AudioLevelExtension::Parse(packet, config_.audio_level_extension_id)) {
      last_level_ = level->level;
    }
  }
  return neteq_.InsertPacket(packet.SequenceNumber(), packet.Timestamp(), packet.PayloadType(), packet.payload(),
                             arrival_time_ms, packet.Ssrc()) == 0;
}

AudioMixer::Source::AudioFrameInfo AudioReceiveStream::GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* frame) {
  if (neteq_.GetAudio(&decoded_) != 0) return AudioFrameInfo::kError;
  resampler_.Convert(decoded_.data(), decoded_.samples_per_channel_, decoded_.num_channels_, decoded_.sample_rate_hz_,
                     decoded_.num_channels_, sample_rate_hz, &converted_);
  size_t n = std::min(converted_.size(), AudioFrame::kMaxDataSizeSamples);
  std::copy_n(converted_.begin(), n, frame->mutable_data());
  frame->sample_rate_hz_ = sample_rate_hz;
  frame->num_channels_ = decoded_.num_channels_;
  frame->samples_per_channel_ = n / decoded_.num_channels_;
  frame->timestamp_ = decoded_.timestamp_;
  frame->speech_type_ = decoded_.speech_type_;
  bool muted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    muted = muted_;
  }
  if (muted) frame->Mute();
  level_.ComputeLevel(frame->data(), frame->samples(), 0.01);
  return muted ? AudioFrameInfo::kMuted : AudioFrameInfo::kNormal;
}

AudioReceiveStreamStats AudioReceiveStream::GetStats() const {
  AudioReceiveStreamStats s;
  s.remote_ssrc = config_.remote_ssrc;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s.packets_received = received_;
    if (base_seq_) s.packets_lost = (highest_seq_ - int64_t(*base_seq_) + 1) - int64_t(received_);
    s.jitter_ms = jitter_ * 1000.0 / rtp_rate_;
    s.last_rfc6464_level = last_level_;
  }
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
