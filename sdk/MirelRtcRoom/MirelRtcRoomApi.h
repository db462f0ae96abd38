#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/MirelRtcApiAudioFrameDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcApiRenderDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalDeviceDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioSessionDelegate.h"
#include "sdk/MirelRtcRoom/model/LiveServerInfo.h"
#include "sdk/MirelRtcRoom/model/LoginOptions.h"
#include "sdk/MirelRtcRoom/model/MRTCScreenShareParams.h"
#include "sdk/MirelRtcRoom/model/MirelRtcRoomDelegate.h"
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"
#include "sdk/MirelRtcRoom/model/RtcRoomEventRecords.h"
#include "sdk/MirelRtcRoom/model/RtcRoomUserInfo.h"

namespace platform::media {
class PixelBuffer;
}

class MirelRtcRoomApiCore;
class RTCExtensionObject;
class RTCLocalVideoView;
class RTCRemoteVideoView;
class RTCVideoBufferNode;
class MirelMediaCapturer;
class MRTCMediaRecorder;

// A point and a size in view coordinates.
struct MirelRtcRoomApiPoint {
  double x = 0;
  double y = 0;
};
struct MirelRtcRoomApiSize {
  double width = 0;
  double height = 0;
};

// The one object an application holds to use a room. Create it with initSDKWithAppID, call it
// on the main thread (the thread that pumps the main run loop), and keep it alive for as long as
// the room is used. Each login makes a fresh session; the configuration, the remote views and the
// audio-session set-up outlive logins. Integer results: 0 success, -1 refused.
class MirelRtcRoomApi {
 public:
  // image null on failure; code 0, or 510 no view, 511 the view cannot snapshot, 512 no image.
  using SnapshotCompletion =
      std::function<void(std::shared_ptr<platform::media::PixelBuffer> image, int code)>;

  // The SDK version text.
  static std::string version();
  // Debug logging for facades created afterwards.
  static void setVerbose(bool verbose);

  // tokenStr nullopt stands for no token. The delegate is held weakly.
  static std::shared_ptr<MirelRtcRoomApi> initSDKWithAppID(
      const std::string& appId, const std::optional<std::string>& tokenStr,
      std::shared_ptr<MirelRtcRoomDelegate> delegate);
  ~MirelRtcRoomApi();
  MirelRtcRoomApi(const MirelRtcRoomApi&) = delete;
  MirelRtcRoomApi& operator=(const MirelRtcRoomApi&) = delete;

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
  // The ten envelope keys the KCP signalling carrier (signalChannelMode 2) shares with the server;
  // a KCP login without them fails with its own error. Kept by the facade, never logged.
  void setKcpEnvelopeKeys(const std::vector<std::string>& keys);
  // Where quality, service-level and error reports go: "http[s]://host[:port]" of the collector
  // (reports are "GET <url>/collect?message=..."). Takes effect at the next login; false for a
  // text that is not such an address.
  bool setCollectorServerWithUrl(const std::string& url);
  // Where the debug log goes after a logout (verbose logging and enableLogPost on): the upload
  // endpoint "http://host[:port]" (port 8988 when absent; the log is posted to <url>/upload). Takes
  // effect at the next logout; false for a text that is not such an address.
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


  // The implementation (the SDK's own wiring and tests).
  std::shared_ptr<MirelRtcRoomApiCore> core() const { return core_; }

 private:
  MirelRtcRoomApi() = default;
  // The implementation, which also takes the session's, the audio session's and the network
  // monitor's reports; it lives as long as this object.
  std::shared_ptr<MirelRtcRoomApiCore> core_;
};
