#include "sdk/MirelRtcRoom/signal/RtcSignalLogMask.h"

#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/util/RTCUtilities.h"

Json::Value RtcSignalLogMask::maskTokens(const Json::Value& value) {
  if (value.isObject()) {
    Json::Value out(Json::objectValue);
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::string key = it.name();
      // Relay tokens and live-push addresses (which carry the stream key) are secrets like the token.
      bool secret = key == "token" || key == "dest_token" || (key == "url" && value.isMember("mix")) ||
                    (key == "rtmp" && it->isString()) ||
                    key == "clientIcePwd" || key == "serverIcePwd" || key == "clientSdesKeyInfo" ||
                    key == "serverSdesKeyInfo";
      out[key] = secret ? Json::Value(RtcRoomClientData::kTokenMask) : maskTokens(*it);
    }
    return out;
  }
  if (value.isArray()) {
    Json::Value out(Json::arrayValue);
    for (const auto& item : value) out.append(maskTokens(item));
    return out;
  }
  return value;
}

std::string RtcSignalLogMask::maskedJson(const Json::Value& value) { return jsonStr(maskTokens(value)); }

std::string RtcSignalLogMask::maskUrlToken(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t found = text.find("token=", pos);
    if (found == std::string::npos) break;
    bool atItem = found == 0 || text[found - 1] == '?' || text[found - 1] == '&';
    size_t valueStart = found + 6;
    out.append(text, pos, valueStart - pos);
    pos = valueStart;
    if (!atItem) continue;
    size_t end = text.find_first_of("&#\" ", valueStart);
    if (end == std::string::npos) end = text.size();
    out += RtcRoomClientData::kTokenMask;
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}
