#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/model/RtcRoomEventRecords.h"
#include "sdk/MirelRtcRoom/model/RtcRoomUserInfo.h"

class MCloudRTCVideoTrack;
class MirelMediaCapturer;
class MirelVideoCapturer;
class RTCCaptureController;
class MirelRtcRoomApiSessionEvents;
class RTCSettingContext;
class RtcDispatcherQ;
class RtcRoomClientData;
class RtcRoomModel;

// What the room facade asks of one login's session: the session core's operations under the
// facade's own names. The facade makes one per login and reconnection through the installed maker
// (the session core's adapter; tests install fakes) and drops it after releaseClient. Called on the
// main thread unless a method says otherwise.
class MirelRtcRoomApiSession {
 public:
  struct Params {
    std::shared_ptr<RtcDispatcherQ> publisherQ;
    std::shared_ptr<RtcDispatcherQ> subscriberQ;
    std::shared_ptr<RTCSettingContext> settings;
    std::shared_ptr<RtcRoomClientData> clientData;  // the session takes a copy
    std::weak_ptr<MirelRtcRoomApiSessionEvents> events;
  };
  using Maker = std::function<std::shared_ptr<MirelRtcRoomApiSession>(const Params& params)>;

  // Process-wide: the maker of the sessions (tests); an empty one restores the session core.
  static void setMaker(Maker maker);
  static std::shared_ptr<MirelRtcRoomApiSession> make(const Params& params);

  virtual ~MirelRtcRoomApiSession() = default;

  // The session's own copy of the configuration and its room model (null when none).
  virtual std::shared_ptr<RtcRoomClientData> clientData() = 0;
  virtual std::shared_ptr<RtcRoomModel> roomModel() = 0;
  // Stops reports to the facade.
  virtual void clearDelegate() = 0;

  virtual void connectToRoom(bool compulsive) = 0;
  virtual void createPeerConnectionFactory() = 0;
  virtual void preparePeerConnection() = 0;
  virtual void getStats() = 0;
  virtual void releaseClient() = 0;

  virtual void publishStreaming() = 0;
  virtual void stopPublishStreaming(bool close) = 0;
  virtual void publishStreamingWithAudio(bool audio, bool video) = 0;
  virtual void unpublishStreamingWithAudio(bool audio, bool video, bool isLeaving) = 0;
  virtual void publishStreamingForMediaTarget(const std::string& mediaTarget) = 0;
  virtual void stopPublishStreamingForMediaTargets(const std::vector<std::string>& targets) = 0;

  virtual void setSubscribeState(bool subscribe, bool audio, bool video,
                                 const std::vector<int64_t>& userIds) = 0;
  virtual std::vector<int64_t> getStreamUserListOfRoom() = 0;
  virtual std::vector<RtcRoomUserInfo> getMessageUserListOfRoom() = 0;

  virtual void setRemoteVideoPlayState(bool play, int64_t userId) = 0;
  virtual void setRemoteAudioPlayState(bool play, int64_t userId) = 0;
  virtual void setRemoteAudioPlayVolume(float volume, int64_t userId) = 0;
  virtual void setRemoteAudioPlayVolume(float volume) = 0;
  virtual void setLocalAudioCaptureVolume(float volume) = 0;
  virtual void setLocalAudioExternalCaptureVolume(float volume) = 0;
  virtual std::vector<RtcRoomAudioLevel> getRemoteAudioLevels() = 0;
  virtual void enableAudioVolumeIndication(bool enable, int intervalMs) = 0;

  virtual void enableMediaStreaming(bool enable, const std::string& mediaTarget) = 0;
  virtual bool hasTrackForMediaTarget(const std::string& mediaTarget) = 0;
  // The volume of the target's audio source (screen-share audio).
  virtual void setAudioSourceVolume(const std::string& mediaTarget, double volume) = 0;
  virtual void createCameraCapturer() = 0;
  virtual void setMinBitrate(int minKbps, int maxKbps, int maxFramerate,
                             const std::string& mediaTarget) = 0;

  virtual int sendMessageByDataChannel(const std::string& message, int64_t userId,
                                       bool reliable) = 0;
  virtual int sendMessageBySignalChannel(const std::string& message) = 0;
  virtual int sendMessageWithUseIDBySignalChannel(const std::string& message, int64_t userId) = 0;
  virtual void setUserAttribute(const std::string& attribute) = 0;
  virtual int getUserAttribute(int64_t userId) = 0;

