// Placeholders of the session operations not built yet.
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"

void RTCClient::getStats() { }
void RTCClient::startAudioLevelTimerForConnection(std::shared_ptr<MCloudRTCPeerConnection> peerConnection, std::optional<int64_t> handleId) { (void)peerConnection; (void)handleId; }
int32_t RTCClient::sendMessageByDataChannel(const std::string& message, std::optional<int64_t> toUserId, bool reliable) { (void)message; (void)toUserId; (void)reliable; return {}; }
int RTCClient::sendMessageBySignalChannel(const std::string& message) { (void)message; return {}; }
int RTCClient::sendMessageWithUseIDBySignalChannel(const std::string& message, int64_t userId) { (void)message; (void)userId; return {}; }
void RTCClient::setUserAttribute(const std::string& attribute) { (void)attribute; }
int RTCClient::getUserAttribute(int64_t userId) { (void)userId; return {}; }
void RTCClient::setRemoteVideoPlayState(bool play, int64_t userId) { (void)play; (void)userId; }
void RTCClient::setRemoteAudioPlayState(bool play, int64_t userId) { (void)play; (void)userId; }
void RTCClient::setSubscribeState(bool subscribe, bool audioState, bool videoState, const std::vector<int64_t>& userIds) { (void)subscribe; (void)audioState; (void)videoState; (void)userIds; }
void RTCClient::setRemoteAudioPlayVolume(float volume, int64_t userId) { (void)volume; (void)userId; }
void RTCClient::setRemoteAudioPlayVolume(float volume) { (void)volume; }
void RTCClient::setLocalAudioCaptureVolume(float volume) { (void)volume; }
void RTCClient::setLocalAudioExternalCaptureVolume(float volume) { (void)volume; }
void RTCClient::setVolume(float volume, const std::shared_ptr<MCloudRTCAudioTrack>& audioTrack) { (void)volume; (void)audioTrack; }
std::optional<bool> RTCClient::remoteVideoPlayState(int64_t userId) const { (void)userId; return {}; }
std::optional<bool> RTCClient::remoteAudioPlayState(int64_t userId) const { (void)userId; return {}; }
void RTCClient::startReceiveStatsForHandle(std::optional<int64_t> handleId, std::optional<int64_t> userId, uint32_t ssrc, const std::string& type) { (void)handleId; (void)userId; (void)ssrc; (void)type; }
void RTCClient::stopReceiveStatsForHandle(std::optional<int64_t> handleId, std::optional<int64_t> userId) { (void)handleId; (void)userId; }
void RTCClient::sendSEIMsg(const std::vector<uint8_t>& data, int32_t repeatCount) { (void)data; (void)repeatCount; }
std::vector<int64_t> RTCClient::getStreamUserListOfRoom() const { return {}; }
std::vector<std::shared_ptr<RtcRoomUserInfo>> RTCClient::getMessageUserListOfRoom() const { return {}; }
void RTCClient::removeRemoteUserState(std::optional<int64_t> handleId, std::optional<int64_t> userId, bool notify) { (void)handleId; (void)userId; (void)notify; }
void RTCClient::processSubscriberHandleRemoteJsep(const std::shared_ptr<RtcJanusConnection>& connection, const Json::Value& jsep, bool subscribe, const StreamInfos& streams) { (void)connection; (void)jsep; (void)subscribe; (void)streams; }
void RTCClient::subscriberSetLocalAnswer(std::shared_ptr<MCloudRTCSessionDescription> answer, const std::shared_ptr<RtcJanusConnection>& connection, bool partialAnswer, bool subscribe, const StreamInfos& filteredStream) { (void)answer; (void)connection; (void)partialAnswer; (void)subscribe; (void)filteredStream; }
void RTCClient::reportStreamsStarted(bool started, const StreamInfos& streams) { (void)started; (void)streams; }
void RTCClient::reportStreamsStopped(bool stopped, const StreamInfos& streams) { (void)stopped; (void)streams; }
void RTCClient::shutupUser(int64_t userId, bool isDisable) { (void)userId; (void)isDisable; }
void RTCClient::kickoffUser(int64_t userId) { (void)userId; }
void RTCClient::disbandRtcRoom() { }
void RTCClient::startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate, int64_t transferMode) { (void)url; (void)isMix; (void)isRecording; (void)mixTemplate; (void)transferMode; }
void RTCClient::stopLiveServerStreaming(int64_t transferMode) { (void)transferMode; }
void RTCClient::startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) { (void)roomName; (void)userId; (void)token; }
void RTCClient::stopRoomMediaRelay(const std::string& roomName, int64_t userId) { (void)roomName; (void)userId; }
void RTCClient::stopRoomMediaRelayAll() { }
void RTCClient::startReceiveStatsTimers(const std::shared_ptr<RtcJanusConnection>& connection) { (void)connection; }
void RTCClient::startSubscriberTimers(const std::shared_ptr<RtcJanusConnection>& connection) { (void)connection; }
void RTCClient::startAudioLevelTimers() { }
void RTCClient::handlePublisherStats(const std::optional<Reports>& stats) { (void)stats; }
void RTCClient::updateNetworkQuality(const Reports& stats) { (void)stats; }
void RTCClient::broadcastNetworkQualityTx(uint64_t tx, uint64_t rx) { (void)tx; (void)rx; }
void RTCClient::parseReceiveStats(const Reports& stats, int64_t handleId) { (void)stats; (void)handleId; }
void RTCClient::updateAudioLevels(const Reports& stats, std::optional<int64_t> handleId) { (void)stats; (void)handleId; }
void RTCClient::enableAudioVolumeIndication(bool enable, int64_t interval) { (void)enable; (void)interval; }
std::optional<std::vector<RtcRoomAudioLevel>> RTCClient::getRemoteAudioLevels() const { return {}; }
void RTCClient::notifyAudioLevels(const std::vector<RtcRoomAudioLevel>& levels) { (void)levels; }
void RTCClient::parseNetworkDownState(const Reports& stats) { (void)stats; }
std::map<int64_t, int64_t> RTCClient::audioLevels() const { return {}; }
void RTCClient::unsubscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep, const StreamInfos& streams) { (void)handleId; (void)jsep; (void)streams; }
void RTCClient::subscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep, const StreamInfos& streams) { (void)handleId; (void)jsep; (void)streams; }
void RTCClient::onLeaving(std::optional<int64_t> handleId, int64_t feedId) { (void)handleId; (void)feedId; }
void RTCClient::onReceivedMessageFromSignalChannel(const Json::Value& message) { (void)message; }
void RTCClient::onReceivedMessageAttribute(int64_t userId, const std::string& attribute) { (void)userId; (void)attribute; }
void RTCClient::onSubscribeStart(int64_t value) { (void)value; }
void RTCClient::onUserDisShutUp(int64_t userId) { (void)userId; }
void RTCClient::onUserShutUp(int64_t userId) { (void)userId; }
void RTCClient::onRoomDisbanded(std::optional<int64_t> roomId) { (void)roomId; }
void RTCClient::onUserKickOff(int64_t userId) { (void)userId; }
void RTCClient::onUserJoinedRoom(int64_t userId, const std::string& userName, const std::optional<std::string>& attribute) { (void)userId; (void)userName; (void)attribute; }
void RTCClient::onUserLeavedRoom(int64_t userId, const std::string& userName) { (void)userId; (void)userName; }
void RTCClient::onLivePublishState(int64_t type, const std::string& url, int64_t state) { (void)type; (void)url; (void)state; }
void RTCClient::onMediaRelayState(int64_t type, int64_t state) { (void)type; (void)state; }
void RTCClient::onSubscribeUserAbnormal(int64_t userId, bool subscribing) { (void)userId; (void)subscribing; }
void RTCClient::onUnSubscribeUserAbnormal(int64_t userId, bool subscribing) { (void)userId; (void)subscribing; }
void RTCClient::onTranceiverStatusChanged(int64_t userId, bool video, bool audio) { (void)userId; (void)video; (void)audio; }
bool RTCClient::enableSubscribeRemoteUserId(int64_t userId) { (void)userId; return {}; }
void RTCClient::onRemotePublishStateChange(int type, int64_t feedId, bool streaming) { (void)type; (void)feedId; (void)streaming; }
void RTCClient::onSendMessage(int64_t direction, int64_t type, const std::string& message) { (void)direction; (void)type; (void)message; }
void RTCClient::didNotifyMessageArrival(const RtcMessageInfo& info) { (void)info; }
void RTCClient::onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) { (void)levels; }
void RTCClient::onReceiveRemoteTrack(int64_t userId, int streamType, const std::string& nickName, const std::string& ssrc, const std::string& mid, const RtcMediaTrack& track) { (void)userId; (void)streamType; (void)nickName; (void)ssrc; (void)mid; (void)track; }
void RTCClient::onRemoveRemoteUser(int64_t userId, const std::string& nickName, bool isSubscribed, bool isLeaving) { (void)userId; (void)nickName; (void)isSubscribed; (void)isLeaving; }
void RTCClient::onLeaving(int64_t handleId, int64_t feedId) { (void)handleId; (void)feedId; }
bool RTCClient::onReceivedBroadcastMessage(const std::string& message) { (void)message; return {}; }
void RTCClient::setVolume(float volume, const RtcMediaTrack& audioTrack) { (void)volume; (void)audioTrack; }
int32_t RTCClient::onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType, bool isKeyframe) { (void)buffer; (void)codecType; (void)isKeyframe; return {}; }
void RTCClient::onVideoDecoderReceivedSEI(const std::string& codecType, std::span<const uint8_t> data, uint32_t ssrc) { (void)codecType; (void)data; (void)ssrc; }
void RTCClient::onNetworkDownStateChanged(std::optional<int64_t> userId, int32_t netDownState, int32_t demoteState) { (void)userId; (void)netDownState; (void)demoteState; }
std::optional<int64_t> RTCClient::userIdBySsrc(const std::string& ssrc) const { (void)ssrc; return {}; }
void RTCClient::startVolumeIndicationTimer() { }
void RTCClient::requestStats(const std::shared_ptr<MCloudRTCPeerConnection>& peerConnection, std::function<void(const Reports&)> completion) const { (void)peerConnection; (void)completion; }
