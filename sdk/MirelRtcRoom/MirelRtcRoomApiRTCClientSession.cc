#include "sdk/MirelRtcRoom/MirelRtcRoomApiRTCClientSession.h"

#include <utility>

#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"

std::shared_ptr<MirelRtcRoomApiSession> MirelRtcRoomApiRTCClientSession::make(const Params& params) {
  std::shared_ptr<MirelRtcRoomApiRTCClientSession> session(new MirelRtcRoomApiRTCClientSession);
  session->events_ = params.events;
  session->client_ = RTCClient::initWithParams(
      params.publisherQ, params.subscriberQ, params.settings, params.clientData,
      std::weak_ptr<RTCClientDelegate>(session));
  if (!session->client_) return nullptr;
  return session;
}

Json::Value MirelRtcRoomApiRTCClientSession::statsToJson(
    const std::vector<MCloudRTCLegacyStatsReport>& stats) {
  Json::Value list(Json::arrayValue);
  for (const auto& report : stats) {
    Json::Value item(Json::objectValue);
    item["id"] = report.reportId;
    item["type"] = report.type;
    item["timestamp"] = report.timestamp;
    Json::Value values(Json::objectValue);
    for (const auto& [key, value] : report.values) values[key] = value;
    item["values"] = values;
    list.append(item);
  }
  return list;
}

std::shared_ptr<RtcRoomClientData> MirelRtcRoomApiRTCClientSession::clientData() {
  return client_->clientData();
}

std::shared_ptr<RtcRoomModel> MirelRtcRoomApiRTCClientSession::roomModel() {
  return client_->roomModel();
}

void MirelRtcRoomApiRTCClientSession::clearDelegate() {
  client_->setDelegate(std::weak_ptr<RTCClientDelegate>());
}

void MirelRtcRoomApiRTCClientSession::connectToRoom(bool compulsive) {
  client_->connectToRoom(compulsive);
}

void MirelRtcRoomApiRTCClientSession::createPeerConnectionFactory() {
  client_->createPeerConnectionFactory();
}

void MirelRtcRoomApiRTCClientSession::preparePeerConnection() {
  client_->preparePeerConnection();
}

void MirelRtcRoomApiRTCClientSession::getStats() {
  client_->getStats();
}

void MirelRtcRoomApiRTCClientSession::releaseClient() {
  client_->releaseClient();
}

void MirelRtcRoomApiRTCClientSession::publishStreaming() {
  client_->publishStreaming();
}

void MirelRtcRoomApiRTCClientSession::stopPublishStreaming(bool close) {
  client_->stopPublishStreaming(close);
}

void MirelRtcRoomApiRTCClientSession::publishStreamingWithAudio(bool audio, bool video) {
  client_->publishStreamingWithAudio(audio, video);
}

void MirelRtcRoomApiRTCClientSession::unpublishStreamingWithAudio(bool audio, bool video, bool isLeaving) {
  client_->unpublishStreamingWithAudio(audio, video, isLeaving);
}

void MirelRtcRoomApiRTCClientSession::publishStreamingForMediaTarget(const std::string& mediaTarget) {
  client_->publishStreamingForMediaTarget(mediaTarget);
}

void MirelRtcRoomApiRTCClientSession::stopPublishStreamingForMediaTargets(const std::vector<std::string>& targets) {
  client_->stopPublishStreamingForMediaTargets(targets);
}

void MirelRtcRoomApiRTCClientSession::setSubscribeState(bool subscribe, bool audio, bool video, const std::vector<int64_t>& userIds) {
  client_->setSubscribeState(subscribe, audio, video, userIds);
}

std::vector<int64_t> MirelRtcRoomApiRTCClientSession::getStreamUserListOfRoom() {
  return client_->getStreamUserListOfRoom();
}

std::vector<RtcRoomUserInfo> MirelRtcRoomApiRTCClientSession::getMessageUserListOfRoom() {
  std::vector<RtcRoomUserInfo> users;
  for (const auto& user : client_->getMessageUserListOfRoom()) {
    if (user) users.push_back(*user);
  }
  return users;
}

void MirelRtcRoomApiRTCClientSession::setRemoteVideoPlayState(bool play, int64_t userId) {
  client_->setRemoteVideoPlayState(play, userId);
}

