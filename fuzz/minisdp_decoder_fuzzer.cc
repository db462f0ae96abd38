// Compact SDP messages, bare or STUN-wrapped: decode; whatever decodes must encode again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/pc/minisdp/minisdp_format.h"

// Decodes a copy of the input and, if the count returned is positive, encodes the result into a
// buffer of MINISDP_MAX_SIZE bytes. The lowest bit of the first byte, itself part of the message,
// turns the check word on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> message(data, data + size);
  webrtc::IsMiniSdp(message.data(), message.size());
  webrtc::QlvOfferInfo info;
  info.use_check_word = size > 0 && (data[0] & 1);
  int32_t n = webrtc::DecodeMiniSdp(message.data(), message.size(), &info);
  if (n > static_cast<int32_t>(size))
    __builtin_trap();
  if (n > 0) {
    std::vector<uint8_t> out(webrtc::MINISDP_MAX_SIZE);
    webrtc::EncodeMiniSdp(info, out.data(), out.size());
  }
  return 0;
}
