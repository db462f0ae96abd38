#include "engine/sdk/MCloudRTCFieldTrials.h"

#include <cstdint>
#include <string_view>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"

namespace {

bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

void RTCInitFieldTrialDictionary(const MCloudRTCFieldTrialDictionary* fieldTrials) {
  if (!fieldTrials) {
    MCloudRTCLogEx(MCloudRTCLoggingSeverityWarning, "No fieldTrials provided.");
    return;
  }
  std::string text;
  for (const auto& [name, value] : *fieldTrials) {
    if (!IsUtf8(name) || !IsUtf8(value)) {
      MCloudRTCLogEx(MCloudRTCLoggingSeverityError, "Failed to convert field trial string.");
      return;
    }
    if (name.empty() || name.find('/') != std::string::npos ||
        value.find('/') != std::string::npos) {
      MCloudRTCLogEx(MCloudRTCLoggingSeverityWarning,
                     "Field trial left out, its name or value holds '/': " + name);
      continue;
    }
    text += name;
    text += '/';
    text += value;
    text += '/';
  }
  webrtc::field_trial::InitFieldTrialsFromString(text);
}
