#pragma once

#include <memory>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiSession.h"
#include "sdk/MirelRtcRoom/common/RTCClientDelegate.h"

// The facade's session over the session core (RTCClient): operations go to the RTCClient, its
// reports come back here and go on to the facade on the same thread. Owned by the facade; it owns
// the RTCClient, which holds it weakly as its delegate.
class MirelRtcRoomApiRTCClientSession : public MirelRtcRoomApiSession,
                                        public RTCClientDelegate,
                                        public std::enable_shared_from_this<MirelRtcRoomApiRTCClientSession> {
 public:
  static std::shared_ptr<MirelRtcRoomApiSession> make(const Params& params);

  std::shared_ptr<RTCClient> client() const { return client_; }

  // --- MirelRtcRoomApiSession ---
  std::shared_ptr<RtcRoomClientData> clientData() override;
  std::shared_ptr<RtcRoomModel> roomModel() override;
  void clearDelegate() override;
  void connectToRoom(bool compulsive) override;
  void createPeerConnectionFactory() override;
  void preparePeerConnection() override;
  void getStats() override;
  void releaseClient() override;
  void publishStreaming() override;
  void stopPublishStreaming(bool close) override;
  void publishStreamingWithAudio(bool audio, bool video) override;
  void unpublishStreamingWithAudio(bool audio, bool video, bool isLeaving) override;
  void publishStreamingForMediaTarget(const std::string& mediaTarget) override;
  void stopPublishStreamingForMediaTargets(const std::vector<std::string>& targets) override;
  void setSubscribeState(bool subscribe, bool audio, bool video,
                         const std::vector<int64_t>& userIds) override;
  std::vector<int64_t> getStreamUserListOfRoom() override;
  std::vector<RtcRoomUserInfo> getMessageUserListOfRoom() override;
  void setRemoteVideoPlayState(bool play, int64_t userId) override;
  void setRemoteAudioPlayState(bool play, int64_t userId) override;
  void setRemoteAudioPlayVolume(float volume, int64_t userId) override;
  void setRemoteAudioPlayVolume(float volume) override;
  void setLocalAudioCaptureVolume(float volume) override;
  void setLocalAudioExternalCaptureVolume(float volume) override;
  std::vector<RtcRoomAudioLevel> getRemoteAudioLevels() override;
  void enableAudioVolumeIndication(bool enable, int intervalMs) override;
  void enableMediaStreaming(bool enable, const std::string& mediaTarget) override;
  bool hasTrackForMediaTarget(const std::string& mediaTarget) override;
  void setAudioSourceVolume(const std::string& mediaTarget, double volume) override;
  void createCameraCapturer() override;
  void setMinBitrate(int minKbps, int maxKbps, int maxFramerate,
                     const std::string& mediaTarget) override;
  int sendMessageByDataChannel(const std::string& message, int64_t userId, bool reliable) override;
  int sendMessageBySignalChannel(const std::string& message) override;
  int sendMessageWithUseIDBySignalChannel(const std::string& message, int64_t userId) override;
  void setUserAttribute(const std::string& attribute) override;
  int getUserAttribute(int64_t userId) override;
  void startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording,
                                const std::string& mixTemplate, int64_t transferMode) override;
  void stopLiveServerStreaming(int64_t transferMode) override;
  void startRoomMediaRelay(const std::string& roomName, int64_t userId,
                           const std::string& token) override;
  void stopRoomMediaRelay(const std::string& roomName, int64_t userId) override;
  void stopRoomMediaRelayAll() override;
  void kickoffUser(int64_t userId) override;
  void shutupUser(int64_t userId, bool isDisable) override;
  void disbandRtcRoom() override;
  void switchRole(int64_t role) override;
  void sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) override;
  void reportRoomEventInfo(const std::string& event) override;

  // --- RTCClientDelegate ---
  void didChangeSignalChannelState(RTCClient* client, int64_t state) override;
  void didChangeMediaChannelState(RTCClient* client, int64_t state, bool uplink) override;
  std::shared_ptr<MirelMediaCapturer> getCustomCapturerForMediaTarget(
      RTCClient* client, const std::string& mediaTarget) override;
  void didCreateCapturer(RTCClient* client, std::shared_ptr<MirelVideoCapturer> capturer,
                         std::shared_ptr<RTCCaptureController> captureController,
                         const std::string& mediaTarget) override;
  void didReceiveRemoteVideoTrack(RTCClient* client, std::shared_ptr<MCloudRTCVideoTrack> track,
                                  const std::string& desc, std::optional<int64_t> userId,
                                  const std::string& mid) override;
  void didRemotePublishStream(RTCClient* client, bool result, std::optional<int64_t> userId) override;
  void didReceiveRemoteAudioTrack(RTCClient* client, std::shared_ptr<MCloudRTCAudioTrack> track,
                                  std::optional<int64_t> userId, const std::string& mid) override;
  void didRemoveRemoteVideoAudioTrackWithStreamID(RTCClient* client, const std::string& streamId,
                                                  std::optional<int64_t> userId) override;
  void didError(RTCClient* client, int64_t code, const std::string& msg,
                const Json::Value& extInfo) override;
  void didWarn(RTCClient* client, int64_t code, const std::string& msg,
               const Json::Value& extInfo) override;
  void onNetworkQuality(RTCClient* client, uint64_t userId, uint64_t txQuality,
                        uint64_t rxQuality) override;
  void didGetStats(RTCClient* client, const std::vector<MCloudRTCLegacyStatsReport>& stats) override;
  bool reConnect(RTCClient* client, int32_t reason) override;
  void didLogin(RTCClient* client, std::optional<int64_t> roomId) override;
  void onUserDisShutUp(RTCClient* client, int64_t userId) override;
  void onUserShutUp(RTCClient* client, int64_t userId) override;
  void onRoomDisbanded(RTCClient* client, std::optional<int64_t> roomId) override;
  void onUserKickOff(RTCClient* client, int64_t userId) override;
  void onUserJoined(RTCClient* client, int64_t userId, const std::string& userName,
                    const std::optional<std::string>& attr) override;
  void onUserLeaved(RTCClient* client, int64_t userId, const std::string& userName) override;
  void onMediaStreamingEvent(RTCClient* client, int64_t mediaType, bool sending) override;
  void onHangup(RTCClient* client, const void* reserved) override;
  void onPullRemoteState(RTCClient* client, int64_t userId, int32_t netState,
                         int32_t demoteState) override;
  void onLivePublishState(RTCClient* client, int64_t kind, const std::string& url,
                          int64_t state) override;
  void onMediaRelayState(RTCClient* client, int64_t type, int64_t state) override;
  void onStreamChangeState(RTCClient* client, int64_t userId, const std::string& name,
                           const std::string& desc, int64_t state, int64_t mediaType) override;
  void didNotifyMessageArrivalFromSignalChannel(RTCClient* client,
                                                const RtcMessageInfo& message) override;
  void didNotifyMessageAttribute(RTCClient* client, std::optional<int64_t> userId,
                                 const std::string& attribute) override;
  void didWebRtcUp(RTCClient* client, bool isPublisher) override;
  void updateSubscribedUsers(RTCClient* client, std::optional<int64_t> userId) override;
  void didNotifyMessageArrival(RTCClient* client, const RtcMessageInfo& message) override;
  void didNotifySEIArrival(RTCClient* client, int64_t userId,
                           const std::vector<uint8_t>& message) override;
  void onSwitchRole(RTCClient* client, int64_t code, const std::string& errMsg) override;
  void onAudioLevelIndication(RTCClient* client,
                              const std::vector<RtcRoomAudioLevel>& levels) override;
  bool respondsToDidNotifyMessageArrival() const override { return true; }
  bool respondsToDidNotifySEIArrival() const override { return true; }
  bool respondsToOnSwitchRole() const override { return true; }
  bool respondsToOnAudioLevelIndication() const override { return true; }

  // The statistics reports as JSON: [{"id","type","timestamp","values":{...}}].
  static Json::Value statsToJson(const std::vector<MCloudRTCLegacyStatsReport>& stats);

 private:
  MirelRtcRoomApiRTCClientSession() = default;
  std::shared_ptr<MirelRtcRoomApiSessionEvents> events() const { return events_.lock(); }

  std::shared_ptr<RTCClient> client_;
  std::weak_ptr<MirelRtcRoomApiSessionEvents> events_;
};
