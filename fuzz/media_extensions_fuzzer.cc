// Hostile payloads into the RED splitter, the timestamp-sync SEI reader, the H.265 parameter-set
// tracker and the service-level extension parser.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/modules/audio_coding/neteq/red_payload_splitter.h"
#include "engine/modules/rtp_rtcp/source/sli_extension.h"
#include "engine/modules/video_coding/h265_vps_sps_pps_tracker.h"
#include "engine/modules/video_coding/sei_timestamp_sync.h"
#include "engine/rtc_base/logging.h"

// The first byte picks one of four readers by its value modulo 4, its higher bits set options
// inside some cases, and the remaining bytes are the payload. Inputs under two bytes are skipped,
// so the payload is never empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const uint8_t selector = data[0];
  std::span<const uint8_t> in(data + 1, size - 1);
  switch (selector % 4) {
    case 0: {
      webrtc::Packet packet;
      packet.sequence_number = uint16_t(selector << 8);
      packet.timestamp = 96000;
      packet.payload.assign(in.begin(), in.end());
      webrtc::RedPayloadSplitter splitter;
      std::vector<webrtc::Packet> out;
      if (splitter.SplitRed(packet, &out)) {
        size_t total = 0;
        for (const auto& p : out) total += p.payload.size();
        // The split payloads together may not hold more bytes than the packet they came from.
        if (total > in.size()) __builtin_trap();
      }
      break;
    }
    case 1:
      // Bit 2 picks the codec without changing the case: selector 1 reads as H.264 and selector 5
      // as H.265.
      webrtc::ParseSeiNtpTimestamp(selector & 4 ? webrtc::kVideoCodecH265 : webrtc::kVideoCodecH264, in);
      break;
    case 2: {
      // Static, so whatever the tracker keeps from one input is still there for the next.
      static webrtc::video_coding::H265VpsSpsPpsTracker tracker;
      webrtc::RTPVideoHeader header;
      webrtc::RTPVideoHeaderH265 h265;
      h265.packetization_type = selector & 4 ? webrtc::kH265AP : webrtc::kH265SingleNalu;
      h265.nalus_length = 1;
      // The top two bits give NAL types 19 to 22, all in the H.265 random-access range; selector
      // 0x42 gives 20.
      h265.nalus[0] = {uint8_t(19 + (selector >> 6)), 0, 0, 0};
      header.video_type_header = h265;
      header.is_first_packet_in_frame = selector & 8;
      auto fixed = tracker.CopyAndFixBitstream(in.data(), in.size(), &header);
      // Bounds the growth of the rewritten bitstream: a 10-byte payload may become at most 24
      // bytes.
      if (fixed.bitstream.size() > 2 * in.size() + 4) __builtin_trap();
      break;
    }
    default: {
      webrtc::SliRecord record;
      webrtc::SliExtension::Parse(in, &record);
      break;
    }
  }
  return 0;
}
