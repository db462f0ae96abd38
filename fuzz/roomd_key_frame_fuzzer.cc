// roomd's key-frame test of publishers' RTP packets: H.264 and VP8 payloads behind any header.

#include <cstddef>
#include <cstdint>
#include <span>

#include "server/media/RoomdKeyFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> packet(data, size);
  roomd::RtpCarriesKeyFrame("H264", packet);
  roomd::RtpCarriesKeyFrame("VP8", packet);
  return 0;
}
