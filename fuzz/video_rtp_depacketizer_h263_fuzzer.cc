// The h263 depacketizer on hostile RTP payloads: no crash, no read past the payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h263.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    // Parse messages are discarded, set up once for the whole process.
    webrtc::SetBitstreamLogSink([](webrtc::BitstreamLogSeverity, const char*, const std::string&) {});
    return true;
  }();
  (void)quiet;
  // The payload gets its own heap block, so a read past its end leaves the allocation instead of
  // landing in nearby input.
  std::vector<uint8_t> payload(data, data + size);
  webrtc::VideoRtpDepacketizerH263 depacketizer;
  auto parsed = depacketizer.Parse(payload);
  if (parsed) {
    // The frame is assembled from a single payload; view is a named variable because the outer
    // span points at it.
    std::span<const uint8_t> view(parsed->video_payload);
    depacketizer.AssembleFrame(std::span<const std::span<const uint8_t>>(&view, 1));
  }
  return 0;
}