void MirelRtcRoomApiRTCClientSession::setRemoteAudioPlayState(bool play, int64_t userId) {
  client_->setRemoteAudioPlayState(play, userId);
}

void MirelRtcRoomApiRTCClientSession::setRemoteAudioPlayVolume(float volume, int64_t userId) {
  client_->setRemoteAudioPlayVolume(volume, userId);
}

void MirelRtcRoomApiRTCClientSession::setRemoteAudioPlayVolume(float volume) {
  client_->setRemoteAudioPlayVolume(volume);
}

void MirelRtcRoomApiRTCClientSession::setLocalAudioCaptureVolume(float volume) {
  client_->setLocalAudioCaptureVolume(volume);
}

void MirelRtcRoomApiRTCClientSession::setLocalAudioExternalCaptureVolume(float volume) {
  client_->setLocalAudioExternalCaptureVolume(volume);
}

std::vector<RtcRoomAudioLevel> MirelRtcRoomApiRTCClientSession::getRemoteAudioLevels() {
  return client_->getRemoteAudioLevels().value_or(std::vector<RtcRoomAudioLevel>{});
}

void MirelRtcRoomApiRTCClientSession::enableAudioVolumeIndication(bool enable, int intervalMs) {
  client_->enableAudioVolumeIndication(enable, intervalMs);
}

void MirelRtcRoomApiRTCClientSession::enableMediaStreaming(bool enable, const std::string& mediaTarget) {
  client_->enableMediaStreaming(enable, mediaTarget);
}

bool MirelRtcRoomApiRTCClientSession::hasTrackForMediaTarget(const std::string& mediaTarget) {
  return client_->trackForMediaTarget(mediaTarget) != nullptr;
}

void MirelRtcRoomApiRTCClientSession::setAudioSourceVolume(const std::string& mediaTarget, double volume) {
  auto track = std::dynamic_pointer_cast<MCloudRTCAudioTrack>(client_->trackForMediaTarget(mediaTarget));
  if (track) client_->setVolume(static_cast<float>(volume), track);
}

void MirelRtcRoomApiRTCClientSession::createCameraCapturer() {
  client_->createCameraCapturer();
}

void MirelRtcRoomApiRTCClientSession::setMinBitrate(int minKbps, int maxKbps, int maxFramerate, const std::string& mediaTarget) {
  client_->setMinBitrate(minKbps, maxKbps, maxFramerate, mediaTarget);
}

int MirelRtcRoomApiRTCClientSession::sendMessageByDataChannel(const std::string& message, int64_t userId, bool reliable) {
  return client_->sendMessageByDataChannel(message, userId, reliable);
}

int MirelRtcRoomApiRTCClientSession::sendMessageBySignalChannel(const std::string& message) {
  return client_->sendMessageBySignalChannel(message);
}

int MirelRtcRoomApiRTCClientSession::sendMessageWithUseIDBySignalChannel(const std::string& message, int64_t userId) {
  return client_->sendMessageWithUseIDBySignalChannel(message, userId);
}

void MirelRtcRoomApiRTCClientSession::setUserAttribute(const std::string& attribute) {
  client_->setUserAttribute(attribute);
}

int MirelRtcRoomApiRTCClientSession::getUserAttribute(int64_t userId) {
  return client_->getUserAttribute(userId);
}

void MirelRtcRoomApiRTCClientSession::startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate, int64_t transferMode) {
  client_->startLiveServerStreaming(url, isMix, isRecording, mixTemplate, transferMode);
}

void MirelRtcRoomApiRTCClientSession::stopLiveServerStreaming(int64_t transferMode) {
  client_->stopLiveServerStreaming(transferMode);
}

void MirelRtcRoomApiRTCClientSession::startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) {
  client_->startRoomMediaRelay(roomName, userId, token);
}

void MirelRtcRoomApiRTCClientSession::stopRoomMediaRelay(const std::string& roomName, int64_t userId) {
  client_->stopRoomMediaRelay(roomName, userId);
}

void MirelRtcRoomApiRTCClientSession::stopRoomMediaRelayAll() {
  client_->stopRoomMediaRelayAll();
}

void MirelRtcRoomApiRTCClientSession::kickoffUser(int64_t userId) {
  client_->kickoffUser(userId);
}

