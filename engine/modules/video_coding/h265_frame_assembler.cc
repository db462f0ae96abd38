#include "engine/modules/video_coding/h265_frame_assembler.h"

namespace webrtc::video_coding {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr size_t kNalHeaderSize = 2;

void AppendNal(std::vector<uint8_t>* out, const uint8_t* nal, size_t size) {
  out->insert(out->end(), kStartCode, kStartCode + 4);
  out->insert(out->end(), nal, nal + size);
}

}  // namespace

std::vector<uint8_t> AssembleH265AnnexB(const AssembledFrame& frame) {
  std::vector<uint8_t> out;
  for (const auto& p : frame.packets) {
    const auto* h265 = std::get_if<RTPVideoHeaderH265>(&p.video_header.video_type_header);
    if (!h265 || p.payload.empty()) return {};
    switch (h265->packetization_type) {
      case kH265SingleNalu:
        AppendNal(&out, p.payload.data(), p.payload.size());
        break;
      case kH265AP: {
        size_t pos = kNalHeaderSize;  // the aggregation packet's PayloadHdr
        while (pos < p.payload.size()) {
          if (p.payload.size() - pos < 2) return {};
          const size_t len = (size_t{p.payload[pos]} << 8) | p.payload[pos + 1];
          pos += 2;
          if (len == 0 || len > p.payload.size() - pos) return {};
          AppendNal(&out, p.payload.data() + pos, len);
          pos += len;
        }
        break;
      }
      case kH265FU:
        // The first fragment carries the rebuilt NAL header; later ones continue it.
        if (p.video_header.is_first_packet_in_frame) {
          out.insert(out.end(), kStartCode, kStartCode + 4);
        } else if (out.empty()) {
          return {};
        }
        out.insert(out.end(), p.payload.begin(), p.payload.end());
        break;
    }
  }
  return out;
}

}  // namespace webrtc::video_coding