  virtual void startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording,
                                        const std::string& mixTemplate, int64_t transferMode) = 0;
  virtual void stopLiveServerStreaming(int64_t transferMode) = 0;
  virtual void startRoomMediaRelay(const std::string& roomName, int64_t userId,
                                   const std::string& token) = 0;
  virtual void stopRoomMediaRelay(const std::string& roomName, int64_t userId) = 0;
  virtual void stopRoomMediaRelayAll() = 0;
  virtual void kickoffUser(int64_t userId) = 0;
  virtual void shutupUser(int64_t userId, bool isDisable) = 0;
  virtual void disbandRtcRoom() = 0;
  virtual void switchRole(int64_t role) = 0;
  virtual void sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) = 0;
  virtual void reportRoomEventInfo(const std::string& event) = 0;
};

// The session's reports to the facade, under the facade's names; each comes on the thread the
// session reports on (mostly the main queue; media-connection states on the engine's thread).
class MirelRtcRoomApiSessionEvents {
 public:
  virtual ~MirelRtcRoomApiSessionEvents() = default;
  virtual void didChangeSignalChannelState(int64_t state) = 0;
  virtual void didChangeMediaChannelState(int64_t iceState, bool uplink) = 0;
  // The capture hand-over (the queue of the operation that makes the capturer).
  virtual std::shared_ptr<MirelMediaCapturer> getCustomCapturerForMediaTarget(
      const std::string& mediaTarget) = 0;
  virtual void didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                                 std::shared_ptr<RTCCaptureController> captureController,
                                 const std::string& mediaTarget) = 0;
  virtual void didReceiveRemoteVideoTrack(std::shared_ptr<MCloudRTCVideoTrack> track,
                                          const std::string& desc, int64_t userId,
                                          const std::string& mid) = 0;
  virtual void didReceiveRemoteAudioTrack(int64_t userId, const std::string& mid) = 0;
  virtual void didRemoveRemoteVideoAudioTrack(int64_t userId) = 0;
  virtual void didError(int64_t code, const std::string& msg, const Json::Value& extInfo) = 0;
  virtual void didWarn(int64_t code, const std::string& msg, const Json::Value& extInfo) = 0;
  virtual void onNetworkQuality(uint64_t userId, uint64_t txQuality, uint64_t rxQuality) = 0;
  virtual void didGetStats(const Json::Value& stats) = 0;
  // Whether the facade takes the reconnection over.
  virtual bool reConnect(int reason) = 0;
  virtual void didLogin(int64_t roomId) = 0;
  virtual void onUserDisShutUp(int64_t userId) = 0;
  virtual void onUserShutUp(int64_t userId) = 0;
  virtual void onRoomDisbanded() = 0;
  virtual void onUserKickOff(int64_t userId) = 0;
  virtual void onUserJoined(int64_t userId, const std::string& userName) = 0;
  virtual void onUserLeaved(int64_t userId, const std::string& userName) = 0;
  virtual void onMediaStreamingEvent(int64_t mediaType, bool sending) = 0;
  virtual void onHangup() = 0;
  virtual void onPullRemoteState(int64_t userId, int32_t netState, int32_t demoteState) = 0;
  virtual void onLivePublishState(int64_t mode, const std::string& url, int64_t state) = 0;
  virtual void onMediaRelayState(int64_t type, int64_t state) = 0;
  virtual void onStreamChangeState(int64_t userId, const std::string& name,
                                   const std::string& desc, int64_t state, int64_t mediaType) = 0;
  virtual void didNotifyMessageArrivalFromSignalChannel(const RtcMessageInfo& info) = 0;
  virtual void didNotifyMessageAttribute(int64_t userId, const std::string& attribute) = 0;
  virtual void didWebRtcUp(bool uplink) = 0;
  virtual void updateSubscribedUsers(int64_t userId) = 0;
  virtual void didNotifyMessageArrival(const RtcMessageInfo& info) = 0;
  virtual void didNotifySEIArrival(int64_t userId, const std::vector<uint8_t>& message) = 0;
  virtual void onSwitchRole(int64_t code, const std::string& errMsg) = 0;
  virtual void onAudioLevelIndication(const std::vector<RtcRoomAudioLevel>& levels) = 0;
};
