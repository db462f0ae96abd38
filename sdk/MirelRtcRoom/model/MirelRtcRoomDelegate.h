#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// The application's delegate of the room facade. Every method is optional: the default bodies do
// nothing, which is what not implementing one means. Callbacks come on the thread where the event
// reached the facade (mostly the main queue); they may call back into the facade.
class MirelRtcRoomDelegate {
 public:
  virtual ~MirelRtcRoomDelegate() = default;

  virtual void onMediaStreamStateChange(bool isPublish, int64_t state) {}
  virtual void onConnectionStateChanged(int64_t state, int64_t reason) {}
  virtual void onRemoteUserVideoAvailable(int64_t uid, const std::string& desc, bool available) {}
  virtual void onRemoteUserAudioAvailable(int64_t uid, const std::string& desc, bool available) {}
  virtual void onPullRemoteState(int64_t uid, int32_t netState, int32_t demoteState) {}
  virtual void onError(int64_t code, const std::string& errMsg, const Json::Value& extInfo) {}
  virtual void onWarning(int64_t code, const std::string& warningMsg, const Json::Value& extInfo) {}
  virtual void onLivePublishState(int64_t mode, const std::string& url, int64_t state) {}
  virtual void onMediaRelayState(int64_t type, int64_t state) {}
  virtual void onVideoStreamChangedState(int64_t uid, const std::string& userName,
                                         const std::string& desc, int64_t state) {}
  virtual void onAudioStreamChangedState(int64_t uid, const std::string& userName,
                                         const std::string& desc, int64_t state) {}
  virtual void onFirstVideoFrame(int64_t uid, int32_t width, int32_t height) {}
};
