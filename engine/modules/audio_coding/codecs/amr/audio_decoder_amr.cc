/*
 * Decodes AMR-WB packets to 16 kHz mono PCM through one opencore-amrwb state that lives as long as
 * the object. The payload parser checks and splits the packet, then each frame is rebuilt with its
 * header byte and decoded in order, because the library state carries over from frame to frame.
 */
#include "engine/modules/audio_coding/codecs/amr/audio_decoder_amr.h"

#include <opencore-amrwb/dec_if.h>

#include <cstring>

#include "engine/modules/audio_coding/codecs/amr/amr_wb_payload.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

AudioDecoderAmrImpl::AudioDecoderAmrImpl() : state_(D_IF_init()) {
  RTC_LOG(LS_INFO) << "AMR-WB decoder created" << (state_ ? "" : ", no state");
}

AudioDecoderAmrImpl::~AudioDecoderAmrImpl() {
  if (state_) D_IF_exit(state_);
  RTC_LOG(LS_INFO) << "AMR-WB decoder destroyed";
}

int AudioDecoderAmrImpl::PacketDuration(std::span<const uint8_t> encoded) const {
  auto payload = AmrWbPayload::Parse(encoded);
  if (!payload) return -1;
  return static_cast<int>(payload->frames.size()) * AmrWbPayload::kSamplesPerFrame;
}

int AudioDecoderAmrImpl::Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                                SpeechType* speech_type) {
  if (!state_) return -1;
  auto payload = AmrWbPayload::Parse(encoded);
  if (!payload) return -1;
  const size_t total = payload->frames.size() * AmrWbPayload::kSamplesPerFrame;
  // Checked before the first frame is decoded, so a refused packet leaves both the output and the
  // decoder state as they were. Two frames need room for 640 samples.
  if (total > max_samples) return -1;
  // The decoder takes a frame in storage format: its header byte (F bit clear), then the speech bits.
  uint8_t frame[1 + 64];
  size_t written = 0;
  for (const AmrWbPayload::Frame& f : payload->frames) {
    frame[0] = static_cast<uint8_t>((f.frame_type << 3) | (f.quality ? 0x04 : 0));
    // Clearing the rest keeps bytes of the previous frame out of a shorter one; a frame without
    // data goes in as a header and zeros.
    std::memset(frame + 1, 0, sizeof(frame) - 1);
    if (!f.data.empty()) std::memcpy(frame + 1, f.data.data(), f.data.size());
    D_IF_decode(state_, frame, decoded + written, /*bfi=*/f.quality ? 0 : 1);
    written += AmrWbPayload::kSamplesPerFrame;
  }
  if (speech_type) *speech_type = kSpeech;
  return static_cast<int>(written);
}

}  // namespace webrtc