void MirelRtcRoomApiRTCClientSession::shutupUser(int64_t userId, bool isDisable) {
  client_->shutupUser(userId, isDisable);
}

void MirelRtcRoomApiRTCClientSession::disbandRtcRoom() {
  client_->disbandRtcRoom();
}

void MirelRtcRoomApiRTCClientSession::switchRole(int64_t role) {
  client_->switchRole(role);
}

void MirelRtcRoomApiRTCClientSession::sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) {
  client_->sendSEIMsg(data, repeatCount);
}

void MirelRtcRoomApiRTCClientSession::reportRoomEventInfo(const std::string& event) {
  client_->reportRoomEventInfo(event);
}

void MirelRtcRoomApiRTCClientSession::didChangeSignalChannelState(RTCClient*, int64_t state) {
  if (auto e = events()) e->didChangeSignalChannelState(state);
}

void MirelRtcRoomApiRTCClientSession::didChangeMediaChannelState(RTCClient*, int64_t state, bool uplink) {
  if (auto e = events()) e->didChangeMediaChannelState(state, uplink);
}

std::shared_ptr<MirelMediaCapturer> MirelRtcRoomApiRTCClientSession::getCustomCapturerForMediaTarget(RTCClient*, const std::string& mediaTarget) {
  auto e = events();
  return e ? e->getCustomCapturerForMediaTarget(mediaTarget) : nullptr;
}

void MirelRtcRoomApiRTCClientSession::didCreateCapturer(RTCClient*, std::shared_ptr<MirelVideoCapturer> capturer, std::shared_ptr<RTCCaptureController> captureController, const std::string& mediaTarget) {
  if (auto e = events()) e->didCreateCapturer(std::move(capturer), std::move(captureController), mediaTarget);
}

void MirelRtcRoomApiRTCClientSession::didReceiveRemoteVideoTrack(RTCClient*, std::shared_ptr<MCloudRTCVideoTrack> track, const std::string& desc, std::optional<int64_t> userId, const std::string& mid) {
  if (auto e = events()) e->didReceiveRemoteVideoTrack(std::move(track), desc, userId.value_or(0), mid);
}

void MirelRtcRoomApiRTCClientSession::didRemotePublishStream(RTCClient*, bool, std::optional<int64_t>) {
  // Not used by the facade.
}

void MirelRtcRoomApiRTCClientSession::didReceiveRemoteAudioTrack(RTCClient*, std::shared_ptr<MCloudRTCAudioTrack>, std::optional<int64_t> userId, const std::string& mid) {
  if (auto e = events()) e->didReceiveRemoteAudioTrack(userId.value_or(0), mid);
}

void MirelRtcRoomApiRTCClientSession::didRemoveRemoteVideoAudioTrackWithStreamID(RTCClient*, const std::string&, std::optional<int64_t> userId) {
  if (auto e = events()) e->didRemoveRemoteVideoAudioTrack(userId.value_or(0));
}

void MirelRtcRoomApiRTCClientSession::didError(RTCClient*, int64_t code, const std::string& msg, const Json::Value& extInfo) {
  if (auto e = events()) e->didError(code, msg, extInfo);
}

void MirelRtcRoomApiRTCClientSession::didWarn(RTCClient*, int64_t code, const std::string& msg, const Json::Value& extInfo) {
  if (auto e = events()) e->didWarn(code, msg, extInfo);
}

void MirelRtcRoomApiRTCClientSession::onNetworkQuality(RTCClient*, uint64_t userId, uint64_t txQuality, uint64_t rxQuality) {
  if (auto e = events()) e->onNetworkQuality(userId, txQuality, rxQuality);
}

void MirelRtcRoomApiRTCClientSession::didGetStats(RTCClient*, const std::vector<MCloudRTCLegacyStatsReport>& stats) {
  if (auto e = events()) e->didGetStats(statsToJson(stats));
}

bool MirelRtcRoomApiRTCClientSession::reConnect(RTCClient*, int32_t reason) {
  auto e = events();
  return e ? e->reConnect(reason) : false;
}

void MirelRtcRoomApiRTCClientSession::didLogin(RTCClient*, std::optional<int64_t> roomId) {
  if (auto e = events()) e->didLogin(roomId.value_or(0));
}

