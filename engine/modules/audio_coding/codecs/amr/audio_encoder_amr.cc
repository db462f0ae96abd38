/*
 * Collects PCM until a 20 ms frame is full, then encodes it into one AMR-WB payload appended to
 * the caller's buffer. The timestamp sent is that of the first chunk in the frame.
 */
#include "engine/modules/audio_coding/codecs/amr/audio_encoder_amr.h"

#include <vo-amrwbenc/enc_if.h>

#include "engine/rtc_base/checks.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

AudioEncoderAmrImpl::AudioEncoderAmrImpl(int payload_type, int num_channels, int sample_rate_hz)
    : state_(E_IF_init()),
      payload_type_(payload_type),
      num_channels_(num_channels),
      sample_rate_hz_(sample_rate_hz),
      full_frame_samples_(static_cast<size_t>(num_channels * sample_rate_hz * 20 / 1000)) {
  input_.reserve(full_frame_samples_);
  RTC_LOG(LS_INFO) << "AMR-WB encoder created, payload type " << payload_type_ << (state_ ? "" : ", no state");
}

AudioEncoderAmrImpl::~AudioEncoderAmrImpl() {
  if (state_) E_IF_exit(state_);
  RTC_LOG(LS_INFO) << "AMR-WB encoder destroyed";
}

AudioEncoder::EncodedInfo AudioEncoderAmrImpl::EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                                                          std::vector<uint8_t>* encoded) {
  if (input_.empty()) first_timestamp_ = rtp_timestamp;
  input_.insert(input_.end(), audio.begin(), audio.end());
  if (input_.size() < full_frame_samples_) return {};
  // Chunks must add up to exactly one frame; one that runs over stops the process here.
  RTC_CHECK(input_.size() == full_frame_samples_);
  EncodedInfo info;
  if (!state_) {  // no library state: nothing to send
    // Without this the next chunk would push the buffer past one frame and trip the check above.
    input_.clear();
    return info;
  }
  const size_t start = encoded->size();
  // Working room for the CMR byte and the library's output, cut back to the real size below. In
  // mode 2 the library writes 33 bytes, so the payload is 34.
  encoded->resize(start + 640);
  (*encoded)[start] = 0xF0;  // CMR 15: no mode request
  int bytes = E_IF_encode(state_, kMode, input_.data(), encoded->data() + start + 1, /*dtx=*/0);
  RTC_CHECK(bytes >= 0);
  encoded->resize(start + 1 + static_cast<size_t>(bytes));
  input_.clear();
  info.encoded_bytes = static_cast<size_t>(bytes) + 1;
  info.encoded_timestamp = first_timestamp_;
  info.payload_type = payload_type_;
  info.speech = true;
  return info;
}

}  // namespace webrtc
