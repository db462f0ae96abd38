/*
 * Converts an assembled frame to Annex B packet by packet, choosing the writer by packetization
 * type. A missing H.264 header, an empty payload or a failed append returns an empty vector, so a
 * partly written frame never gets out.
 */
#include "engine/modules/video_coding/h264_frame_assembler.h"

#include "engine/modules/video_coding/annexb_writer.h"

namespace webrtc::video_coding {

std::vector<uint8_t> AssembleH264AnnexB(const AssembledFrame& frame) {
  std::vector<uint8_t> out;
  for (const auto& p : frame.packets) {
    const auto* h264 = std::get_if<RTPVideoHeaderH264>(&p.video_header.video_type_header);
    if (!h264 || p.payload.empty()) return {};
    switch (h264->packetization_type) {
      case kH264SingleNalu:
        AppendAnnexBNal(&out, p.payload);
        break;
      case kH264StapA:
        if (!AppendAggregatedNals(&out, p.payload, 1)) return {};  // after the STAP-A header
        break;
      case kH264FuA:
        // Fails when a continuation arrives before anything was written.
        if (!AppendFragment(&out, p.payload, p.video_header.is_first_packet_in_frame)) return {};
        break;
    }
  }
  return out;
}

}  // namespace webrtc::video_coding
