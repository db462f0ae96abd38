// Placeholders of the session operations not built yet.
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"

void RTCClient::getStats() { }
void RTCClient::startAudioLevelTimerForConnection(std::shared_ptr<MCloudRTCPeerConnection> peerConnection, std::optional<int64_t> handleId) { (void)peerConnection; (void)handleId; }
void RTCClient::processSubscriberHandleRemoteJsep(const std::shared_ptr<RtcJanusConnection>& connection, const Json::Value& jsep, bool subscribe, const StreamInfos& streams) { (void)connection; (void)jsep; (void)subscribe; (void)streams; }
void RTCClient::subscriberSetLocalAnswer(std::shared_ptr<MCloudRTCSessionDescription> answer, const std::shared_ptr<RtcJanusConnection>& connection, bool partialAnswer, bool subscribe, const StreamInfos& filteredStream) { (void)answer; (void)connection; (void)partialAnswer; (void)subscribe; (void)filteredStream; }
void RTCClient::reportStreamsStarted(bool started, const StreamInfos& streams) { (void)started; (void)streams; }
void RTCClient::reportStreamsStopped(bool stopped, const StreamInfos& streams) { (void)stopped; (void)streams; }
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
void RTCClient::onSubscribeUserAbnormal(int64_t userId, bool subscribing) { (void)userId; (void)subscribing; }
void RTCClient::onUnSubscribeUserAbnormal(int64_t userId, bool subscribing) { (void)userId; (void)subscribing; }
void RTCClient::onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) { (void)levels; }
bool RTCClient::onReceivedBroadcastMessage(const std::string& message) { (void)message; return {}; }
void RTCClient::onNetworkDownStateChanged(std::optional<int64_t> userId, int32_t netDownState, int32_t demoteState) { (void)userId; (void)netDownState; (void)demoteState; }
std::optional<int64_t> RTCClient::userIdBySsrc(const std::string& ssrc) const { (void)ssrc; return {}; }
void RTCClient::startVolumeIndicationTimer() { }
void RTCClient::requestStats(const std::shared_ptr<MCloudRTCPeerConnection>& peerConnection, std::function<void(const Reports&)> completion) const { (void)peerConnection; (void)completion; }
