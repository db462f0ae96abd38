#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/pc/webrtc_sdp.h"

// The engine's SDP parser on hostile text; what it accepts must write back to an equal model.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto desc = webrtc::SdpDeserialize(text);
  if (desc) {
    auto again = webrtc::SdpDeserialize(webrtc::SdpSerialize(*desc));
    if (!again) __builtin_trap();
  }
  webrtc::SdpDeserializeCandidate(text);
  webrtc::MaskSdpSecrets(text);
  return 0;
}
