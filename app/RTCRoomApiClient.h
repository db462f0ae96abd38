/*
 * Separates the call screen from the SDK with an abstract class and a factory type. Code that
 * takes a Factory gets its client from there and never names the concrete class, so another
 * implementation can be swapped in without touching the screen.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/model/MirelRtcRoomDelegate.h"
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"
#include "sdk/MirelRtcRoom/model/RtcRoomUserInfo.h"

// Forward declarations are enough, because the interface only passes shared pointers to these
// views.
class RTCLocalVideoView;
class RTCRemoteVideoView;

// What the call screen uses of the room facade. The application runs it on MirelRtcRoomApi;
// tests put a recorder in its place.
class RTCRoomApiClient {
 public:
  using Factory = std::function<std::shared_ptr<RTCRoomApiClient>(
      const std::string& appId, const std::string& token, std::shared_ptr<MirelRtcRoomDelegate>)>;

  // Lets an implementation be destroyed correctly through a pointer to this class.
  virtual ~RTCRoomApiClient() = default;
  virtual void setSignalServerWithUrl(const std::string& url) = 0;
  virtual void setKcpEnvelopeKeys(const std::vector<std::string>& keys) = 0;
  // This and the next method have a body, so an implementation without such a server need not
  // override them and reports success.
  virtual bool setCollectorServerWithUrl(const std::string& url) { return true; }
  virtual bool setLogUploadServerWithUrl(const std::string& url) { return true; }
  virtual void setParamSettings(std::shared_ptr<RtcParameterSettings> settings, int paramType) = 0;
  virtual void setCameraFace(bool front) = 0;
  virtual void presetLoudSpeaker(bool speaker) = 0;
  virtual void setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view) = 0;
  // The user id is a signed 64-bit number here, which is why the first screen refuses text that
  // doesn't fit one.
  virtual bool loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID,
                                        const std::string& displayName) = 0;
  virtual void stopPublishStreaming(bool close) = 0;
  virtual bool logoutRtcRoom() = 0;
  virtual void muteMicphone(bool mute) = 0;
  virtual void switchCamera() = 0;
  virtual void muteCamera(bool enable) = 0;
  virtual void switchLoundSpeaker() = 0;
  virtual void setRemoteVideoPlayState(bool play, int64_t userId) = 0;
  virtual void setRemoteAudioPlayState(bool play, int64_t userId) = 0;
  virtual void setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) = 0;
  virtual int enableLocalAudio(bool enable) = 0;
  virtual void setEngineStateStatistics(bool enable) = 0;
  virtual void cameraFocusWithPoint(double x, double y, double width, double height) = 0;
  // nullopt is distinct from an empty list, so callers must test it before reading.
  virtual std::optional<std::vector<RtcRoomUserInfo>> queryMessageUserListOfRoom() = 0;

  // The room facade of the SDK.
  static std::shared_ptr<RTCRoomApiClient> makeRoomApi(const std::string& appId,
                                                       const std::string& token,
                                                       std::shared_ptr<MirelRtcRoomDelegate> delegate);
  // Static, so both can be used before a room client exists.
  static std::string sdkVersion();
  static void setVerbose(bool verbose);
};
