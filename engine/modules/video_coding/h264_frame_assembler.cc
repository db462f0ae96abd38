#include "engine/modules/video_coding/h264_frame_assembler.h"

namespace webrtc::video_coding {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

void AppendNal(std::vector<uint8_t>* out, const uint8_t* nal, size_t size) {
  out->insert(out->end(), kStartCode, kStartCode + 4);
  out->insert(out->end(), nal, nal + size);
}

}  // namespace

std::vector<uint8_t> AssembleH264AnnexB(const AssembledFrame& frame) {
  std::vector<uint8_t> out;
  for (const auto& p : frame.packets) {
    const auto* h264 = std::get_if<RTPVideoHeaderH264>(&p.video_header.video_type_header);
    if (!h264 || p.payload.empty()) return {};
    switch (h264->packetization_type) {
      case kH264SingleNalu:
        AppendNal(&out, p.payload.data(), p.payload.size());
        break;
      case kH264StapA: {
        size_t pos = 1;  // STAP-A NAL header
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
      case kH264FuA:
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
