#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/MirelRtcRoom/model/MirelRtcRoomDelegate.h"

class RTCLocalVideoView;
class RtcExternalVideoRender;
class MirelRtcApiRenderDelegate;
class MCloudRTCCallbackLogger;

// Reconnection status of the facade.
enum RtcReconnectStatus : int64_t {
  kRtcReconnectIdle = 0,
  kRtcReconnectPrepare = 1,  // a reconnection is scheduled
  kRtcReconnectStart = 2,    // the reconnection login runs
};

// The facade's state record and the one place that calls the application's delegate. Owned by the
// facade for its whole life. reStatus and isDestroy are atomic; the other fields are touched on the
// main queue. The send* operations run on the caller's thread.
class RtcRoomApiData {
 public:
  RtcRoomApiData();
  ~RtcRoomApiData();
  RtcRoomApiData(const RtcRoomApiData&) = delete;
  RtcRoomApiData& operator=(const RtcRoomApiData&) = delete;

  int64_t reStatus() const { return reStatus_.load(); }
  void setReStatus(int64_t status);
  // Moves the status from expected to desired only if it is expected now; so two reports that
  // race to schedule a reconnection schedule one.
  bool compareAndSetReStatus(int64_t expected, int64_t desired);

  // Clears the two login times; counters stay.
  void reset();

  void sendMediaStreamStateChange(bool isPublish, int64_t state);
  void sendConnectionStateChanged(int64_t state, int64_t reason);
  // Media type 1 video, 2 audio; another type calls nothing.
  void sendRemoteMediaAvailable(int64_t mediaType, int64_t uid, const std::string& desc,
                                bool available);
  void sendPullRemoteState(int64_t uid, int32_t netState, int32_t demoteState);
  void sendError(int64_t code, const std::string& errMsg, const Json::Value& extInfo);
  void sendWarn(int64_t code, const std::string& warnMsg, const Json::Value& extInfo);
  void sendLivePublishState(int64_t mode, const std::string& url, int64_t state);
  void sendMediaRealyState(int64_t type, int64_t state);
  void sendStreamChangeState(int64_t mediaType, int64_t uid, const std::string& name,
                             const std::string& desc, int64_t state);
  void sendFirstVideoFrame(int64_t uid, int32_t width, int32_t height);

  std::shared_ptr<MirelRtcRoomDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MirelRtcRoomDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  bool isPublishedStreaming = false;
  bool isAudioSessionConfig = false;
  bool isExternalVideoRender = false;
  // Set by logout and destruction, cleared by a new login; a scheduled reconnection checks it.
  std::atomic<bool> isDestroy{false};
  // Counts logins and logouts: a reconnection scheduled under an older value is stale.
  uint64_t loginGeneration = 0;
  std::string remoteMediaInfo;
  std::string remoteStreamAttribute;
  std::shared_ptr<RTCLocalVideoView> localVideoView;
  Json::Value engineStatisticsInfo;  // array, null until the first statistics list
  int64_t rtcSoundMode = 1;
  uint64_t portOverride = 0;  // 0 none, or kRtcPortOverrideSpeaker
  std::shared_ptr<RtcExternalVideoRender> videoExternalRender;
  std::weak_ptr<MirelRtcApiRenderDelegate> videoExternalRenderDelegate;
  int64_t reconnectCount = 0;  // attempts since the last successful login
  int64_t networkStatus = -1;  // -1 until the reachability monitor's first report
  uint64_t startConnTS = 0;    // ms since 1970
  uint64_t loginSuccTS = 0;    // ms since 1970
  Json::Value userData{Json::objectValue};
  // The engine's log sink, present only with debug logging.
  std::shared_ptr<MCloudRTCCallbackLogger> rtcCallbackLogger;

  // The loudspeaker output override, the four-character code 'spkr'.
  static constexpr uint64_t kRtcPortOverrideSpeaker = 1936747378;

 private:
  std::atomic<int64_t> reStatus_{kRtcReconnectIdle};
  std::weak_ptr<MirelRtcRoomDelegate> delegate_;
};
