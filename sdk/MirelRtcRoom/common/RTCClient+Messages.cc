// User messages, room commands and the room's notices.
#include "cindra_core/source/datachannel_handler/rtc_datachannel_records.h"
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/util/RTCLogging.h"

namespace {

// Whether bytes are valid UTF-8 (RFC 3629: no overlongs, no surrogates, at most U+10FFFF).
bool isUtf8(const std::vector<uint8_t>& s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t c = s[i];
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else return false;
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

bool isFrequentTraffic(const std::string& text) {
  for (const char* word : {"talking", "usermessage", "slowlink", "sending"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void RTCClient::rtcConnection(RtcJanusConnection* connection, MCloudRTCDataChannel* dataChannel,
                              const MCloudRTCDataBuffer& buffer) {
  (void)connection;
  std::optional<std::string> text;
  if (isUtf8(buffer.data)) text = std::string(buffer.data.begin(), buffer.data.end());
  // A user's message: its size reaches the log, not its text.
  if (text && !isFrequentTraffic(*text)) {
    RTCLogInfo("didReceiveMessageWithBuffer label:%s, length:%zu",
               dataChannel ? dataChannel->label().c_str() : "(null)", text->size());
  }
  if (isPruned()) {
    if (auto media = mediaChannel()) media->processMessage(text.value_or(std::string()));
    return;
  }
  // A member's network-quality broadcast is taken here, as on the signalling path.
  if (text && onReceivedBroadcastMessage(*text)) return;
  RtcMessageInfo info;
  info.message = text.value_or(std::string());
  auto d = delegate();
  if (d && d->respondsToDidNotifyMessageArrival()) d->didNotifyMessageArrival(this, info);
}

int32_t RTCClient::sendMessageByDataChannel(const std::string& message, std::optional<int64_t> toUserId,
                                            bool reliable) {
  auto data = clientData();
  if (!data || !data->isEnableDataChannel) return -1;
  if (data->enablePruneSignal) {
    auto media = mediaChannel();
    if (!media) return -1;
    // Texts are not queued: one with no open channel to take it is reported as not sent.
    const int64_t to = toUserId.value_or(0);
    auto publisher = publisherJC();
    using namespace rtc_datachannel_handler;
    const MessageType type = to != 0 ? kMessageP2P : (reliable ? kMessageReliable : kMessageUnreliable);
    if (!publisher || !publisher->canSendMessage(kDirectionPublisher, type)) return -1;
    media->sendUserCustomMessage(message, data->userId, to, reliable);
    return 0;
  }
  auto publisher = publisherJC();
  auto channel = publisher ? publisher->findDataChannelByType(0) : nullptr;
  if (!channel) return -1;
  const MCloudRTCDataBuffer buffer(std::vector<uint8_t>(message.begin(), message.end()), true);
  return channel->sendData(buffer) ? 0 : -1;
}

int RTCClient::sendMessageBySignalChannel(const std::string& message) {
  if (isPruned()) return sendMessageByDataChannel(message, 0, true);
  auto channel = signalingChannel();
  return channel ? channel->sendData(message, false) : -1;
}

int RTCClient::sendMessageWithUseIDBySignalChannel(const std::string& message, int64_t userId) {
  if (isPruned()) return sendMessageByDataChannel(message, userId, true);
  auto channel = signalingChannel();
  return channel ? channel->sendDataWithUserId(message, userId, false) : -1;
}

void RTCClient::setUserAttribute(const std::string& attribute) {
  if (auto channel = signalingChannel()) channel->setAttribute(attribute);
}

int RTCClient::getUserAttribute(int64_t userId) {
  auto channel = signalingChannel();
  return channel ? channel->getAttribute(userId) : -1;
}

// Room commands.

void RTCClient::shutupUser(int64_t userId, bool isDisable) {
  auto channel = signalingChannel();
  if (channel && isJoined()) channel->signalShutupUser(userId, isDisable);
}

void RTCClient::kickoffUser(int64_t userId) {
  auto channel = signalingChannel();
  if (channel && isJoined()) channel->signalKickoffUser(userId);
}

void RTCClient::disbandRtcRoom() {
  auto channel = signalingChannel();
  if (channel && isJoined()) channel->signalDisbandRoom();
}

void RTCClient::startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording,
                                         const std::string& mixTemplate, int64_t transferMode) {
  if (auto channel = signalingChannel()) channel->startLiveServerStreaming(url, isMix, isRecording, mixTemplate, transferMode);
}

void RTCClient::stopLiveServerStreaming(int64_t transferMode) {
  if (auto channel = signalingChannel()) channel->stopLiveServerStreaming(transferMode);
}

void RTCClient::startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) {
  auto data = clientData();
  auto channel = signalingChannel();
  if (data && data->isEnableMultiStream && channel) channel->startRoomMediaRelay(roomName, userId, token);
}

void RTCClient::stopRoomMediaRelay(const std::string& roomName, int64_t userId) {
  auto data = clientData();
  auto channel = signalingChannel();
  if (data && data->isEnableMultiStream && channel) channel->stopRoomMediaRelay(roomName, userId);
}

void RTCClient::stopRoomMediaRelayAll() {
  auto data = clientData();
  auto channel = signalingChannel();
  if (data && data->isEnableMultiStream && channel) channel->stopRoomMediaRelayAll();
}

// Notices.

void RTCClient::onUserShutUp(int64_t userId) {
  if (auto d = delegate()) d->onUserShutUp(this, userId);
}

void RTCClient::onUserDisShutUp(int64_t userId) {
  if (auto d = delegate()) d->onUserDisShutUp(this, userId);
}

void RTCClient::onRoomDisbanded(std::optional<int64_t> roomId) {
  if (auto d = delegate()) d->onRoomDisbanded(this, roomId);
}

void RTCClient::onUserKickOff(int64_t userId) {
  if (auto d = delegate()) d->onUserKickOff(this, userId);
}

void RTCClient::onLivePublishState(int64_t type, const std::string& url, int64_t state) {
  if ((state == 3 || state == 2) && (type == 0 || type == 1)) {
    static const char* const kMessages[2][2] = {{"ROOM_LIVE_PUBLISH_FAIL", "ROOM_LIVE_INTRERRUPT"},
                                                {"ANCHOR_LIVE_PUBLISH_FAIL", "ANCHOR_LIVE_INTRERRUPT"}};
    auto model = roomModel();
    reportError(model ? model->publisherHandleId() : std::nullopt, 117, kMessages[type][state == 3 ? 1 : 0]);
  }
  if (auto d = delegate()) d->onLivePublishState(this, type, url, state);
}

void RTCClient::onMediaRelayState(int64_t type, int64_t state) {
  if (auto d = delegate()) d->onMediaRelayState(this, type, state);
}

void RTCClient::onReceivedMessageFromSignalChannel(const Json::Value& message) {
  RtcMessageInfo info;
  if (message.isObject()) {
    const Json::Value& from = message["userId"];
    if (from.isIntegral()) info.userId = from.asInt64();
    if (message["message"].isString()) info.message = message["message"].asString();
  }
  if (onReceivedBroadcastMessage(info.message)) return;
  if (auto d = delegate()) d->didNotifyMessageArrivalFromSignalChannel(this, info);
}

void RTCClient::onReceivedMessageAttribute(int64_t userId, const std::string& attribute) {
  if (auto d = delegate()) d->didNotifyMessageAttribute(this, userId, attribute);
}

void RTCClient::didNotifyMessageArrival(const RtcMessageInfo& info) {
  auto d = delegate();
  if (d && d->respondsToDidNotifyMessageArrival()) d->didNotifyMessageArrival(this, info);
}

void RTCClient::onSendMessage(int64_t direction, int64_t type, const std::string& message) {
  auto connection = direction == 0 ? publisherJC() : subscriberJC();
  if (connection) connection->onSendMessage(static_cast<int>(direction), static_cast<int>(type), message);
}
