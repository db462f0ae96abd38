#include "engine/audio/audio_transport_impl.h"

#include <algorithm>
#include <cstring>

namespace webrtc {

void AudioTransportImpl::AddSendStream(std::shared_ptr<AudioSendStream> stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  send_streams_.push_back(std::move(stream));
}

void AudioTransportImpl::RemoveSendStream(const AudioSendStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(send_streams_, [stream](const auto& s) { return s.get() == stream; });
}

std::vector<std::shared_ptr<AudioSendStream>> AudioTransportImpl::SendStreams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return send_streams_;
}

int32_t AudioTransportImpl::RecordedDataIsAvailable(const void* audio_samples, size_t samples_per_channel,
                                                    size_t, size_t channels, uint32_t samples_per_sec,
                                                    uint32_t, int32_t, uint32_t, bool, uint32_t& new_mic_level) {
  new_mic_level = 0;
  if (!audio_samples || channels == 0 || samples_per_channel * channels > AudioFrame::kMaxDataSizeSamples) return -1;
  std::memcpy(capture_frame_.mutable_data(), audio_samples, samples_per_channel * channels * 2);
  capture_frame_.samples_per_channel_ = samples_per_channel;
  capture_frame_.num_channels_ = channels;
  capture_frame_.sample_rate_hz_ = int(samples_per_sec);
  for (const auto& stream : SendStreams()) stream->SendAudioData(capture_frame_);
  return 0;
}

int32_t AudioTransportImpl::NeedMorePlayData(size_t samples_per_channel, size_t, size_t channels,
                                             uint32_t samples_per_sec, void* audio_samples, size_t& samples_out,
                                             int64_t* elapsed_time_ms, int64_t* ntp_time_ms) {
  samples_out = 0;
  if (!audio_samples || channels == 0 || samples_per_channel * channels > AudioFrame::kMaxDataSizeSamples) return -1;
  mixer_->Mix(int(samples_per_sec), channels, &playout_frame_);
  size_t n = std::min(samples_per_channel, playout_frame_.samples_per_channel_) * channels;
  std::memcpy(audio_samples, playout_frame_.data(), n * 2);
  std::memset(static_cast<int16_t*>(audio_samples) + n, 0, (samples_per_channel * channels - n) * 2);
  samples_out = samples_per_channel;
  if (elapsed_time_ms) *elapsed_time_ms = -1;
  if (ntp_time_ms) *ntp_time_ms = -1;
  for (const auto& stream : SendStreams()) stream->AnalyzeRender(playout_frame_);
  return 0;
}

}  // namespace webrtc
