// Requests and room events of RtcSignalChannelMS that this build does not carry yet: publishing,
// publisher lists and session events, subscriptions, room commands and the pruned join. Each one
// logs and does nothing; none pretends to have succeeded.

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCLogging.h"

void RtcSignalChannelMS::notYetBuilt(const char* what) {
  RTCLogWarning("signal channel: %s is not available in this build; nothing was sent", what);
}

void RtcSignalChannelMS::publisherCreateOffer(std::optional<int64_t>, std::shared_ptr<RtcSubscribingStreamInfoMS>,
                                              const std::string&) {
  notYetBuilt("publisherCreateOffer");
}

void RtcSignalChannelMS::joinRtcRoomV4(const Json::Value&, const Json::Value&, int64_t, const std::vector<uint32_t>&,
                                       const std::vector<uint32_t>&, const std::vector<uint32_t>&, bool) {
  notYetBuilt("joinRtcRoomV4");
}

void RtcSignalChannelMS::subscriberCreateAnswer(std::optional<int64_t>, const std::string&, bool) {
  notYetBuilt("subscriberCreateAnswer");
}

std::vector<int64_t> RtcSignalChannelMS::getUserIDSubscribed() {
  notYetBuilt("getUserIDSubscribed");
  return {};
}

std::vector<int64_t> RtcSignalChannelMS::getUserIDUnSubscribed() {
  notYetBuilt("getUserIDUnSubscribed");
  return {};
}

void RtcSignalChannelMS::setSubscribeState(bool, bool, bool, const std::vector<int64_t>&) {
  notYetBuilt("setSubscribeState");
}

void RtcSignalChannelMS::unpublishWithHandleId(std::optional<int64_t>) { notYetBuilt("unpublishWithHandleId"); }

void RtcSignalChannelMS::setRemoteStreamPlayState(bool, bool, int64_t) { notYetBuilt("setRemoteStreamPlayState"); }

int RtcSignalChannelMS::sendData(const std::string&, bool) {
  notYetBuilt("sendData");
  return -1;
}

int RtcSignalChannelMS::sendDataWithUserId(const std::string&, int64_t, bool) {
  notYetBuilt("sendDataWithUserId");
  return -1;
}

void RtcSignalChannelMS::setAttribute(const std::string&) { notYetBuilt("setAttribute"); }

int RtcSignalChannelMS::getAttribute(int64_t) {
  notYetBuilt("getAttribute");
  return -1;
}

void RtcSignalChannelMS::startLiveServerStreaming(const std::string&, bool, bool, const std::string&, int64_t) {
  notYetBuilt("startLiveServerStreaming");
}

void RtcSignalChannelMS::stopLiveServerStreaming(int64_t) { notYetBuilt("stopLiveServerStreaming"); }

void RtcSignalChannelMS::signalShutupUser(int64_t, bool) { notYetBuilt("signalShutupUser"); }

void RtcSignalChannelMS::signalKickoffUser(int64_t) { notYetBuilt("signalKickoffUser"); }

void RtcSignalChannelMS::signalDisbandRoom() { notYetBuilt("signalDisbandRoom"); }

void RtcSignalChannelMS::startRoomMediaRelay(const std::string&, int64_t, const std::string&) {
  notYetBuilt("startRoomMediaRelay");
}

void RtcSignalChannelMS::stopRoomMediaRelay(const std::string&, int64_t) { notYetBuilt("stopRoomMediaRelay"); }

void RtcSignalChannelMS::stopRoomMediaRelayAll() { notYetBuilt("stopRoomMediaRelayAll"); }

void RtcSignalChannelMS::processSessionEventMessage(const Json::Value&) { notYetBuilt("session events"); }

void RtcSignalChannelMS::processPublisherArray(const Json::Value& publishers) {
  if (publishers.isArray() && !publishers.empty()) notYetBuilt("the publisher list");
}

void RtcSignalChannelMS::updateFeedStreams(const Json::Value&) { notYetBuilt("updateFeedStreams"); }

void RtcSignalChannelMS::parseRemoteSsrcs(const Json::Value&) { notYetBuilt("parseRemoteSsrcs"); }

void RtcSignalChannelMS::processJoinedMessage(const Json::Value&) { notYetBuilt("the pruned join reply"); }
