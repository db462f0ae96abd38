/*
 * Writes a sender's clock time into an H.264 or H.265 SEI NAL unit and reads it back on the other
 * side. When sending, the writer counts delta frames and returns a time when a stamp is due, and
 * the builder turns such a time into bytes. When receiving, the parser walks the NAL units of a
 * frame and passes SEI units that are long enough to ReadSei, which checks the tag before it
 * decodes the time. Builder and parser must agree on the tag and byte layout.
 */
#include "engine/modules/video_coding/sei_timestamp_sync.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kUserDataUnregistered = 5;
// The 16 tag bytes plus 8 time bytes; the type byte, the size byte and the trailing 0x80 are not
// counted.
constexpr uint8_t kSeiPayloadSize = 24;
constexpr uint32_t kFramesPerStamp = 30;

void AppendLittleEndian64(std::vector<uint8_t>* out, int64_t v) {
  uint64_t u = uint64_t(v);
  for (int i = 0; i < 8; ++i) out->push_back(uint8_t(u >> (8 * i)));
}

// `p` points at the payload-type byte of the SEI (after the NAL header).
std::optional<int64_t> ReadSei(const uint8_t* p, size_t size) {
  // payload type, size, tag, 8 time bytes
  if (size < 2 + 16 + 8 || p[0] != kUserDataUnregistered) return std::nullopt;
  // The declared size only selects the time format: up to 24 means 8 binary bytes, more means
  // decimal text. Reads are bounded by `size`, the length of the unit itself.
  uint8_t payload_size = p[1];
  if (std::memcmp(p + 2, kSeiTimestampSyncTag, 16) != 0) return std::nullopt;
  const uint8_t* t = p + 18;
  int64_t time;
  if (payload_size < 25) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | t[i];
    time = int64_t(u);
  } else {
    // Decimal text: leading digits up to the first non-digit, within the unit.
    std::string digits;
    for (size_t i = 0; 18 + i < size && t[i] >= '0' && t[i] <= '9' && digits.size() < 19; ++i) digits += char(t[i]);
    time = std::atoll(digits.c_str());
  }
  RTC_LOG(LS_INFO) << "received ntp timestamp: " << time << ", size:" << int(payload_size);
  return time;
}

}  // namespace

std::vector<uint8_t> BuildSeiTimestampSyncNalu(VideoCodecType codec, int64_t ntp_ms) {
  std::vector<uint8_t> nalu;
  if (codec == kVideoCodecH264) {
    nalu = {0x06};
  } else if (codec == kVideoCodecH265) {
    nalu = {0x4E, 0x01};
  } else {
    return nalu;
  }
  nalu.push_back(kUserDataUnregistered);
  nalu.push_back(kSeiPayloadSize);
  nalu.insert(nalu.end(), std::begin(kSeiTimestampSyncTag), std::end(kSeiTimestampSyncTag));
  AppendLittleEndian64(&nalu, ntp_ms);
  // The RBSP stop bit, padded with zero bits to a full byte.
  nalu.push_back(0x80);
  return nalu;
}

std::optional<int64_t> SeiTimestampSyncWriter::OnFrame(std::optional<VideoCodecType> codec, bool key_frame,
                                                       int64_t wall_clock_ms, int32_t encode_ms,
                                                       int64_t (*ntp_offset_ms)()) {
  if (!codec || (*codec != kVideoCodecH264 && *codec != kVideoCodecH265) || key_frame) return std::nullopt;
  counter_ = (counter_ + 1) % kFramesPerStamp;
  if (counter_ != 0) return std::nullopt;
  // The candidate that fetches the offset is not stamped itself, so the first stamp comes at the
  // 60th delta frame at the earliest. While the offset is still -1, it is asked for again 30 delta
  // frames later.
  if (offset_ms_ == -1) {
    offset_ms_ = ntp_offset_ms ? ntp_offset_ms() : -1;
    return std::nullopt;
  }
  int64_t time = offset_ms_ + wall_clock_ms - (encode_ms > 0 ? encode_ms : 0);
  RTC_LOG(LS_INFO) << "rtp insert sei timestamp sync: " << offset_ms_ << ", ntp_ms:" << time
                   << ", encode_ms:" << encode_ms;
  return time;
}

int64_t ParseSeiNtpTimestamp(VideoCodecType codec, std::span<const uint8_t> frame) {
  if (frame.size() <= 32 || (codec != kVideoCodecH264 && codec != kVideoCodecH265)) return -1;
  int64_t result = -1;
  if (codec == kVideoCodecH264) {
    for (const auto& n : H264::FindNaluIndices(frame.data(), frame.size())) {
      const uint8_t* u = frame.data() + n.payload_start_offset;
      // 27 is the one-byte header plus the 26 bytes ReadSei needs; H.265 has a two-byte header,
      // hence 28 there.
      if (n.payload_size < 27 || (u[0] & 0x1F) != 6) continue;
      if (auto t = ReadSei(u + 1, n.payload_size - 1)) result = *t;
    }
  } else {
    for (const auto& n : H265::FindNaluIndices(frame.data(), frame.size())) {
      const uint8_t* u = frame.data() + n.payload_start_offset;
      if (n.payload_size < 28 || ((u[0] >> 1) & 0x3F) != 39) continue;
      if (auto t = ReadSei(u + 2, n.payload_size - 2)) result = *t;
    }
  }
  return result;
}

}  // namespace webrtc
