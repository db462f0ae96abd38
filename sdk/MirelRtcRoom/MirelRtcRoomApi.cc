#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"

#include <utility>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"

std::string MirelRtcRoomApi::version() {
  return RtcRoomConstraints::version();
}

void MirelRtcRoomApi::setVerbose(bool verbose) {
  MirelRtcRoomApiCore::setVerbose(verbose);
}

std::shared_ptr<MirelRtcRoomApi> MirelRtcRoomApi::initSDKWithAppID(
    const std::string& appId, const std::optional<std::string>& tokenStr,
    std::shared_ptr<MirelRtcRoomDelegate> delegate) {
  std::shared_ptr<MirelRtcRoomApi> api(new MirelRtcRoomApi);
  api->core_ = MirelRtcRoomApiCore::make(appId, tokenStr, std::move(delegate));
  return api;
}

MirelRtcRoomApi::~MirelRtcRoomApi() {
  core_->destroy();
}

// Each call goes to the implementation unchanged.
void MirelRtcRoomApi::setParamSettings(std::shared_ptr<RtcParameterSettings> settings, int paramType) { core_->setParamSettings(std::move(settings), paramType); }
std::shared_ptr<RtcParameterSettings> MirelRtcRoomApi::getParamSettings() const { return core_->getParamSettings(); }
int MirelRtcRoomApi::setAudioProfile(int64_t profile, int64_t scenrio) { return core_->setAudioProfile(profile, scenrio); }
void MirelRtcRoomApi::setEngineStateStatistics(bool enable) { core_->setEngineStateStatistics(enable); }
void MirelRtcRoomApi::enableStatsToServer(bool enable, const std::string& qualityMonitorEnv) { core_->enableStatsToServer(enable, qualityMonitorEnv); }
void MirelRtcRoomApi::enableErrorInfoReprot(bool enable) { core_->enableErrorInfoReprot(enable); }
void MirelRtcRoomApi::setSignalServerWithUrl(const std::string& url) { core_->setSignalServerWithUrl(url); }
void MirelRtcRoomApi::setMediaServerIp(const std::string& ip) { core_->setMediaServerIp(ip); }
void MirelRtcRoomApi::setKcpEnvelopeKeys(const std::vector<std::string>& keys) { core_->setKcpEnvelopeKeys(keys); }
bool MirelRtcRoomApi::setCollectorServerWithUrl(const std::string& url) { return core_->setCollectorServerWithUrl(url); }
bool MirelRtcRoomApi::setLogUploadServerWithUrl(const std::string& url) { return core_->setLogUploadServerWithUrl(url); }
void MirelRtcRoomApi::setRemoteMediainfo(const std::string& mediaInfo) { core_->setRemoteMediainfo(mediaInfo); }
std::string MirelRtcRoomApi::getRemoteMediainfo() const { return core_->getRemoteMediainfo(); }
bool MirelRtcRoomApi::resetAudioDeviceConfigure() { return core_->resetAudioDeviceConfigure(); }
bool MirelRtcRoomApi::loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID, const std::string& displayName) { return core_->loginRtcRoomWithRoomName(roomName, userID, displayName); }
bool MirelRtcRoomApi::loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID, const std::string& displayName, LoginOptions options) { return core_->loginRtcRoomWithRoomName(roomName, userID, displayName, std::move(options)); }
bool MirelRtcRoomApi::logoutRtcRoom() { return core_->logoutRtcRoom(); }
void MirelRtcRoomApi::publishStreaming() { core_->publishStreaming(); }
void MirelRtcRoomApi::stopPublishStreaming(bool close) { core_->stopPublishStreaming(close); }
void MirelRtcRoomApi::publishVideoStreaming() { core_->publishVideoStreaming(); }
void MirelRtcRoomApi::unpublishVideoStreaming() { core_->unpublishVideoStreaming(); }
void MirelRtcRoomApi::subsribeStreaming(const std::vector<int64_t>& userIds) { core_->subsribeStreaming(userIds); }
void MirelRtcRoomApi::subsribeStreaming(const std::vector<int64_t>& userIds, float horiAngle, float vertAngle, float distance, int nearVol, int mixerVol) { core_->subsribeStreaming(userIds, horiAngle, vertAngle, distance, nearVol, mixerVol); }
void MirelRtcRoomApi::subscribeAudioStreaming(int64_t userId) { core_->subscribeAudioStreaming(userId); }
void MirelRtcRoomApi::subscribeVideoStreaming(int64_t userId) { core_->subscribeVideoStreaming(userId); }
void MirelRtcRoomApi::subscribeAllRemoteAudioStreams() { core_->subscribeAllRemoteAudioStreams(); }
void MirelRtcRoomApi::subscribeAllRemoteVideoStreams() { core_->subscribeAllRemoteVideoStreams(); }
void MirelRtcRoomApi::stopSubscribeStreaming(const std::vector<int64_t>& userIds) { core_->stopSubscribeStreaming(userIds); }
void MirelRtcRoomApi::stopSubscribeAudioStreaming(int64_t userId) { core_->stopSubscribeAudioStreaming(userId); }
void MirelRtcRoomApi::stopSubscribeVideoStreaming(int64_t userId) { core_->stopSubscribeVideoStreaming(userId); }
void MirelRtcRoomApi::stopSubscribeAllRemoteAudioStreams() { core_->stopSubscribeAllRemoteAudioStreams(); }
void MirelRtcRoomApi::stopSubscribeAllRemoteVideoStreams() { core_->stopSubscribeAllRemoteVideoStreams(); }
void MirelRtcRoomApi::setRemoteVideoPlayState(bool play, int64_t userId) { core_->setRemoteVideoPlayState(play, userId); }
void MirelRtcRoomApi::setRemoteAudioPlayState(bool play, int64_t userId) { core_->setRemoteAudioPlayState(play, userId); }
void MirelRtcRoomApi::setRemoteAudioPlayVolume(float volume, int64_t userId) { core_->setRemoteAudioPlayVolume(volume, userId); }
void MirelRtcRoomApi::setRemoteAudioPlayVolume(float volume) { core_->setRemoteAudioPlayVolume(volume); }
void MirelRtcRoomApi::setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view) { core_->setLocalDisplay(std::move(view)); }
void MirelRtcRoomApi::setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) { core_->setRemoteDisplay(std::move(view), userId); }
void MirelRtcRoomApi::setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId, const std::string& mediaTarget) { core_->setRemoteDisplay(std::move(view), userId, mediaTarget); }
void MirelRtcRoomApi::updateDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) { core_->updateDisplay(std::move(view), userId); }
void MirelRtcRoomApi::setRenderDelegate(std::shared_ptr<MirelRtcApiRenderDelegate> delegate) { core_->setRenderDelegate(std::move(delegate)); }
void MirelRtcRoomApi::takeVideoSnapshot(int64_t userId, const std::string& mediaTarget, SnapshotCompletion completionBlock) { core_->takeVideoSnapshot(userId, mediaTarget, std::move(completionBlock)); }
int MirelRtcRoomApi::sendMessage(const std::string& message) { return core_->sendMessage(message); }
int MirelRtcRoomApi::sendMessage(const std::string& message, std::optional<int64_t> userId) { return core_->sendMessage(message, userId); }
int MirelRtcRoomApi::sendMessage2(const std::string& message) { return core_->sendMessage2(message); }
int MirelRtcRoomApi::sendMessage2WithUserId(const std::string& message, std::optional<int64_t> userId) { return core_->sendMessage2WithUserId(message, userId); }
int MirelRtcRoomApi::setUserAttribute(const std::string& attribute) { return core_->setUserAttribute(attribute); }
int MirelRtcRoomApi::getUserAttribute(std::optional<int64_t> userId) { return core_->getUserAttribute(userId); }
void MirelRtcRoomApi::configLiveServerWithUrl(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate, int64_t transferMode, std::optional<RtcLiveAuidoVideoParameters> avParam) { core_->configLiveServerWithUrl(url, isMix, isRecording, mixTemplate, transferMode, std::move(avParam)); }
void MirelRtcRoomApi::startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate, int64_t transferMode) { core_->startLiveServerStreaming(url, isMix, isRecording, mixTemplate, transferMode); }
void MirelRtcRoomApi::stopLiveServerStreaming(int64_t transferMode) { core_->stopLiveServerStreaming(transferMode); }
bool MirelRtcRoomApi::setMixLayoutPositionIndex(const std::string& index) { return core_->setMixLayoutPositionIndex(index); }
void MirelRtcRoomApi::startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) { core_->startRoomMediaRelay(roomName, userId, token); }
void MirelRtcRoomApi::stopRoomMediaRelay(const std::string& roomName, int64_t userId) { core_->stopRoomMediaRelay(roomName, userId); }
void MirelRtcRoomApi::stopRoomMediaRelayAll() { core_->stopRoomMediaRelayAll(); }
void MirelRtcRoomApi::kickOffUserWithId(int64_t userId) { core_->kickOffUserWithId(userId); }
void MirelRtcRoomApi::shutUpUserWithId(int64_t userId, bool isDisable) { core_->shutUpUserWithId(userId, isDisable); }
void MirelRtcRoomApi::disbandRoom() { core_->disbandRoom(); }
void MirelRtcRoomApi::sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) { core_->sendSEIMsg(data, repeatCount); }
void MirelRtcRoomApi::switchRole(int64_t role) { core_->switchRole(role); }
std::optional<std::vector<RtcRoomUserInfo>> MirelRtcRoomApi::queryMessageUserListOfRoom() { return core_->queryMessageUserListOfRoom(); }
Json::Value MirelRtcRoomApi::queryEngineStatisticsInfo() const { return core_->queryEngineStatisticsInfo(); }
void MirelRtcRoomApi::startShareAppScreen() { core_->startShareAppScreen(); }
void MirelRtcRoomApi::startShareSystemScreenWithAppGroup(const std::string& appGroup) { core_->startShareSystemScreenWithAppGroup(appGroup); }
void MirelRtcRoomApi::stopShareScreen() { core_->stopShareScreen(); }
int MirelRtcRoomApi::updateScreenShareParams(MRTCScreenShareParams params) { return core_->updateScreenShareParams(std::move(params)); }
void MirelRtcRoomApi::switchCamera() { core_->switchCamera(); }
void MirelRtcRoomApi::startPreview() { core_->startPreview(); }
void MirelRtcRoomApi::stopPreview() { core_->stopPreview(); }
void MirelRtcRoomApi::muteCamera(bool enable) { core_->muteCamera(enable); }
void MirelRtcRoomApi::setCameraFace(bool front) { core_->setCameraFace(front); }
void MirelRtcRoomApi::cameraFocusWithPoint(MirelRtcRoomApiPoint point, MirelRtcRoomApiSize planeSize) { core_->cameraFocusWithPoint(point, planeSize); }
void MirelRtcRoomApi::enableCameraAutoUpdateOrientation(bool enable) { core_->enableCameraAutoUpdateOrientation(enable); }
void MirelRtcRoomApi::setCameraOutputOrientation(int64_t orientation) { core_->setCameraOutputOrientation(orientation); }
void MirelRtcRoomApi::setVideoCapturer(std::shared_ptr<MirelMediaCapturer> capturer) { core_->setVideoCapturer(std::move(capturer)); }
void MirelRtcRoomApi::setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer, const std::string& mediaTarget) { core_->setMediaCapturer(std::move(capturer), mediaTarget); }
void MirelRtcRoomApi::setVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) { core_->setVideoProcessor(std::move(processor)); }
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApi::getRtcBeautyManager() const { return core_->getRtcBeautyManager(); }
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApi::getRtcVideoProcessManager() const { return core_->getRtcVideoProcessManager(); }
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApi::getRtcAudioProcessManager() const { return core_->getRtcAudioProcessManager(); }
std::shared_ptr<MRTCMediaRecorder> MirelRtcRoomApi::getRtcMediaRecorder() { return core_->getRtcMediaRecorder(); }
void MirelRtcRoomApi::setAudioFrameDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> delegate) { core_->setAudioFrameDelegate(std::move(delegate)); }
void MirelRtcRoomApi::setAudioSessionDelegate(std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> delegate) { core_->setAudioSessionDelegate(std::move(delegate)); }
void MirelRtcRoomApi::setAudioExternalDeviceDelegate(std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate) { core_->setAudioExternalDeviceDelegate(std::move(delegate)); }
int MirelRtcRoomApi::enableLocalAudio(bool enable) { return core_->enableLocalAudio(enable); }
void MirelRtcRoomApi::muteMicphone(bool mute) { core_->muteMicphone(mute); }
void MirelRtcRoomApi::muteSpeaker(bool mute) { core_->muteSpeaker(mute); }
void MirelRtcRoomApi::switchAudioCategaryWithSpeaker(bool speaker) { core_->switchAudioCategaryWithSpeaker(speaker); }
void MirelRtcRoomApi::switchLoundSpeaker() { core_->switchLoundSpeaker(); }
void MirelRtcRoomApi::presetLoudSpeaker(bool speaker) { core_->presetLoudSpeaker(speaker); }
void MirelRtcRoomApi::setSoundMode(int64_t mode) { core_->setSoundMode(mode); }
bool MirelRtcRoomApi::isSpeakerOn() const { return core_->isSpeakerOn(); }
void MirelRtcRoomApi::setAudioSessionMode(const std::string& mode) { core_->setAudioSessionMode(mode); }
void MirelRtcRoomApi::setLocalAudioCaptureVolume(float volume) { core_->setLocalAudioCaptureVolume(volume); }
void MirelRtcRoomApi::setLocalAudioExternalCaptureVolume(float volume) { core_->setLocalAudioExternalCaptureVolume(volume); }
std::vector<RtcRoomAudioLevel> MirelRtcRoomApi::getRemoteAudioLevels() { return core_->getRemoteAudioLevels(); }
void MirelRtcRoomApi::enableAudioVolumeIndication(bool enable, int intervalMs) { core_->enableAudioVolumeIndication(enable, intervalMs); }
void MirelRtcRoomApi::enableAgc(bool enable) { core_->enableAgc(enable); }
void MirelRtcRoomApi::enableAns(bool enable) { core_->enableAns(enable); }
void MirelRtcRoomApi::setWhitenFactor(float factor) { core_->setWhitenFactor(factor); }
void MirelRtcRoomApi::setRedenFactor(float factor) { core_->setRedenFactor(factor); }
void MirelRtcRoomApi::setBuffingFactor(float factor) { core_->setBuffingFactor(factor); }
void MirelRtcRoomApi::setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view, const std::string& mediaTarget) { core_->setLocalDisplay(std::move(view), mediaTarget); }
void MirelRtcRoomApi::publisherStreamingPosition(int64_t userId, float posX, float posY, float posZ) { core_->publisherStreamingPosition(userId, posX, posY, posZ); }
void MirelRtcRoomApi::updateSubsribeStreaming(const std::vector<int64_t>& userIds, float horiAngle, float vertAngle, float distance, int nearVol, int mixerVol) { core_->updateSubsribeStreaming(userIds, horiAngle, vertAngle, distance, nearVol, mixerVol); }
