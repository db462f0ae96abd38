/*
 * Buffers PCM until a packet's worth is there, then compresses the whole buffer to one byte per
 * sample.
 */
#include "engine/modules/audio_coding/codecs/g711/audio_encoder_pcm.h"

#include <algorithm>

#include "engine/modules/audio_coding/codecs/g711/g711.h"

namespace webrtc {

AudioEncoderPcm::AudioEncoderPcm(Law law, int payload_type, size_t num_channels, int frame_size_ms)
    : law_(law), payload_type_(payload_type), num_channels_(std::max<size_t>(1, num_channels)),
      frames_per_packet_(size_t(std::clamp(frame_size_ms, 10, 60) / 10)) {}

AudioEncoder::EncodedInfo AudioEncoderPcm::EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                                                      std::vector<uint8_t>* encoded) {
  if (pending_.empty()) first_timestamp_ = rtp_timestamp;
  pending_.insert(pending_.end(), audio.begin(), audio.end());
  EncodedInfo info;
  info.payload_type = payload_type_;
  // 80 samples are 10 ms at 8 kHz, so 20 ms mono waits for 160. Until then only the payload type
  // is filled in.
  if (pending_.size() < frames_per_packet_ * 80 * num_channels_) return info;
  for (int16_t s : pending_) encoded->push_back(law_ == Law::kU ? LinearToUlaw(s) : LinearToAlaw(s));
  info.encoded_bytes = pending_.size();
  // The time of the packet's first sample, not of the chunk that completed it.
  info.encoded_timestamp = first_timestamp_;
  pending_.clear();
  return info;
}

}  // namespace webrtc
