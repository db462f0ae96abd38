#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCAudioSessionDelegate.h"
#include "engine/sdk/video/RTCReceivedVideoStatsDelegate.h"
#include "platform/dispatch/semaphore.h"
#include "sdk/MirelRtcRoom/MRTCReachability.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiSession.h"

class MCloudRTCFileLogger;
class MirelRtcRoomApiLocalMedia;
class RTCExtensionFactory;
class RTCSettingContext;
class RtcDispatcherQ;
class RtcRoomApiData;
class RtcRoomClientData;
struct RTCStreamInfo2;

// The room facade's implementation. Lives as long as its MirelRtcRoomApi and runs on the main
// thread, except the media-connection and renderer reports, which it handles on the engine's
// threads. Besides the application's calls it takes the session's reports, the shared audio
// session's, the network monitor's and the local media's.
class MirelRtcRoomApiCore : public MirelRtcRoomApiSessionEvents,
                            public MCloudRTCAudioSessionDelegate,
                            public MCloudRTCAudioSessionExternalAudioDeleagte,
                            public MCloudRTCAudioSessionExternalAudioProcessDeleagte,
                            public MRTCReachabilityDelegate,
                            public RTCReceivedVideoStatsDelegate,
                            public std::enable_shared_from_this<MirelRtcRoomApiCore> {
 public:
  using SnapshotCompletion = MirelRtcRoomApi::SnapshotCompletion;

  static std::shared_ptr<MirelRtcRoomApiCore> make(const std::string& appId,
                                                   const std::optional<std::string>& tokenStr,
                                                   std::shared_ptr<MirelRtcRoomDelegate> delegate);
  ~MirelRtcRoomApiCore() override;
  // The destruction steps (the owner's destructor calls it once).
  void destroy();

  static bool verbose();
  static void setVerbose(bool verbose);
  // The reachability monitor's host: a fixed, well-known public name (never resolved).
  static constexpr const char* kReachabilityHost = "www.example.com";
  // Reconnection attempts in a row without a successful login before error 506.
  static constexpr int kMaxReconnectCount = 30;
  // The delay before the n-th attempt in a row: 0.8 s, doubled each time up to the cap.
  static std::chrono::milliseconds reconnectDelay(int64_t attempt);

  // --- settings, login, logout ---
  // paramType 0: only the encode parameters; 1: the whole object, kept (see getParamSettings).
  void setParamSettings(std::shared_ptr<RtcParameterSettings> settings, int paramType);
  std::shared_ptr<RtcParameterSettings> getParamSettings() const;
  // profile 0-6 (sample rate, bitrate, stereo transport); always 0.
  int setAudioProfile(int64_t profile, int64_t scenrio);
  void setEngineStateStatistics(bool enable);
  void enableStatsToServer(bool enable, const std::string& qualityMonitorEnv);
  void enableErrorInfoReprot(bool enable);
  void setSignalServerWithUrl(const std::string& url);
  void setMediaServerIp(const std::string& ip);
  void setKcpEnvelopeKeys(const std::vector<std::string>& keys);
  bool setCollectorServerWithUrl(const std::string& url);
  bool setLogUploadServerWithUrl(const std::string& url);
  void setRemoteMediainfo(const std::string& mediaInfo);
  std::string getRemoteMediainfo() const;
  bool resetAudioDeviceConfigure();
  // Login without options is not compulsive.
  bool loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID,
                                const std::string& displayName);
  bool loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID,
                                const std::string& displayName, LoginOptions options);
  // Always true. After a logout the facade is not reconnected automatically any more.
  bool logoutRtcRoom();

  // --- publishing, subscribing, views ---
  void publishStreaming();
  void stopPublishStreaming(bool close);
  void publishVideoStreaming();
  void unpublishVideoStreaming();
  void subsribeStreaming(const std::vector<int64_t>& userIds);
  void subsribeStreaming(const std::vector<int64_t>& userIds, float horiAngle, float vertAngle,
                         float distance, int nearVol, int mixerVol);
  void subscribeAudioStreaming(int64_t userId);
  void subscribeVideoStreaming(int64_t userId);
  void subscribeAllRemoteAudioStreams();
  void subscribeAllRemoteVideoStreams();
  void stopSubscribeStreaming(const std::vector<int64_t>& userIds);
  void stopSubscribeAudioStreaming(int64_t userId);
  void stopSubscribeVideoStreaming(int64_t userId);
  void stopSubscribeAllRemoteAudioStreams();
  void stopSubscribeAllRemoteVideoStreams();
  void setRemoteVideoPlayState(bool play, int64_t userId);
  void setRemoteAudioPlayState(bool play, int64_t userId);
  void setRemoteAudioPlayVolume(float volume, int64_t userId);
  void setRemoteAudioPlayVolume(float volume);
  void setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view);
  void setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId);
  // A null view removes the user's record for the target.
  void setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId,
                        const std::string& mediaTarget);
  void updateDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId);
  // External rendering from now on (also for null); held weakly.
  void setRenderDelegate(std::shared_ptr<MirelRtcApiRenderDelegate> delegate);
  // userId 0 or the local user: the local preview.
  void takeVideoSnapshot(int64_t userId, const std::string& mediaTarget,
                         SnapshotCompletion completionBlock);

  // --- messages, attributes, live push, relay, screen share, room control ---
  int sendMessage(const std::string& message);
  int sendMessage(const std::string& message, std::optional<int64_t> userId);
  int sendMessage2(const std::string& message);
  int sendMessage2WithUserId(const std::string& message, std::optional<int64_t> userId);
  int setUserAttribute(const std::string& attribute);
  int getUserAttribute(std::optional<int64_t> userId);
  void configLiveServerWithUrl(const std::string& url, bool isMix, bool isRecording,
                               const std::string& mixTemplate, int64_t transferMode,
                               std::optional<RtcLiveAuidoVideoParameters> avParam);
  void startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording,
                                const std::string& mixTemplate, int64_t transferMode);
  void stopLiveServerStreaming(int64_t transferMode);
  bool setMixLayoutPositionIndex(const std::string& index);
  void startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token);
  void stopRoomMediaRelay(const std::string& roomName, int64_t userId);
  void stopRoomMediaRelayAll();
  void kickOffUserWithId(int64_t userId);
  void shutUpUserWithId(int64_t userId, bool isDisable);
  void disbandRoom();
  void sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount);
  // 1 anchor, 2 audience; the result arrives as onSwitchRole.
  void switchRole(int64_t role);
  // nullopt without a session.
  std::optional<std::vector<RtcRoomUserInfo>> queryMessageUserListOfRoom();
  // The last statistics array, null before the first.
  Json::Value queryEngineStatisticsInfo() const;
  void startShareAppScreen();
  void startShareSystemScreenWithAppGroup(const std::string& appGroup);
  void stopShareScreen();
  int updateScreenShareParams(MRTCScreenShareParams params);

  // --- camera, audio, plug-ins, capture ---
  void switchCamera();
  void startPreview();
  void stopPreview();
  // true turns the camera on.
  void muteCamera(bool enable);
  void setCameraFace(bool front);
  void cameraFocusWithPoint(MirelRtcRoomApiPoint point, MirelRtcRoomApiSize planeSize);
  void enableCameraAutoUpdateOrientation(bool enable);
  void setCameraOutputOrientation(int64_t orientation);
  void setVideoCapturer(std::shared_ptr<MirelMediaCapturer> capturer);
  void setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer,
                        const std::string& mediaTarget);
  // Null is refused and leaves the previous processor.
  void setVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor);
  std::shared_ptr<RTCExtensionObject> getRtcBeautyManager() const;
  std::shared_ptr<RTCExtensionObject> getRtcVideoProcessManager() const;
  std::shared_ptr<RTCExtensionObject> getRtcAudioProcessManager() const;
  std::shared_ptr<MRTCMediaRecorder> getRtcMediaRecorder();
  void setAudioFrameDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> delegate);
  void setAudioSessionDelegate(std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> delegate);
  // Held weakly.
  void setAudioExternalDeviceDelegate(
      std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate);
  int enableLocalAudio(bool enable);
  void muteMicphone(bool mute);
  void muteSpeaker(bool mute);
  void switchAudioCategaryWithSpeaker(bool speaker);
  void switchLoundSpeaker();
  void presetLoudSpeaker(bool speaker);
  // 0 loudspeaker, 1 receiver.
  void setSoundMode(int64_t mode);
  bool isSpeakerOn() const;
  void setAudioSessionMode(const std::string& mode);
  void setLocalAudioCaptureVolume(float volume);
  void setLocalAudioExternalCaptureVolume(float volume);
  std::vector<RtcRoomAudioLevel> getRemoteAudioLevels();
  void enableAudioVolumeIndication(bool enable, int intervalMs);
  // Kept for compatibility; they do nothing.
  void enableAgc(bool enable);
  void enableAns(bool enable);
  void setWhitenFactor(float factor);
  void setRedenFactor(float factor);
  void setBuffingFactor(float factor);
  void setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view, const std::string& mediaTarget);
  void publisherStreamingPosition(int64_t userId, float posX, float posY, float posZ);
  void updateSubsribeStreaming(const std::vector<int64_t>& userIds, float horiAngle,
                               float vertAngle, float distance, int nearVol, int mixerVol);



  // --- the session's reports ---
  void didChangeSignalChannelState(int64_t state) override;
  void didChangeMediaChannelState(int64_t iceState, bool uplink) override;
  std::shared_ptr<MirelMediaCapturer> getCustomCapturerForMediaTarget(
      const std::string& mediaTarget) override;
  void didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                         std::shared_ptr<RTCCaptureController> captureController,
                         const std::string& mediaTarget) override;
  void didReceiveRemoteVideoTrack(std::shared_ptr<MCloudRTCVideoTrack> track,
                                  const std::string& desc, int64_t userId,
                                  const std::string& mid) override;
  void didReceiveRemoteAudioTrack(int64_t userId, const std::string& mid) override;
  void didRemoveRemoteVideoAudioTrack(int64_t userId) override;
  void didError(int64_t code, const std::string& msg, const Json::Value& extInfo) override;
  void didWarn(int64_t code, const std::string& msg, const Json::Value& extInfo) override;
  void onNetworkQuality(uint64_t userId, uint64_t txQuality, uint64_t rxQuality) override;
  void didGetStats(const Json::Value& stats) override;
  bool reConnect(int reason) override;
  void didLogin(int64_t roomId) override;
  void onUserDisShutUp(int64_t userId) override;
  void onUserShutUp(int64_t userId) override;
  void onRoomDisbanded() override;
  void onUserKickOff(int64_t userId) override;
  void onUserJoined(int64_t userId, const std::string& userName) override;
  void onUserLeaved(int64_t userId, const std::string& userName) override;
  void onMediaStreamingEvent(int64_t mediaType, bool sending) override;
  void onHangup() override;
  void onPullRemoteState(int64_t userId, int32_t netState, int32_t demoteState) override;
  void onLivePublishState(int64_t mode, const std::string& url, int64_t state) override;
  void onMediaRelayState(int64_t type, int64_t state) override;
  void onStreamChangeState(int64_t userId, const std::string& name, const std::string& desc,
                           int64_t state, int64_t mediaType) override;
  void didNotifyMessageArrivalFromSignalChannel(const RtcMessageInfo& info) override;
  void didNotifyMessageAttribute(int64_t userId, const std::string& attribute) override;
  void didWebRtcUp(bool uplink) override;
  void updateSubscribedUsers(int64_t userId) override;
  void didNotifyMessageArrival(const RtcMessageInfo& info) override;
  void didNotifySEIArrival(int64_t userId, const std::vector<uint8_t>& message) override;
  void onSwitchRole(int64_t code, const std::string& errMsg) override;
  void onAudioLevelIndication(const std::vector<RtcRoomAudioLevel>& levels) override;

  // --- the renderer adapters' received-video reports (engine threads, never the main thread) ---
  void onFirstFrameReceived(int64_t userId, int32_t width, int32_t height) override;
  void onVideoPauseStart(int64_t userId) override;
  void onVideoPauseStop(int64_t userId) override;
  void onJitterBufferStart(int64_t userId) override;
  void onJitterBufferEnd(int64_t userId, int64_t durationMs) override;

  // --- the screen capturer's results (main queue); errorCode 0: no error ---
  void rtcScreenVideoCapturerDidStartCompleted(int64_t captureType, int errorCode);
  void rtcScreenVideoCapturerDidStopped(int64_t captureType, int errorCode);

  // --- the shared audio session ---
  void didAudioPlayPauseStart(MCloudRTCAudioSession& session) override;
  void didAudioPlayPauseStop(MCloudRTCAudioSession& session) override;
  void audioSessionDidStartPlayOrRecord(MCloudRTCAudioSession& session) override;
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) override;
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) override;
  std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> createExternalProcess() override;

  // --- the network monitor ---
  void reachability(MRTCReachability& reachability, bool reachable) override;

  // The audio-session failure notifications: 504 and 505.
  void handleAudioSessionNotification(const std::string& name);

  // The current session (null when none); any thread.
  std::shared_ptr<MirelRtcRoomApiSession> rtcClient() const;
  MirelRtcRoomApiLocalMedia& localMedia() { return *localMedia_; }
  std::shared_ptr<RtcRoomApiData> apiData() const { return apiData_; }
  std::shared_ptr<RtcRoomClientData> clientData() const { return clientData_; }
  std::shared_ptr<RTCSettingContext> settings() const { return settings_; }
  std::shared_ptr<MRTCReachability> reachabilityMonitor() const { return reachability_; }
  // Replaces the network monitor (tests); null removes it.
  void setReachabilityMonitor(std::shared_ptr<MRTCReachability> monitor);
  // Whether any process argument marks an application extension.
  static bool checkIsHostApp();

 private:
  MirelRtcRoomApiCore() = default;

  void registerAudioSession();
  void applyAudioProfile(int64_t profile);
  void loginRtcRoomWithRoomNameInternal(const std::string& roomName, int64_t userID,
                                        const std::string& displayName,
                                        const LoginOptions& options);
  void logoutRtcRoomInternal();
  void createRtcClient();
  // The release step of the teardown: the session leaves, closes and is dropped; the remote views
  // are unbound.
  void releaseRtcClient();
  void setRtcClient(std::shared_ptr<MirelRtcRoomApiSession> session);
  // Schedules the attempt (or, with no route to the server, a new check) on the main queue.
  void scheduleReconnect(std::chrono::milliseconds delay, int reason, bool attempt);
  // The monitor follows the signalling server's host.
  void updateReachabilityMonitor();
  void configAudioSessionInternal();
  void reConnectInternal();

  // The remote-stream table (locked by remoteStreamInfoDictSemaphore_).
  bool lockStreams();
  void unlockStreams(bool locked);
  static std::string streamKey(int64_t userId, const std::string& mediaTarget);
  std::shared_ptr<RTCStreamInfo2> remoteStreamInfoForUserId(int64_t userId,
                                                            const std::string& mediaTarget);
  void setRemoteStreamInfo(std::shared_ptr<RTCStreamInfo2> info, int64_t userId,
                           const std::string& mediaTarget);
  void unbindAllRemoteStreams();
  void removeRemoteStreamsOfUser(int64_t userId);
  // The remembered subscription list of this facade.
  std::string subscriptionKey() const;
  std::vector<int64_t> rememberedSubscriptions() const;
  void setRememberedSubscriptions(const std::optional<std::vector<int64_t>>& ids);
  void subscribeWithRememberedCheck(const std::vector<int64_t>& userIds, bool audio, bool video);

  std::shared_ptr<MirelRtcRoomDelegate> delegate() const { return delegate_.lock(); }
  bool statsDelegateOn() const;

  std::weak_ptr<MirelRtcRoomDelegate> delegate_;
  mutable std::mutex sessionMutex_;  // the session is read on engine threads too
  std::shared_ptr<MirelRtcRoomApiSession> rtcClient_;
  bool sessionConnected_ = false;     // the session logged in (not only a preview)
  std::chrono::seconds timeoutDuration_{5};
  std::unique_ptr<platform::dispatch::Semaphore> remoteStreamInfoDictSemaphore_;
  std::map<std::string, std::shared_ptr<RTCStreamInfo2>> remoteStreamInfoDict_;
  std::shared_ptr<MRTCReachability> reachability_;
  std::string reachabilityHost_;
  bool reachabilityFixed_ = false;  // installed with setReachabilityMonitor
  bool retryPending_ = false;       // a check for the route back is scheduled
  std::shared_ptr<RTCSettingContext> settings_;
  std::shared_ptr<RtcRoomClientData> clientData_;
  std::shared_ptr<RtcRoomApiData> apiData_;
  std::shared_ptr<RtcParameterSettings> rtcParamSettings_;
  std::shared_ptr<RtcDispatcherQ> publisherQ_;
  std::shared_ptr<RtcDispatcherQ> subscriberQ_;
  std::shared_ptr<MirelRtcRoomApiLocalMedia> localMedia_;
  std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> audioExternalDelegate_;
  std::shared_ptr<RTCExtensionFactory> extFactory_;
  std::unique_ptr<MCloudRTCFileLogger> logSink_;
  bool destroyed_ = false;
};
