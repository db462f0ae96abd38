// STUN unwrapping of compact SDP messages, into outputs of several sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/pc/minisdp/minisdp_stun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> message(data, data + size);
  uint16_t type = 0;
  webrtc::FindMiniSdpStunAttribute(message.data(), message.size(), &type);
  for (size_t capacity : {size_t{0}, size_t{7}, size_t{1400}}) {
    std::vector<uint8_t> out(capacity);
    webrtc::MiniSdpStunInfo info;
    int32_t n = webrtc::MiniSdpUnwrapStun(out.data(), out.size(), message.data(), message.size(),
                                          &info);
    if (n > static_cast<int32_t>(capacity))
      __builtin_trap();
  }
  // Wrapping the input as a payload must stay inside the output as well.
  std::vector<uint8_t> payload(message);
  std::vector<uint8_t> wrapped(size % 97 + 20);
  webrtc::MiniSdpStunInfo info;
  info.message_type = 1;
  info.mask = size > 0 ? data[0] * 0x01010101u : 0;
  int32_t n = webrtc::MiniSdpWrapStun(payload.data(), payload.size(), wrapped.data(),
                                      wrapped.size(), info);
  if (n > static_cast<int32_t>(wrapped.size()))
    __builtin_trap();
  return 0;
}
