#include "engine/audio/audio_send_stream.h"

#include "engine/rtc_base/time_utils.h"

#include "engine/audio/rtp_audio_level_extension.h"
#include "engine/modules/audio_processing_wrapper/apm_wrapper.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/crypto_random.h"

namespace webrtc {
AudioSendStream::AudioSendStream(Config config, std::shared_ptr<AudioEncoderFactory> factory)
    : config_(std::move(config)),
      encoder_(factory->MakeAudioEncoder(config_.payload_type, config_.format)) {
  // RFC 3550 5.1: random initial sequence number and time stamp.
  uint16_t seq = 0;
  rtc::CreateRandomData(&seq, sizeof(seq));
  sequence_number_ = seq;
  rtc::CreateRandomData(&rtp_timestamp_, sizeof(rtp_timestamp_));
  const bool any = config_.echo_cancellation || config_.noise_suppression || config_.gain_control ||
                   config_.high_pass_filter;
  if (config_.enable_audio_processing && any) {
    apm_ = mrtc_apm::CaptureProcessor::Create(mrtc_apm::Config{config_.echo_cancellation, config_.noise_suppression,
                                                               config_.gain_control, config_.high_pass_filter});
  }
  stats_.ssrc = config_.ssrc;
  stats_.codec_name = config_.format.name;
}

AudioSendStream::~AudioSendStream() = default;

void AudioSendStream::SetMuted(bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  muted_ = muted;
}

void AudioSendStream::AnalyzeRender(const AudioFrame& frame) {
  if (apm_) apm_->AnalyzeRender(frame.data(), frame.samples_per_channel_, frame.sample_rate_hz_, frame.num_channels_);
}

void AudioSendStream::SendAudioData(const AudioFrame& frame) {
  if (!encoder_ || frame.samples_per_channel_ == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const int rate = encoder_->SampleRateHz();
  const size_t channels = encoder_->NumChannels();
  resampler_.Convert(frame.data(), frame.samples_per_channel_, frame.num_channels_, frame.sample_rate_hz_,
                            channels, rate, &converted_);
  if (converted_.size() != size_t(rate / 100) * channels) return;
  if (apm_) apm_->ProcessCapture(converted_.data(), size_t(rate / 100), rate, channels);
  if (muted_) std::fill(converted_.begin(), converted_.end(), int16_t(0));
  level_.ComputeLevel(converted_.data(), converted_.size(), 0.01);
  uint8_t rfc_level = ComputeRfc6464Level(converted_.data(), converted_.size());
  std::vector<uint8_t> payload;
  auto info = encoder_->Encode(rtp_timestamp_, converted_, &payload);
  rtp_timestamp_ += uint32_t(encoder_->RtpTimestampRateHz() / 100);
  {
    std::lock_guard<std::mutex> stats_lock(stats_mutex_);
    stats_.capture_end_rtp_timestamp = rtp_timestamp_;
    stats_.capture_end_ms = rtc::TimeMillis();
  }
  if (info.encoded_bytes == 0) return;
  RtpPacket packet;
  packet.SetPayloadType(uint8_t(config_.payload_type));
  packet.SetSequenceNumber(sequence_number_++);
  packet.SetTimestamp(info.encoded_timestamp);
  packet.SetSsrc(config_.ssrc);
  if (config_.audio_level_extension_id > 0) {
    bool voice = apm_ ? apm_->LastCaptureHadVoice() : rfc_level < 60;
    AudioLevelExtension::Write(packet, config_.audio_level_extension_id, voice, rfc_level);
  }
  packet.SetPayload(payload);
  std::vector<uint8_t> wire = packet.Serialize();
  {
    std::lock_guard<std::mutex> stats_lock(stats_mutex_);
    ++stats_.packets_sent;
    stats_.payload_bytes_sent += payload.size();
    stats_.last_rtp_timestamp = info.encoded_timestamp;
    stats_.last_send_ms = rtc::TimeMillis();
    stats_.rtp_clock_rate_hz = encoder_->RtpTimestampRateHz();
  }
  if (config_.send_transport) config_.send_transport(std::move(wire));
}

AudioSendStreamStats AudioSendStream::GetStats() const {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  AudioSendStreamStats s = stats_;
  s.audio_level = level_.LevelFullRange();
  s.total_input_energy = level_.TotalEnergy();
  s.total_input_duration = level_.TotalDuration();
  return s;
}

}  // namespace webrtc
