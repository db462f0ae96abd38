// The remote media-info text and the media-server address of a received SDP.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/console.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"

// Reads the same text twice, first as media info into a settings object made for this input, then
// as the "sdp" member of a JSON object searched for the media-server address. Console output is
// discarded through a sink installed once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::foundation::SetConsoleSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  RTCSettingContext context;
  context.setMediaInfo(text);
  Json::Value dict;
  dict["sdp"] = text;
  RtcRoomClientData::parseMediaServerIp(dict);
  return 0;
}
