/*
 * Tracks which H.265 parameter sets have arrived and turns packet payloads into Annex B bytes.
 * CopyAndFixBitstream first walks the packet's NAL list: parameter sets are recorded, and a
 * random-access picture must find its PPS, SPS and VPS on record, or a key frame is requested.
 * Bytes are built after that, so a refused packet yields none. The three maps persist between
 * calls and are linked by id, PPS to SPS to VPS.
 */
#include "engine/modules/video_coding/h265_vps_sps_pps_tracker.h"

#include "engine/rtc_base/logging.h"

namespace webrtc::video_coding {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr uint8_t kVps = 32, kSps = 33, kPps = 34;
constexpr uint8_t kIdrWRadl = 19, kIdrNLp = 20, kCra = 21;

}  // namespace

H265VpsSpsPpsTracker::FixedBitstream H265VpsSpsPpsTracker::CopyAndFixBitstream(const uint8_t* payload, size_t size,
                                                                                RTPVideoHeader* video_header) {
  auto* h265 = std::get_if<RTPVideoHeaderH265>(&video_header->video_type_header);
  if (h265) {
    for (size_t i = 0; i < h265->nalus_length && i < kMaxNalusPerPacket; ++i) {
      const H265NaluInfo& n = h265->nalus[i];
      switch (n.type) {
        case kVps:
          // Later lookups test just for presence, so creating the entry is enough.
          vps_data_[uint32_t(n.vps_id)];
          break;
        case kSps: {
          SpsInfo& sps = sps_data_[uint32_t(n.sps_id)];
          sps.vps_id = n.vps_id;
          sps.width = video_header->width;
          sps.height = video_header->height;
          break;
        }
        case kPps:
          pps_data_[uint32_t(n.pps_id)].sps_id = n.sps_id;
          break;
        case kIdrWRadl:
        case kIdrNLp:
        case kCra: {
          // Later packets of the picture skip the lookup.
          if (!video_header->is_first_packet_in_frame) break;
          if (n.pps_id == -1) {
            RTC_LOG(LS_WARNING) << "No PPS id in IDR nalu.";
            return {kRequestKeyframe, {}};
          }
          // Sets listed earlier in this same packet are already in the maps, since the list is
          // walked in order.
          auto pps = pps_data_.find(uint32_t(n.pps_id));
          if (pps == pps_data_.end()) {
            RTC_LOG(LS_WARNING) << "No PPS with id " << n.pps_id << " received";
            return {kRequestKeyframe, {}};
          }
          auto sps = sps_data_.find(uint32_t(pps->second.sps_id));
          if (sps == sps_data_.end()) {
            RTC_LOG(LS_WARNING) << "No SPS with id << " << pps->second.sps_id << " received";
            return {kRequestKeyframe, {}};
          }
          if (vps_data_.find(uint32_t(sps->second.vps_id)) == vps_data_.end()) {
            RTC_LOG(LS_WARNING) << "No VPS with id " << sps->second.vps_id << " received";
            return {kRequestKeyframe, {}};
          }
          // The picture takes the size stored with its SPS, replacing what the header held.
          video_header->width = sps->second.width;
          video_header->height = sps->second.height;
          break;
        }
        default:
          break;
      }
    }
  }
  FixedBitstream out{kInsert, {}};
  if (h265 && h265->packetization_type == kH265AP) {
    size_t pos = 2;  // after the payload header
    while (pos + 2 <= size) {
      size_t len = (size_t(payload[pos]) << 8) | payload[pos + 1];
      pos += 2;
      // pos never exceeds size here, so the subtraction cannot wrap. With 5 bytes left, a length
      // of 6 drops the whole packet, including units already copied.
      if (len > size - pos) return {kDrop, {}};
      out.bitstream.insert(out.bitstream.end(), std::begin(kStartCode), std::end(kStartCode));
      out.bitstream.insert(out.bitstream.end(), payload + pos, payload + pos + len);
      pos += len;
    }
    return out;
  }
  if (video_header->is_first_packet_in_frame) {
    out.bitstream.insert(out.bitstream.end(), std::begin(kStartCode), std::end(kStartCode));
  }
  out.bitstream.insert(out.bitstream.end(), payload, payload + size);
  return out;
}

}  // namespace webrtc::video_coding
