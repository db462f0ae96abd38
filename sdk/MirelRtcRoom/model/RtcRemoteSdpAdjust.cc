#include "sdk/MirelRtcRoom/model/RtcRemoteSdpAdjust.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

const char kBaseline[] = "profile-level-id=42e01f";
const char kHigh[] = "profile-level-id=640c1f";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t end = text.find("\r\n", pos);
    out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  return out;
}

std::optional<std::string> opusPayloadType(const std::vector<std::string>& lines) {
  static const std::regex rtpmap("^a=rtpmap:(\\d+) opus(/\\d+)+", std::regex::icase);
  for (const auto& line : lines) {
    if (!std::regex_search(line, rtpmap)) continue;
    std::string token = line.substr(0, line.find(' '));
    size_t colon = token.find(':');
    if (colon == std::string::npos || token.find(':', colon + 1) != std::string::npos) return std::nullopt;
    return token.substr(colon + 1);
  }
  return std::nullopt;
}

// Whether the fmtp parameter list already names the parameter (names compare without case).
bool hasParameter(const std::string& line, const std::string& name) {
  size_t start = line.find(' ');
  if (start == std::string::npos) return false;
  std::string params = line.substr(start + 1);
  size_t pos = 0;
  while (pos <= params.size()) {
    size_t end = params.find(';', pos);
    std::string item = params.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos ? "" : item.substr(first);
    std::string key = item.substr(0, item.find('='));
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == b; })) {
      return true;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return false;
}

}  // namespace

Json::Value RtcRemoteSdpAdjustProcessRemoteJsep(const Json::Value& jsep, const RtcRemoteSdpAdjustOptions& options) {
  Json::Value result = jsep;
  if (!result.isObject()) return result;
  if (options.isEnableHighProfile) {
    for (const auto& key : result.getMemberNames()) {
      Json::Value& value = result[key];
      if (value.isString() && value.asString().find(kBaseline) != std::string::npos) {
        value = replaceAll(value.asString(), kBaseline, kHigh);
      }
    }
  }
  bool bitrate = options.audioBitrate > 0;
  bool stereo = options.audioChannelTransport == 1;
  bool cbr = options.audioBitrateMode == 0;
  if (!bitrate && !stereo && !cbr) return result;
  const Json::Value* text = result.find("sdp", "sdp" + 3);
  if (!text || !text->isString()) return result;
  std::vector<std::string> lines = splitCrLf(text->asString());
  auto pt = opusPayloadType(lines);
  if (!pt) return result;
  const std::regex fmtp("^a=fmtp:" + *pt + " \\w+=\\d+.*\\r?$");
  for (auto& line : lines) {
    if (!std::regex_match(line, fmtp)) continue;
    // A parameter the line already carries keeps its value: a second, conflicting one would
    // leave the outcome to whichever the peer reads.
    if (bitrate && !hasParameter(line, "maxaveragebitrate")) {
      line += ";maxaveragebitrate=" + std::to_string(options.audioBitrate * 1000);
    }
    if (stereo && !hasParameter(line, "stereo")) line += ";stereo=1";
    if (cbr && !hasParameter(line, "cbr")) line += ";cbr=1";
  }
  std::string sdp;
  for (size_t i = 0; i < lines.size(); ++i) sdp += (i ? "\r\n" : "") + lines[i];
  result["sdp"] = sdp;
  return result;
}
