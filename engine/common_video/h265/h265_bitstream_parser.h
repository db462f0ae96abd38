#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/common_video/bitstream_parser.h"
#include "engine/common_video/h265/h265_pps_parser.h"
#include "engine/common_video/h265/h265_sps_parser.h"

namespace webrtc {

// Keeps the last SPS and PPS of an H.265 stream. Slices are not read, so no QP is ever known.
// Owned by the H.265 encoder and used on its thread.
class H265BitstreamParser : public BitstreamParser {
 public:
  H265BitstreamParser() = default;
  ~H265BitstreamParser() override = default;

  void ParseBitstream(std::span<const uint8_t> bitstream) override;
  std::optional<int> GetLastSliceQp() const override;

  void ParseBitstream(const uint8_t* bitstream, size_t length);
  // False, with `qp` untouched, when no QP is known.
  bool GetLastSliceQp(int* qp) const;

  const std::optional<H265SpsParser::SpsState>& sps() const { return sps_; }
  const std::optional<H265PpsParser::PpsState>& pps() const { return pps_; }

 private:
  void ParseSlice(const uint8_t* slice, size_t length);

  std::optional<H265SpsParser::SpsState> sps_;
  std::optional<H265PpsParser::PpsState> pps_;
  std::optional<int32_t> last_slice_qp_delta_;
};

}  // namespace webrtc
