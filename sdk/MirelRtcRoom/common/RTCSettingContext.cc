/*
 * Holds the media settings behind one mutex, fills them with defaults, and overwrites the codec,
 * picture size and media flags from a remote text. Codec types are stored as integers and become
 * names only when read, through tables that fall back to "opus" or "h264". Public methods take the
 * lock themselves and the mutex is not recursive, so code already holding it must use the static
 * name lookups or the helper that expects the lock to be held.
 */
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/foundation/console.h"
#include "sdk/util/RTCLogging.h"

// The numbering has gaps: 2 and 3 have no entry, so a lookup by those types takes the caller's
// fallback.
std::map<int64_t, std::string> audioCodecNames() {
  return {{0, "opus"}, {1, "aac"}, {4, "amr-wb"}, {5, "pcmu"}, {6, "pcma"}, {7, "g722"}};
}

std::map<int64_t, std::string> videoCodecNames() {
  return {{0, "h264"}, {1, "vp8"}, {2, "vp9"}, {3, "h263"}, {4, "h265"}, {5, "jpeg"}};
}

namespace {

// Folds only ASCII letters, so the result does not depend on the locale: "H264" matches "h264".
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<int64_t> FindType(const std::map<int64_t, std::string>& table,
                                const std::string& name) {
  for (const auto& [type, entry] : table) {
    if (EqualsIgnoringCase(entry, name)) return type;
  }
  return std::nullopt;
}

// Empty parts are kept and the result has at least one element: "a&&b" gives "a", "" and "b", and
// an empty text gives one empty part. Callers may therefore read the first part without a size
// check.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

// The leading decimal number of a text (after blanks, with an optional sign), 0 when none,
// clamped to the int range.
int IntValue(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // Capping at every digit keeps the multiplication from overflowing however long the number is.
    // The cap is one above the int maximum so that -2147483648 stays reachable; the positive case
    // is brought down to 2147483647 after the sign is applied.
    if (n > 2147483648LL) n = 2147483648LL;
  }
  if (negative) n = -n;
  if (n > 2147483647LL) n = 2147483647LL;
  return static_cast<int>(n);
}

std::string RtcContextFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string RtcContextFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buf[512];
  int n = std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which can exceed the buffer. Taking
  // the smaller value cuts long text to 511 characters instead of reading past the end, and a
  // formatting error gives an empty string.
  return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof(buf) - 1));
}

}  // namespace

// The optional parameters start out empty, so this first call fills in both the capture and the
// encode defaults.
RTCSettingContext::RTCSettingContext() { loadDefault(); }

void RTCSettingContext::loadDefault() {
  std::lock_guard<std::mutex> lock(mutex_);
  usingFrontCamera_ = true;
  videoBgPushMode_ = 0;
  cameraAutoUpdateOrientation_ = 1;
  cameraOutputOrientation_ = 1;
  hasVideo_ = true;
  hasAudio_ = true;
  hasRemoteAudio_ = true;
  hasRemoteVideo_ = true;
  isAutoPublish_ = true;
  isAutoSubscribe_ = true;
  isVideoPullDemote_ = false;
  // Calling this again keeps capture and encode parameters that were already set, while the plain
  // fields go back to their defaults.
  if (!videoCaptureParams_) {
    RtcVideoBaseParams capture;
    capture.videoWidth = 720;
    capture.videoHeight = 1280;
    capture.videoFps = 24;
    videoCaptureParams_ = capture;
  }
  if (!videoEncodeParams_) {
    RtcVideoEncodeParams encode;
    encode.videoWidth = 720;
    encode.videoHeight = 1280;
    encode.videoFps = 24;
    encode.gopSize = 48;
    encode.videoBitrate = 800;
    encode.videoMinBitrate = 0;
    encode.videoCodecType = 0;
    videoEncodeParams_ = encode;
  }
  audioCodecType_ = 0;
  subscribeMode_ = defaultSubscribeModeSetting();
  subscribeCount_ = defaultSubscribeCount();
  // Screen parameters are cleared on every call, unlike the two sets above, so the screen size
  // getters return 0 until they are set again.
  screenEncodeParams_.reset();
  roleType_ = 1;
  switchRoleIng_ = false;
  enablePruneSignal_ = false;
  isOnlineMode_ = true;
  logQualityMonitor_ = false;
  logWeakNetQualityReport_ = false;
}

// Takes no lock and touches no member, so it can be called with the mutex held. Type 1 gives
// "aac"; type 2 is not in the table and gives "opus".
std::string RTCSettingContext::getAudioCodcName(int64_t type) {
  auto table = audioCodecNames();
  auto it = table.find(type);
  if (it == table.end() || it->second.empty()) return "opus";
  return it->second;
}

