#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"

MirelRtcRoomApi::~MirelRtcRoomApi() = default;

std::string MirelRtcRoomApi::version() { return {}; }
void MirelRtcRoomApi::setVerbose(bool verbose) {}
std::shared_ptr<MirelRtcRoomApi> MirelRtcRoomApi::initSDKWithAppID( const std::string& appId, const std::optional<std::string>& tokenStr, std::shared_ptr<MirelRtcRoomDelegate> delegate) { return std::shared_ptr<MirelRtcRoomApi>(new MirelRtcRoomApi); }
void MirelRtcRoomApi::setParamSettings(std::shared_ptr<RtcParameterSettings> settings, int paramType) {}
std::shared_ptr<RtcParameterSettings> MirelRtcRoomApi::getParamSettings() const { return {}; }
int MirelRtcRoomApi::setAudioProfile(int64_t profile, int64_t scenrio) { return -1; }
void MirelRtcRoomApi::setEngineStateStatistics(bool enable) {}
void MirelRtcRoomApi::enableStatsToServer(bool enable, const std::string& qualityMonitorEnv) {}
void MirelRtcRoomApi::enableErrorInfoReprot(bool enable) {}
void MirelRtcRoomApi::setSignalServerWithUrl(const std::string& url) {}
void MirelRtcRoomApi::setMediaServerIp(const std::string& ip) {}
void MirelRtcRoomApi::setRemoteMediainfo(const std::string& mediaInfo) {}
std::string MirelRtcRoomApi::getRemoteMediainfo() const { return {}; }
bool MirelRtcRoomApi::resetAudioDeviceConfigure() { return true; }
bool MirelRtcRoomApi::loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID, const std::string& displayName) { return false; }
bool MirelRtcRoomApi::loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID, const std::string& displayName, LoginOptions options) { return false; }
bool MirelRtcRoomApi::logoutRtcRoom() { return true; }
void MirelRtcRoomApi::publishStreaming() {}
void MirelRtcRoomApi::stopPublishStreaming(bool close) {}
void MirelRtcRoomApi::publishVideoStreaming() {}
void MirelRtcRoomApi::unpublishVideoStreaming() {}
void MirelRtcRoomApi::subsribeStreaming(const std::vector<int64_t>& userIds) {}
void MirelRtcRoomApi::subsribeStreaming(const std::vector<int64_t>& userIds, float horiAngle, float vertAngle, float distance, int nearVol, int mixerVol) {}
void MirelRtcRoomApi::subscribeAudioStreaming(int64_t userId) {}
void MirelRtcRoomApi::subscribeVideoStreaming(int64_t userId) {}
void MirelRtcRoomApi::subscribeAllRemoteAudioStreams() {}
void MirelRtcRoomApi::subscribeAllRemoteVideoStreams() {}
void MirelRtcRoomApi::stopSubscribeStreaming(const std::vector<int64_t>& userIds) {}
void MirelRtcRoomApi::stopSubscribeAudioStreaming(int64_t userId) {}
void MirelRtcRoomApi::stopSubscribeVideoStreaming(int64_t userId) {}
void MirelRtcRoomApi::stopSubscribeAllRemoteAudioStreams() {}
void MirelRtcRoomApi::stopSubscribeAllRemoteVideoStreams() {}
void MirelRtcRoomApi::setRemoteVideoPlayState(bool play, int64_t userId) {}
void MirelRtcRoomApi::setRemoteAudioPlayState(bool play, int64_t userId) {}
void MirelRtcRoomApi::setRemoteAudioPlayVolume(float volume, int64_t userId) {}
void MirelRtcRoomApi::setRemoteAudioPlayVolume(float volume) {}
void MirelRtcRoomApi::setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view) {}
void MirelRtcRoomApi::setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) {}
void MirelRtcRoomApi::setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId, const std::string& mediaTarget) {}
void MirelRtcRoomApi::updateDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) {}
void MirelRtcRoomApi::setRenderDelegate(std::shared_ptr<MirelRtcApiRenderDelegate> delegate) {}
void MirelRtcRoomApi::takeVideoSnapshot(int64_t userId, const std::string& mediaTarget, SnapshotCompletion completionBlock) {}
int MirelRtcRoomApi::sendMessage(const std::string& message) { return -1; }
int MirelRtcRoomApi::sendMessage(const std::string& message, std::optional<int64_t> userId) { return -1; }
int MirelRtcRoomApi::sendMessage2(const std::string& message) { return -1; }
int MirelRtcRoomApi::sendMessage2WithUserId(const std::string& message, std::optional<int64_t> userId) { return -1; }
int MirelRtcRoomApi::setUserAttribute(const std::string& attribute) { return -1; }
int MirelRtcRoomApi::getUserAttribute(std::optional<int64_t> userId) { return -1; }
void MirelRtcRoomApi::configLiveServerWithUrl(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate, int64_t transferMode, std::optional<RtcLiveAuidoVideoParameters> avParam) {}
void MirelRtcRoomApi::startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate, int64_t transferMode) {}
void MirelRtcRoomApi::stopLiveServerStreaming(int64_t transferMode) {}
bool MirelRtcRoomApi::setMixLayoutPositionIndex(const std::string& index) { return true; }
void MirelRtcRoomApi::startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) {}
void MirelRtcRoomApi::stopRoomMediaRelay(const std::string& roomName, int64_t userId) {}
void MirelRtcRoomApi::stopRoomMediaRelayAll() {}
void MirelRtcRoomApi::kickOffUserWithId(int64_t userId) {}
void MirelRtcRoomApi::shutUpUserWithId(int64_t userId, bool isDisable) {}
void MirelRtcRoomApi::disbandRoom() {}
void MirelRtcRoomApi::sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) {}
void MirelRtcRoomApi::switchRole(int64_t role) {}
std::optional<std::vector<RtcRoomUserInfo>> MirelRtcRoomApi::queryMessageUserListOfRoom() { return {}; }
Json::Value MirelRtcRoomApi::queryEngineStatisticsInfo() const { return {}; }
void MirelRtcRoomApi::startShareAppScreen() {}
void MirelRtcRoomApi::startShareSystemScreenWithAppGroup(const std::string& appGroup) {}
void MirelRtcRoomApi::stopShareScreen() {}
int MirelRtcRoomApi::updateScreenShareParams(MRTCScreenShareParams params) { return -1; }
void MirelRtcRoomApi::switchCamera() {}
void MirelRtcRoomApi::startPreview() {}
void MirelRtcRoomApi::stopPreview() {}
void MirelRtcRoomApi::muteCamera(bool enable) {}
void MirelRtcRoomApi::setCameraFace(bool front) {}
void MirelRtcRoomApi::cameraFocusWithPoint(MirelRtcRoomApiPoint point, MirelRtcRoomApiSize planeSize) {}
void MirelRtcRoomApi::enableCameraAutoUpdateOrientation(bool enable) {}
void MirelRtcRoomApi::setCameraOutputOrientation(int64_t orientation) {}
void MirelRtcRoomApi::setVideoCapturer(std::shared_ptr<MirelMediaCapturer> capturer) {}
void MirelRtcRoomApi::setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer, const std::string& mediaTarget) {}
void MirelRtcRoomApi::setVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) {}
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApi::getRtcBeautyManager() const { return {}; }
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApi::getRtcVideoProcessManager() const { return {}; }
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApi::getRtcAudioProcessManager() const { return {}; }
std::shared_ptr<MRTCMediaRecorder> MirelRtcRoomApi::getRtcMediaRecorder() { return {}; }
void MirelRtcRoomApi::setAudioFrameDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> delegate) {}
void MirelRtcRoomApi::setAudioSessionDelegate(std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> delegate) {}
void MirelRtcRoomApi::setAudioExternalDeviceDelegate( std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate) {}
int MirelRtcRoomApi::enableLocalAudio(bool enable) { return -1; }
void MirelRtcRoomApi::muteMicphone(bool mute) {}
void MirelRtcRoomApi::muteSpeaker(bool mute) {}
void MirelRtcRoomApi::switchAudioCategaryWithSpeaker(bool speaker) {}
void MirelRtcRoomApi::switchLoundSpeaker() {}
void MirelRtcRoomApi::presetLoudSpeaker(bool speaker) {}
void MirelRtcRoomApi::setSoundMode(int64_t mode) {}
bool MirelRtcRoomApi::isSpeakerOn() const { return false; }
void MirelRtcRoomApi::setAudioSessionMode(const std::string& mode) {}
void MirelRtcRoomApi::setLocalAudioCaptureVolume(float volume) {}
void MirelRtcRoomApi::setLocalAudioExternalCaptureVolume(float volume) {}
std::vector<RtcRoomAudioLevel> MirelRtcRoomApi::getRemoteAudioLevels() { return {}; }
void MirelRtcRoomApi::enableAudioVolumeIndication(bool enable, int intervalMs) {}
void MirelRtcRoomApi::enableAgc(bool enable) {}
void MirelRtcRoomApi::enableAns(bool enable) {}
void MirelRtcRoomApi::setWhitenFactor(float factor) {}
void MirelRtcRoomApi::setRedenFactor(float factor) {}
void MirelRtcRoomApi::setBuffingFactor(float factor) {}
void MirelRtcRoomApi::setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view, const std::string& mediaTarget) {}
void MirelRtcRoomApi::publisherStreamingPosition(int64_t userId, float posX, float posY, float posZ) {}
void MirelRtcRoomApi::updateSubsribeStreaming(const std::vector<int64_t>& userIds, float horiAngle, float vertAngle, float distance, int nearVol, int mixerVol) {}
