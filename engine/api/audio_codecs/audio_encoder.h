#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace webrtc {

// Encodes 10 ms blocks of 16-bit interleaved audio into packets of one or more blocks. Not
// thread-safe: one caller (the send stream's encoder queue).
class AudioEncoder {
 public:
  struct EncodedInfo {
    size_t encoded_bytes = 0;  // 0 while a packet is still gathering blocks
    uint32_t encoded_timestamp = 0;
    int payload_type = 0;
    bool speech = true;
  };

  virtual ~AudioEncoder() = default;

  virtual int SampleRateHz() const = 0;
  virtual size_t NumChannels() const = 0;
  // The RTP clock; differs from the sample rate for G.722 (8000 for 16 kHz audio).
  virtual int RtpTimestampRateHz() const { return SampleRateHz(); }
  virtual size_t Num10MsFramesInNextPacket() const = 0;
  virtual size_t Max10MsFramesInAPacket() const = 0;
  virtual int GetTargetBitrate() const = 0;
  virtual void Reset() = 0;

  // `audio` must hold SampleRateHz()/100 frames; packet bytes are appended to `encoded`.
  EncodedInfo Encode(uint32_t rtp_timestamp, std::span<const int16_t> audio, std::vector<uint8_t>* encoded);

 protected:
  virtual EncodedInfo EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                                 std::vector<uint8_t>* encoded) = 0;
};

}  // namespace webrtc
