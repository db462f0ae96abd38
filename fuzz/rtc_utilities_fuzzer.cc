// Text helpers that read what servers send: Base64, percent-escapes, JSON, bit-rate texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/foundation/console.h"
#include "sdk/util/RTCBitrateTracker.h"
#include "sdk/util/RTCStringEncode.h"
#include "sdk/util/RTCUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, on the first input, so that the silent sinks are in place before any
  // helper can log.
  static bool quiet = [] {
    MCloudRTCSetLogSink([](MCloudRTCLoggingSeverity, const std::string&) {});
    platform::foundation::SetConsoleSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = base64Decode(text)) {
    // The text itself may change when encoded again, but the decoded value must not, so values are
    // compared and not texts.
    if (base64Decode(base64Encode(*decoded)) != decoded) __builtin_trap();
  }
  if (auto unescaped = urlDecode(text)) {
    if (urlDecode(encodeUrlComponent(*unescaped)) != unescaped) __builtin_trap();
  }
  // 5 bytes split into 2 for the first argument and 3 for the second.
  size_t half = size / 2;
  urlEncodeWithCharacterSet(text.substr(0, half), text.substr(half));
  Json::Value parsed = dictionaryWithJSONData(std::vector<uint8_t>(data, data + size));
  if (!parsed.isNull()) {
    // Only that the printed value parses again is checked; its contents are not compared.
    Json::Value again = dictionaryWithJSONString(jsonStr(parsed));
    if (again.isNull()) __builtin_trap();
  }
  RTCBitrateTracker::bitrateStringToInt(text);
  NSlogPrint(text);
  return 0;
}
