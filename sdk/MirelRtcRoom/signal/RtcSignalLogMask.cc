#include "sdk/MirelRtcRoom/signal/RtcSignalLogMask.h"

#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/util/RTCUtilities.h"

namespace {

// A user's text between users (a "senddata" request, a "recvdata" event): only its size is logged.
bool IsUserText(const Json::Value& owner, const std::string& key, const Json::Value& value, bool inRecvdata) {
  if (key != "data" || !value.isString()) return false;
  return inRecvdata || (owner.isMember("request") && owner["request"] == "senddata");
}

}  // namespace

Json::Value RtcSignalLogMask::maskTokens(const Json::Value& value) { return maskTokens(value, false); }

Json::Value RtcSignalLogMask::maskTokens(const Json::Value& value, bool inRecvdata) {
  if (value.isObject()) {
    Json::Value out(Json::objectValue);
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::string key = it.name();
      if (IsUserText(value, key, *it, inRecvdata)) {
        out[key] = "(" + std::to_string(it->asString().size()) + " bytes)";
        continue;
      }
      // Relay tokens and live-push addresses (which carry the stream key) are secrets like the token.
      bool secret = key == "token" || key == "dest_token" || (key == "url" && value.isMember("mix")) ||
                    (key == "rtmp" && it->isString()) ||
                    key == "clientIcePwd" || key == "serverIcePwd" || key == "clientSdesKeyInfo" ||
                    key == "serverSdesKeyInfo";
      if (secret) {
        out[key] = RtcRoomClientData::kTokenMask;
      } else if (key == "sdp" && it->isString()) {
        out[key] = maskSdp(it->asString());
      } else {
        out[key] = maskTokens(*it, key == "recvdata");
      }
    }
    return out;
  }
  if (value.isArray()) {
    Json::Value out(Json::arrayValue);
    for (const auto& item : value) out.append(maskTokens(item, false));
    return out;
  }
  return value;
}

std::string RtcSignalLogMask::maskSdp(const std::string& sdp) {
  std::string out;
  out.reserve(sdp.size());
  size_t pos = 0;
  while (pos < sdp.size()) {
    size_t end = sdp.find('\n', pos);
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(pos, end - pos);
    const bool cr = !line.empty() && line.back() == '\r';
    static const char kPwd[] = "a=ice-pwd:";
    if (line.rfind(kPwd, 0) == 0) {
      line = std::string(kPwd) + "***" + (cr ? "\r" : "");
    } else if (line.rfind("a=crypto:", 0) == 0) {
      const size_t inl = line.find("inline:");
      if (inl != std::string::npos) line = line.substr(0, inl + 7) + "***" + (cr ? "\r" : "");
    }
    out += line;
    if (end < sdp.size()) out += '\n';
    pos = end + 1;
  }
  return out;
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
