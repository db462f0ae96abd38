// The engine's field-trial text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/rtc_base/field_trial.h"

// Only text that the parser accepts is installed and then queried. The view has no terminating
// NUL, so its length is the only bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (webrtc::field_trial::ParseFieldTrialsString(text)) {
    webrtc::field_trial::InitFieldTrialsFromString(text);
    webrtc::field_trial::IsEnabled("WebRTC-FlexFEC-03");
  }
  return 0;
}
