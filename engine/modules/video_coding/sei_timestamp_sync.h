#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/api/video/video_codec_type.h"

namespace webrtc {

// The sender's NTP-corrected wall clock, carried now and then in a user_data_unregistered SEI
// of its own RTP packet, so that the receiver can measure the end-to-end delay of that frame.
inline constexpr uint8_t kSeiTimestampSyncTag[16] = {0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47, 0x4B,
                                                     0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC};

// The SEI NAL unit (no start code): 28 bytes for H.264, 29 for H.265. Empty for other codecs.
std::vector<uint8_t> BuildSeiTimestampSyncNalu(VideoCodecType codec, int64_t ntp_ms);

// Per sent stream: every 30th delta frame of H.264/H.265 carries the time once the NTP offset
// is known. The offset is fetched at the first candidate and cached from then on.
class SeiTimestampSyncWriter {
 public:
  // The time to send with this frame, or nothing. `wall_clock_ms` is the local wall clock,
  // `encode_ms` the sender's last encode time (subtracted when positive), `ntp_offset_ms` asks
  // for the process-wide offset (-1 while unknown).
  std::optional<int64_t> OnFrame(std::optional<VideoCodecType> codec, bool key_frame, int64_t wall_clock_ms,
                                 int32_t encode_ms, int64_t (*ntp_offset_ms)());

 private:
  uint32_t counter_ = 0;
  int64_t offset_ms_ = -1;
};

// The sender time of an encoded frame (Annex B), -1 when it carries none. Only H.264/H.265 frames
// of more than 32 bytes are examined; the last matching SEI wins.
int64_t ParseSeiNtpTimestamp(VideoCodecType codec, std::span<const uint8_t> frame);

}  // namespace webrtc