void MirelRtcRoomApiRTCClientSession::onUserDisShutUp(RTCClient*, int64_t userId) {
  if (auto e = events()) e->onUserDisShutUp(userId);
}

void MirelRtcRoomApiRTCClientSession::onUserShutUp(RTCClient*, int64_t userId) {
  if (auto e = events()) e->onUserShutUp(userId);
}

void MirelRtcRoomApiRTCClientSession::onRoomDisbanded(RTCClient*, std::optional<int64_t>) {
  if (auto e = events()) e->onRoomDisbanded();
}

void MirelRtcRoomApiRTCClientSession::onUserKickOff(RTCClient*, int64_t userId) {
  if (auto e = events()) e->onUserKickOff(userId);
}

void MirelRtcRoomApiRTCClientSession::onUserJoined(RTCClient*, int64_t userId, const std::string& userName, const std::optional<std::string>&) {
  if (auto e = events()) e->onUserJoined(userId, userName);
}

void MirelRtcRoomApiRTCClientSession::onUserLeaved(RTCClient*, int64_t userId, const std::string& userName) {
  if (auto e = events()) e->onUserLeaved(userId, userName);
}

void MirelRtcRoomApiRTCClientSession::onMediaStreamingEvent(RTCClient*, int64_t mediaType, bool sending) {
  if (auto e = events()) e->onMediaStreamingEvent(mediaType, sending);
}

void MirelRtcRoomApiRTCClientSession::onHangup(RTCClient*, const void*) {
  if (auto e = events()) e->onHangup();
}

void MirelRtcRoomApiRTCClientSession::onPullRemoteState(RTCClient*, int64_t userId, int32_t netState, int32_t demoteState) {
  if (auto e = events()) e->onPullRemoteState(userId, netState, demoteState);
}

void MirelRtcRoomApiRTCClientSession::onLivePublishState(RTCClient*, int64_t kind, const std::string& url, int64_t state) {
  if (auto e = events()) e->onLivePublishState(kind, url, state);
}

void MirelRtcRoomApiRTCClientSession::onMediaRelayState(RTCClient*, int64_t type, int64_t state) {
  if (auto e = events()) e->onMediaRelayState(type, state);
}

void MirelRtcRoomApiRTCClientSession::onStreamChangeState(RTCClient*, int64_t userId, const std::string& name, const std::string& desc, int64_t state, int64_t mediaType) {
  if (auto e = events()) e->onStreamChangeState(userId, name, desc, state, mediaType);
}

void MirelRtcRoomApiRTCClientSession::didNotifyMessageArrivalFromSignalChannel(RTCClient*, const RtcMessageInfo& message) {
  if (auto e = events()) e->didNotifyMessageArrivalFromSignalChannel(message);
}

void MirelRtcRoomApiRTCClientSession::didNotifyMessageAttribute(RTCClient*, std::optional<int64_t> userId, const std::string& attribute) {
  if (auto e = events()) e->didNotifyMessageAttribute(userId.value_or(0), attribute);
}

void MirelRtcRoomApiRTCClientSession::didWebRtcUp(RTCClient*, bool isPublisher) {
  if (auto e = events()) e->didWebRtcUp(isPublisher);
}

void MirelRtcRoomApiRTCClientSession::updateSubscribedUsers(RTCClient*, std::optional<int64_t> userId) {
  if (auto e = events()) e->updateSubscribedUsers(userId.value_or(0));
}

void MirelRtcRoomApiRTCClientSession::didNotifyMessageArrival(RTCClient*, const RtcMessageInfo& message) {
  if (auto e = events()) e->didNotifyMessageArrival(message);
}

void MirelRtcRoomApiRTCClientSession::didNotifySEIArrival(RTCClient*, int64_t userId, const std::vector<uint8_t>& message) {
  if (auto e = events()) e->didNotifySEIArrival(userId, message);
}

void MirelRtcRoomApiRTCClientSession::onSwitchRole(RTCClient*, int64_t code, const std::string& errMsg) {
  if (auto e = events()) e->onSwitchRole(code, errMsg);
}

void MirelRtcRoomApiRTCClientSession::onAudioLevelIndication(RTCClient*, const std::vector<RtcRoomAudioLevel>& levels) {
  if (auto e = events()) e->onAudioLevelIndication(levels);
}
