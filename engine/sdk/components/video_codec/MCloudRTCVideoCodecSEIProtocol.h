#pragma once

#include <cstdint>
#include <span>
#include <string>

// The SEI hook pair between the platform video codecs and the session that owns them. Both
// methods are optional: a delegate says which it answers through the responds* queries.
class MCloudRTCVideoCodecSEIProtocol {
 public:
  virtual ~MCloudRTCVideoCodecSEIProtocol() = default;

  virtual bool respondsToVideoEncoderPacket() const { return false; }
  virtual bool respondsToVideoDecoderReceivedSEI() const { return false; }

  // Called on the encoder's output thread once per delivered frame: writes complete SEI NAL
  // units (each with its 00 00 00 01 start code) at the start of `buffer` and returns their
  // length; 0 or less adds nothing. `codecType` is "H264" or "H265".
  virtual int32_t onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType,
                                       bool isKeyframe) {
    (void)buffer;
    (void)codecType;
    (void)isKeyframe;
    return 0;
  }

  // Called on the decoder's thread for every SEI NAL unit of a frame (`data` starts at the NAL
  // header), with the stream's SSRC.
  virtual void onVideoDecoderReceivedSEI(const std::string& codecType,
                                         std::span<const uint8_t> data, uint32_t ssrc) {
    (void)codecType;
    (void)data;
    (void)ssrc;
  }
};
