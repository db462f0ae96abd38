// The H.265 readers on hostile bytes: NAL search, RBSP, VPS, SPS, PPS, slice PPS id and the
// bitstream parser. They must never crash or read past their input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h265/h265_bitstream_parser.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_pps_parser.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/common_video/h265/h265_vps_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    webrtc::SetBitstreamLogSink([](webrtc::BitstreamLogSeverity, const char*, const std::string&) {});
    return true;
  }();
  (void)quiet;
  // Copy so that the readers see an allocation of exactly `size` bytes.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* p = bytes.data();

  webrtc::H265VpsParser::ParseVps(p, size);
  webrtc::H265SpsParser::ParseSps(p, size);
  webrtc::H265PpsParser::ParsePps(p, size);
  uint32_t pps_id, sps_id;
  webrtc::H265PpsParser::ParsePpsIds(p, size, &pps_id, &sps_id);
  if (size > 0) {
    webrtc::H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(p + 1, size - 1, p[0] & 0x3F);
  }
  webrtc::H265BitstreamParser parser;
  parser.ParseBitstream(p, size);
  int qp;
  parser.GetLastSliceQp(&qp);
  for (const webrtc::H265::NaluIndex& index : webrtc::H265::FindNaluIndices(p, size)) {
    if (index.payload_start_offset + index.payload_size > size) __builtin_trap();
  }
  return 0;
}
