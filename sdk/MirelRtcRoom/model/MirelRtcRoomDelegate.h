#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/model/RtcRoomEventRecords.h"

// onShareScreenStartComplete: no screen-capture plug-in is linked in; nothing is published.
inline constexpr int32_t kShareScreenNoCapturer = 2;

// The application's delegate of the room facade. Every method is optional: the default bodies do
// nothing, which is what not implementing one means. Callbacks come synchronously on the thread
// where the event reached the facade: the main queue, except media-connection losses and renderer
// reports (engine threads). They may call back into the facade.
class MirelRtcRoomDelegate {
 public:
  virtual ~MirelRtcRoomDelegate() = default;

  // elapsedMs: login success time minus connect start.
  virtual void onLoginSuccess(int64_t roomId, int64_t uid, int32_t elapsedMs) {}
  virtual void onError(int64_t code, const std::string& errMsg, const Json::Value& extInfo) {}
  virtual void onWarning(int64_t code, const std::string& warningMsg, const Json::Value& extInfo) {}
  virtual void onFirstVideoFrame(int64_t uid, int32_t width, int32_t height) {}
  // States 1 disconnected, 2 connecting, 3 connected, 4 reconnecting.
  virtual void onConnectionStateChanged(int64_t state, int64_t reason) {}
  virtual void onRemoteUserJoinRoom(int64_t uid, const std::string& userName) {}
  virtual void onRemoteUserLeaveRoom(int64_t uid, const std::string& userName) {}
  // isPublish: the publisher connection (YES) or the subscriber connection. 0 connecting,
  // 1 failed, 2 up.
  virtual void onMediaStreamStateChange(bool isPublish, int64_t state) {}
  // state 1 the stream appeared, 2 it went.
  virtual void onVideoStreamChangedState(int64_t uid, const std::string& userName,
                                         const std::string& desc, int64_t state) {}
  virtual void onAudioStreamChangedState(int64_t uid, const std::string& userName,
                                         const std::string& desc, int64_t state) {}
  virtual void onUserShutUp(int64_t uid) {}
  virtual void onUserDisShutUp(int64_t uid) {}
  virtual void onRoomDisbanded() {}
  virtual void onUserKickOff(int64_t uid) {}
  virtual void onRemoteUserVideoAvailable(int64_t uid, const std::string& desc, bool available) {}
  virtual void onRemoteUserAudioAvailable(int64_t uid, const std::string& desc, bool available) {}
  // mediaType 1 video, 2 audio; state 1 sending, 0 not.
  virtual void onSendMediaState(int64_t mediaType, int32_t state) {}
  virtual void onPullRemoteState(int64_t uid, int32_t netState, int32_t demoteState) {}
  virtual void onLivePublishState(int64_t mode, const std::string& url, int64_t state) {}
  virtual void onMediaRelayState(int64_t type, int64_t state) {}
  virtual void onEngineStatisticsInfo(const Json::Value& statistics) {}
  virtual void onNetworkQuality(uint64_t uid, uint64_t txQuality, uint64_t rxQuality) {}
  virtual void onAudioVolumeIndication(const std::vector<RtcRoomAudioLevel>& levels) {}
  // Over the data channel.
  virtual void onTextMessageArrival(const RtcMessageInfo& info) {}
  // Over the signalling channel.
  virtual void onTextMessageArrival2(const RtcMessageInfo& info) {}
  virtual void onTextMessageAttribute(int64_t uid, const std::string& attribute) {}
  // 0 ok, 1 no session, 2 no screen-capture plug-in (kShareScreenNoCapturer), 5 already
  // capturing, else the capturer's error code.
  virtual void onShareScreenStartComplete(int32_t code) {}
  virtual void onShareScreenStopped(int32_t code) {}
  virtual void onRecvSEIMsg(int64_t uid, const std::vector<uint8_t>& message) {}
  virtual void onSwitchRole(int64_t code, const std::string& errMsg) {}
  virtual void onVideoRenderStuckStart(int64_t uid) {}
  virtual void onVideoRenderStuckEnd(int64_t uid, int64_t durationMs) {}
};
