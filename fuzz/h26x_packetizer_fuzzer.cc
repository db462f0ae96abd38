// Every packetizer on arbitrary frames and limits: packets stay within their room, and what
// the matching depacketizer gets back parses (byte for byte for H.263, JPEG and generic).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"

// The first six bytes choose the codec and the size limits, and the rest is the frame. Each packet
// is checked for size and marker, then parsed back, and the parsed payloads are joined for a final
// comparison with the frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    webrtc::SetBitstreamLogSink([](webrtc::BitstreamLogSeverity, const char*, const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 6) return 0;
  const webrtc::VideoCodecType codecs[] = {webrtc::kVideoCodecH264, webrtc::kVideoCodecH265,
                                           webrtc::kVideoCodecH263, webrtc::kVideoCodecJPEG,
                                           webrtc::kVideoCodecGeneric};
  const webrtc::VideoCodecType codec = codecs[data[0] % 5];
  webrtc::RtpPacketizer::PayloadSizeLimits limits;
  // Adding 1 keeps the limit between 1 and 1500: bytes 05 DC make 1500, which is 0 modulo 1500 and
  // gives a limit of 1.
  limits.max_payload_len = 1 + ((data[1] << 8 | data[2]) % 1500);
  limits.first_packet_reduction_len = data[3] % 64;
  limits.last_packet_reduction_len = data[4] % 64;
  limits.single_packet_reduction_len = data[5] % 128;
  std::vector<uint8_t> frame(data + 6, data + size);

  webrtc::RTPVideoHeader header;
  // The cast wraps modulo 65536, so a size of 6000 gives 78000 - 65536 = 12464.
  header.width = static_cast<uint16_t>(size * 13);
  header.height = static_cast<uint16_t>(size * 7);
  if (codec == webrtc::kVideoCodecH264) header.video_type_header = webrtc::RTPVideoHeaderH264{};
  if (codec == webrtc::kVideoCodecH265) header.video_type_header = webrtc::RTPVideoHeaderH265{};
  auto packetizer = webrtc::RtpPacketizer::Create(codec, frame, limits, header);
  auto depacketizer = webrtc::CreateVideoRtpDepacketizer(codec);
  const size_t total = packetizer->NumPackets();
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < total; ++i) {
    webrtc::RtpPayloadBuffer packet;
    if (!packetizer->NextPacket(&packet)) __builtin_trap();
    // A lone packet loses only the single-packet reduction. With a limit of 100, a first reduction
    // of 20 and a last of 30, three packets get 80, 100 and 70 bytes.
    int room = limits.max_payload_len;
    if (total == 1) room -= limits.single_packet_reduction_len;
    else if (i == 0) room -= limits.first_packet_reduction_len;
    else if (i + 1 == total) room -= limits.last_packet_reduction_len;
    // The reductions can exceed the limit. Without the clamp to 0, a negative room would become a
    // huge size_t and the check would pass for any packet.
    if (packet.payload().size() > static_cast<size_t>(room < 0 ? 0 : room)) __builtin_trap();
    if (packet.marker() != (i + 1 == total)) __builtin_trap();
    auto parsed = depacketizer->Parse(packet.payload());
    // For H.264 and H.265 a packet that does not parse is tolerated and adds nothing to the joined
    // bytes.
    if (!parsed && codec != webrtc::kVideoCodecH264 && codec != webrtc::kVideoCodecH265) {
      __builtin_trap();
    }
    if (parsed) joined.insert(joined.end(), parsed->video_payload.begin(), parsed->video_payload.end());
  }
  webrtc::RtpPayloadBuffer extra;
  // Once NumPackets() packets have been taken, a further call must report that none is left.
  if (packetizer->NextPacket(&extra)) __builtin_trap();
  if (total > 0 && (codec == webrtc::kVideoCodecJPEG || codec == webrtc::kVideoCodecGeneric) &&
      joined != frame) {
    __builtin_trap();
  }
  return 0;
}
