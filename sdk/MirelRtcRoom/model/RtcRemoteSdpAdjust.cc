/*
 * Works on a copy of the JSEP object in up to two steps. With the high-profile option, the
 * baseline H.264 profile text is swapped in the top-level string members. If an Opus option is
 * set, the sdp text is then cut into lines, the Opus payload type is taken from an rtpmap line,
 * and the fmtp lines of that type get the configured parameters before the lines are joined again.
 * Without an Opus payload type the second step changes nothing.
 */
#include "sdk/MirelRtcRoom/model/RtcRemoteSdpAdjust.h"

#include "sdk/util/RTCSDPLineMatch.h"

#include <optional>
#include <cctype>
#include <string>
#include <vector>

namespace {

const char kBaseline[] = "profile-level-id=42e01f";
const char kHigh[] = "profile-level-id=640c1f";

// from must not be empty: find would match at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Searching goes on behind the inserted text, so the replacement itself is not scanned again.
    pos += to.size();
  }
  return text;
}

std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t end = text.find("\r\n", pos);
    // A text that ends in CRLF yields a last empty element, so joining the elements with CRLF
    // restores the text exactly.
    out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  return out;
}

std::optional<std::string> opusPayloadType(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    std::string pt = RTCSDPLineMatch::rtpmapPayload(line, "opus", false);
    // The first Opus rtpmap wins; fmtp lines of a further Opus payload type stay as they are.
    if (!pt.empty()) return pt;
  }
  return std::nullopt;
}

// "a=fmtp:<pt> " then a first parameter of the form name=digits.
bool isOpusFmtp(const std::string& line, const std::string& pt) {
  size_t pos = 0;
  // The blank after the payload type keeps type 11 from matching a line of type 111.
  if (!RTCSDPLineMatch::literal(line, pos, "a=fmtp:" + pt + " ")) return false;
  size_t name = pos;
  while (pos < line.size() && (std::isalnum(static_cast<unsigned char>(line[pos])) || line[pos] == '_')) ++pos;
  // "minptime=10" passes; "sprop-stereo=1" fails, because the name scan stops at the hyphen.
  if (pos == name || pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  return RTCSDPLineMatch::digits(line, pos);
}

// Sets the fmtp parameter: an existing one (names compare without case) takes the value, otherwise
// it is appended. The configuration decides how the local sender encodes, not the server's answer.
void setParameter(std::string& line, const std::string& name, const std::string& value) {
  size_t start = line.find(' ');
  if (start == std::string::npos) return;
  size_t pos = start + 1;
  while (pos <= line.size()) {
    size_t end = line.find(';', pos);
    if (end == std::string::npos) end = line.size();
    size_t keyStart = line.find_first_not_of(' ', pos);
    if (keyStart != std::string::npos && keyStart < end) {
      size_t eq = line.find('=', keyStart);
      size_t keyEnd = eq == std::string::npos || eq > end ? end : eq;
      std::string key = line.substr(keyStart, keyEnd - keyStart);
      // The whole key is compared, so "sprop-stereo" is not taken for "stereo". Only the line's
      // side is lowered, so name must be given in lower case.
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == b; })) {
        // Blanks before the key stay: "minptime=10; Stereo=0" becomes "minptime=10; stereo=1".
        line.replace(keyStart, end - keyStart, name + "=" + value);
        return;
      }
    }
    if (end >= line.size()) break;
    pos = end + 1;
  }
  line += ";" + name + "=" + value;
}

}  // namespace

Json::Value RtcRemoteSdpAdjustProcessRemoteJsep(const Json::Value& jsep, const RtcRemoteSdpAdjustOptions& options) {
  Json::Value result = jsep;
  if (!result.isObject()) return result;
  if (options.isEnableHighProfile) {
    // getMemberNames returns its own list, so members can be assigned during the loop.
    for (const auto& key : result.getMemberNames()) {
      Json::Value& value = result[key];
      if (value.isString() && value.asString().find(kBaseline) != std::string::npos) {
        value = replaceAll(value.asString(), kBaseline, kHigh);
      }
    }
  }
  // The option is in kbps and the parameter in bit/s: 64 is written as 64000.
  bool bitrate = options.audioBitrate > 0;
  bool stereo = options.audioChannelTransport == 1;
  bool cbr = options.audioBitrateMode == 0;
  if (!bitrate && !stereo && !cbr) return result;
  const Json::Value* text = result.find("sdp", "sdp" + 3);
  if (!text || !text->isString()) return result;
  std::vector<std::string> lines = splitCrLf(text->asString());
  auto pt = opusPayloadType(lines);
  if (!pt) return result;
  for (auto& line : lines) {
    if (!isOpusFmtp(line, *pt)) continue;
    // A parameter the line already carries takes the configured value (never a second, conflicting
    // one, whose outcome would be left to whichever the engine reads).
    if (bitrate) setParameter(line, "maxaveragebitrate", std::to_string(options.audioBitrate * 1000));
    if (stereo) setParameter(line, "stereo", "1");
    if (cbr) setParameter(line, "cbr", "1");
  }
  std::string sdp;
  for (size_t i = 0; i < lines.size(); ++i) sdp += (i ? "\r\n" : "") + lines[i];
  result["sdp"] = sdp;
  return result;
}
