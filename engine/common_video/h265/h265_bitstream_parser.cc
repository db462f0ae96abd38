/*
 * Splits an Annex B buffer into NAL units and keeps the latest SPS and PPS found among them, while
 * other unit types pass by unread. Both sets persist across ParseBitstream calls, and
 * GetLastSliceQp builds on the stored PPS.
 */
#include "engine/common_video/h265/h265_bitstream_parser.h"

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h265/h265_common.h"

namespace webrtc {

void H265BitstreamParser::ParseBitstream(std::span<const uint8_t> bitstream) {
  ParseBitstream(bitstream.data(), bitstream.size());
}

void H265BitstreamParser::ParseBitstream(const uint8_t* bitstream, size_t length) {
  for (const H265::NaluIndex& index : H265::FindNaluIndices(bitstream, length)) {
    ParseSlice(bitstream + index.payload_start_offset, index.payload_size);
  }
}

void H265BitstreamParser::ParseSlice(const uint8_t* slice, size_t length) {
  // A shorter unit has no complete header, and the subtraction below would wrap around.
  if (length < H265::kNaluHeaderSize) return;
  const uint8_t* data = slice + H265::kNaluHeaderSize;
  const size_t data_length = length - H265::kNaluHeaderSize;
  switch (H265::ParseNaluType(slice[0])) {
    case H265::kSps:
      // A failed parse clears the set kept so far, so sps() then gives nullopt and not an outdated
      // SPS; the PPS case does the same.
      sps_ = H265SpsParser::ParseSps(data, data_length);
      if (!sps_) BITSTREAM_LOG(Warning) << "Unable to parse SPS from H265 bitstream.";
      break;
    case H265::kPps:
      pps_ = H265PpsParser::ParsePps(data, data_length);
      if (!pps_) BITSTREAM_LOG(Warning) << "Unable to parse PPS from H265 bitstream.";
      break;
    default:
      break;
  }
}

std::optional<int> H265BitstreamParser::GetLastSliceQp() const {
  if (!last_slice_qp_delta_ || !pps_) return std::nullopt;
  return 26 + pps_->pic_init_qp_minus26 + *last_slice_qp_delta_;
}

bool H265BitstreamParser::GetLastSliceQp(int* qp) const {
  std::optional<int> value = GetLastSliceQp();
  if (!value) return false;
  *qp = *value;
  return true;
}

}  // namespace webrtc
