/*
 * Builds screen-share requests from loosely typed JSON. The helpers turn a missing key, an
 * unsupported type or a non-object into 0, false or null, so the initWithDict functions need no
 * checks of their own. The request hands its nested dictionaries to the two record builders, while
 * its accessors create a record with defaults only where none is set.
 */
#include "sdk/MirelRtcRoom/model/MRTCScreenShareParams.h"

namespace {

// Accepts booleans, numbers and text: true gives 1, 29.97 gives 29 and " -12abc" gives -12.
int64_t IntegerValue(const Json::Value& dict, const char* key) {
  if (!dict.isObject() || !dict.isMember(key)) return 0;
  const Json::Value& v = dict[key];
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isIntegral()) return v.asInt64();
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  if (v.isString()) {
    // The leading decimal number of a text, 0 when there is none.
    const std::string& s = v.asString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Leaves room for one more digit, so n * 10 + 9 cannot overflow; an overlong number keeps
      // only its leading digits.
      if (n > (INT64_MAX - 9) / 10) break;
      n = n * 10 + (s[i] - '0');
    }
    return neg ? -n : n;
  }
  return 0;
}

bool BoolValue(const Json::Value& dict, const char* key) {
  if (!dict.isObject() || !dict.isMember(key)) return false;
  const Json::Value& v = dict[key];
  if (v.isBool()) return v.asBool();
  return IntegerValue(dict, key) != 0;
}

const Json::Value& Member(const Json::Value& dict, const char* key) {
  // Static, because the function returns a reference that must outlive the call.
  static const Json::Value kNull;
  if (!dict.isObject() || !dict.isMember(key)) return kNull;
  return dict[key];
}

}  // namespace

MRTCScreenShareVideoParams MRTCScreenShareVideoParams::initWithDict(const Json::Value& dict) {
  MRTCScreenShareVideoParams p;
  p.videoFps = static_cast<int>(IntegerValue(dict, "videoFps"));
  p.videoWidth = static_cast<int>(IntegerValue(dict, "videoWidth"));
  p.videoHeight = static_cast<int>(IntegerValue(dict, "videoHeight"));
  p.videoBitrate = static_cast<int>(IntegerValue(dict, "videoBitrate"));
  p.videoMinBitrate = static_cast<int>(IntegerValue(dict, "videoMinBitrate"));
  p.videoCodecType = IntegerValue(dict, "videoCodecType");
  return p;
}

MRTCScreenShareAudioParams MRTCScreenShareAudioParams::initWithDict(const Json::Value& dict) {
  MRTCScreenShareAudioParams p;
  p.volume = IntegerValue(dict, "volume");
  return p;
}

MRTCScreenShareParams MRTCScreenShareParams::initWithDict(const Json::Value& dict) {
  MRTCScreenShareParams p;
  p.enableAudioCapture = BoolValue(dict, "enableAudioCapture");
  p.enableVideoCapture = BoolValue(dict, "enableVideoCapture");
  // Both records are set even when their key is absent: the null member yields volume 0, not the
  // default 100, and the accessors then find a record and create nothing.
  p.audioCaptureParams_ =
      MRTCScreenShareAudioParams::initWithDict(Member(dict, "audioCaptureParams"));
  p.videoCaptureParams_ =
      MRTCScreenShareVideoParams::initWithDict(Member(dict, "videoCaptureParams"));
  return p;
}

MRTCScreenShareAudioParams& MRTCScreenShareParams::audioCaptureParams() {
  if (!audioCaptureParams_) audioCaptureParams_.emplace();
  return *audioCaptureParams_;
}

MRTCScreenShareVideoParams& MRTCScreenShareParams::videoCaptureParams() {
  if (!videoCaptureParams_) videoCaptureParams_.emplace();
  return *videoCaptureParams_;
}