std::string RTCSettingContext::getVideoCodcName(int64_t type) {
  auto table = videoCodecNames();
  auto it = table.find(type);
  if (it == table.end() || it->second.empty()) return "h264";
  return it->second;
}

// The caller must hold the mutex. Camera parameters win whenever they are present: if their type
// is unknown the answer is "h264", and the screen type is not consulted.
std::string RTCSettingContext::getVideoCodecLocked() const {
  if (videoEncodeParams_) return getVideoCodcName(videoEncodeParams_->videoCodecType);
  if (screenEncodeParams_) return getVideoCodcName(screenEncodeParams_->videoCodecType);
  return "h264";
}

std::string RTCSettingContext::getVideoCodec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return getVideoCodecLocked();
}

std::string RTCSettingContext::audioCodecName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return getAudioCodcName(audioCodecType_);
}

int RTCSettingContext::videoFps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return videoCaptureParams_ ? videoCaptureParams_->videoFps : 0;
}

int RTCSettingContext::videoResolutionWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return videoCaptureParams_ ? videoCaptureParams_->videoWidth : 0;
}

int RTCSettingContext::videoResolutionHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return videoCaptureParams_ ? videoCaptureParams_->videoHeight : 0;
}

int RTCSettingContext::screenShareVideoResolutionWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screenEncodeParams_ ? screenEncodeParams_->videoWidth : 0;
}

int RTCSettingContext::screenShareVideoResolutionHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screenEncodeParams_ ? screenEncodeParams_->videoHeight : 0;
}

// For "vc=H265&vp=1280x720&ac=pcmu" the encode codec type becomes 4, the encode size 1280 by 720
// and the audio codec type 5, with both media flags true. Settings the text does not mention keep
// their values, except for the two flags, which are always rewritten.
void RTCSettingContext::setMediaInfo(const std::string& mediaInfo) {
  const auto videoTable = videoCodecNames();
  const auto audioTable = audioCodecNames();
  bool foundAudio = false;
  bool foundVideo = false;
  std::string summary;
  {
    // Held over the whole parse, so a reader on another queue sees either the old settings or the
    // complete new ones, never a new codec with an old size.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& component : Split(mediaInfo, '&')) {
      platform::foundation::ConsoleWrite("setMediaInfo, line:" + component);
      std::vector<std::string> kv = Split(component, '=');
      // A component without "=" is skipped. Only the text between the first and second "=" counts
      // as the value, so "vc=vp8=x" is read as vp8.
      if (kv.size() < 2) continue;
      const std::string& key = kv[0];
      const std::string& value = kv[1];
      if (key == "vc") {
        // An unknown codec name leaves both the stored type and the found flag alone.
        if (auto type = FindType(videoTable, value)) {
          if (videoEncodeParams_) videoEncodeParams_->videoCodecType = *type;
          foundVideo = true;
        }
      } else if (key == "vp") {
        std::vector<std::string> size = Split(value, 'x');
        // A value without "x", such as "720", leaves the size unchanged. A side that does not
        // start with a number is stored as 0.
        if (size.size() >= 2 && videoEncodeParams_) {
          videoEncodeParams_->videoWidth = IntValue(size[0]);
          videoEncodeParams_->videoHeight = IntValue(size[1]);
        }
      } else if (key == "ac") {
        if (auto type = FindType(audioTable, value)) {
          audioCodecType_ = *type;
          foundAudio = true;
        }
      } else {
        RTCLogInfo("ignore key:%s, val:%s", key.c_str(), value.c_str());
      }
    }
    // Assigned rather than merged with the old values: a text that names no known audio codec
    // turns audio off, and an empty text turns off both. "vc=vp8" alone leaves video on and audio
    // off.
    hasAudio_ = foundAudio;
    hasVideo_ = foundVideo;
    // Built while the lock is still held, because it reads the fields directly; this is why it
    // uses the lock-free name helpers.
    summary = RtcContextFormat(
        "watch videoCodec:%s, audioCodec:%s, width:%d, height:%d, has_audio:%d, has_video:%d",
        getVideoCodecLocked().c_str(), getAudioCodcName(audioCodecType_).c_str(),
        videoEncodeParams_ ? videoEncodeParams_->videoWidth : 0,
        videoEncodeParams_ ? videoEncodeParams_->videoHeight : 0, hasAudio_ ? 1 : 0,
        hasVideo_ ? 1 : 0);
  }
  platform::foundation::ConsoleWrite(summary);
}
