/*
 * Builds the Annex B form of an H.265 frame by running its packets, in order, through the writer
 * for their packetization type. One bad packet gives up the whole frame: the result is then empty,
 * whatever was already written.
 */
#include "engine/modules/video_coding/h265_frame_assembler.h"

#include "engine/modules/video_coding/annexb_writer.h"

namespace webrtc::video_coding {

std::vector<uint8_t> AssembleH265AnnexB(const AssembledFrame& frame) {
  std::vector<uint8_t> out;
  for (const auto& p : frame.packets) {
    const auto* h265 = std::get_if<RTPVideoHeaderH265>(&p.video_header.video_type_header);
    if (!h265 || p.payload.empty()) return {};
    switch (h265->packetization_type) {
      case kH265SingleNalu:
        AppendAnnexBNal(&out, p.payload);
        break;
      case kH265AP:
        if (!AppendAggregatedNals(&out, p.payload, 2)) return {};  // after the PayloadHdr
        break;
      case kH265FU:
        // A continuation needs earlier output to attach to, otherwise the append fails.
        if (!AppendFragment(&out, p.payload, p.video_header.is_first_packet_in_frame)) return {};
        break;
    }
  }
  return out;
}

}  // namespace webrtc::video_coding
