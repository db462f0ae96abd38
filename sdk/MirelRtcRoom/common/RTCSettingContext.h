#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/MirelRtcRoom/model/RtcVideoBaseParams.h"

// The codec tables, built afresh at every call: boxed integer type to name.
std::map<int64_t, std::string> audioCodecNames();
std::map<int64_t, std::string> videoCodecNames();

// Local media and publishing settings read while a login runs. The facade owns one for its whole
// life and hands the same object (std::shared_ptr) to every session. The facade writes on the main
// queue while the session reads from the main queue and its "pub"/"sub" queues, so every field is
// behind one lock; reads return copies.
class RTCSettingContext {
 public:
  RTCSettingContext();

  // Sets every default; the capture and encode parameters only when they are unset.
  void loadDefault();

  static std::string getAudioCodcName(int64_t type);
  static std::string getVideoCodcName(int64_t type);
  // The codec name signalling announces: camera encode type, else screen encode type, else "h264".
  std::string getVideoCodec() const;
  std::string audioCodecName() const;

  static std::string defaultSubscribeModeSetting() { return "manual"; }
  static int64_t defaultSubscribeCount() { return 3; }
  static std::string defaultScreenShareVideoResolutionSetting() { return "720x1280"; }
  static int64_t defaultScreenShareVideoFps() { return 15; }
  static int64_t defaultScreenShareVideoBitrate() { return 2500; }
  static int64_t defaultScreenShareMinVideoBitrate() { return 2000; }

  // 0 when the parameters are unset.
  int videoFps() const;
  int videoResolutionWidth() const;
  int videoResolutionHeight() const;
  int screenShareVideoResolutionWidth() const;
  int screenShareVideoResolutionHeight() const;

  // Applies a remote media-info text: "vc=<video codec>&vp=<w>x<h>&ac=<audio codec>".
  void setMediaInfo(const std::string& mediaInfo);

#define RTC_SETTING_CONTEXT_PROPERTY(Type, name, Setter) \
 public:                                                 \
  Type name() const {                                    \
    std::lock_guard<std::mutex> lock(mutex_);            \
    return name##_;                                      \
  }                                                      \
  void Setter(Type value) {                              \
    std::lock_guard<std::mutex> lock(mutex_);            \
    name##_ = std::move(value);                          \
  }                                                      \
                                                         \
 private:                                                \
  Type name##_{};

  RTC_SETTING_CONTEXT_PROPERTY(bool, usingFrontCamera, setUsingFrontCamera)
  RTC_SETTING_CONTEXT_PROPERTY(int64_t, videoBgPushMode, setVideoBgPushMode)
  RTC_SETTING_CONTEXT_PROPERTY(int64_t, cameraAutoUpdateOrientation, setCameraAutoUpdateOrientation)
  RTC_SETTING_CONTEXT_PROPERTY(int64_t, cameraOutputOrientation, setCameraOutputOrientation)
  RTC_SETTING_CONTEXT_PROPERTY(bool, hasVideo, setHasVideo)
  RTC_SETTING_CONTEXT_PROPERTY(bool, hasAudio, setHasAudio)
  RTC_SETTING_CONTEXT_PROPERTY(bool, hasRemoteAudio, setHasRemoteAudio)
  RTC_SETTING_CONTEXT_PROPERTY(bool, hasRemoteVideo, setHasRemoteVideo)
  RTC_SETTING_CONTEXT_PROPERTY(bool, isAutoPublish, setIsAutoPublish)
  RTC_SETTING_CONTEXT_PROPERTY(bool, isAutoSubscribe, setIsAutoSubscribe)
  RTC_SETTING_CONTEXT_PROPERTY(bool, isVideoPullDemote, setIsVideoPullDemote)
  RTC_SETTING_CONTEXT_PROPERTY(std::optional<RtcVideoBaseParams>, videoCaptureParams,
                               setVideoCaptureParams)
  RTC_SETTING_CONTEXT_PROPERTY(std::optional<RtcVideoEncodeParams>, videoEncodeParams,
                               setVideoEncodeParams)
  RTC_SETTING_CONTEXT_PROPERTY(int64_t, audioCodecType, setAudioCodecType)
  RTC_SETTING_CONTEXT_PROPERTY(std::string, subscribeMode, setSubscribeMode)
  RTC_SETTING_CONTEXT_PROPERTY(int64_t, subscribeCount, setSubscribeCount)
  RTC_SETTING_CONTEXT_PROPERTY(std::optional<RtcVideoEncodeParams>, screenEncodeParams,
                               setScreenEncodeParams)
  RTC_SETTING_CONTEXT_PROPERTY(int64_t, roleType, setRoleType)
  RTC_SETTING_CONTEXT_PROPERTY(bool, switchRoleIng, setSwitchRoleIng)
  RTC_SETTING_CONTEXT_PROPERTY(bool, enablePruneSignal, setEnablePruneSignal)
  RTC_SETTING_CONTEXT_PROPERTY(bool, isOnlineMode, setIsOnlineMode)
  RTC_SETTING_CONTEXT_PROPERTY(bool, logQualityMonitor, setLogQualityMonitor)
  RTC_SETTING_CONTEXT_PROPERTY(bool, logWeakNetQualityReport, setLogWeakNetQualityReport)

#undef RTC_SETTING_CONTEXT_PROPERTY

 private:
  std::string getVideoCodecLocked() const;

  mutable std::mutex mutex_;
};
