/*
 * Callback contract through which signalling events reach the session. After a join reply the
 * publisher's ids come first, then the synthesized remote description for each participant, then
 * the room's base ids; user, stream and moderation events follow as the server sends them. Nearly
 * every method is a one-way report, while enableSubscribeRemoteUserId is a question whose answer
 * goes back to the channel.
 */
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/signal/MidInfo.h"

// What the signal channel reports to its owner (the session). Each method says nothing about the
// thread; the channel documents it: state changes and most reports arrive on the main queue, the
// description reports and the errors of the reader on the transport's event thread.
class RtcSignalChannelDelegate {
 public:
  using StreamInfos = std::vector<std::shared_ptr<MidInfo>>;

  virtual ~RtcSignalChannelDelegate() = default;

  virtual void onChannelEstablishWithState(int64_t state) = 0;
  // After a join reply, roomId and sessionId are 0 when the server gave none.
  virtual void onPublisherJoined(int64_t handleId, int64_t roomId, int64_t sessionId) = 0;
  virtual void onPublisherRemoteJsep(int64_t handleId, const Json::Value& jsep) = 0;
  virtual void unsubscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep,
                                            const StreamInfos& streams) = 0;
  virtual void subscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep,
                                          const StreamInfos& streams) = 0;
  // Sent for a feed that stopped publishing as well as for one that left; handleId is the
  // subscriber's, absent before the join reply.
  virtual void onLeaving(std::optional<int64_t> handleId, int64_t feedId) = 0;
  virtual void onSignalError(int64_t code, const std::string& msg) = 0;
  virtual void onReceivedMessageFromSignalChannel(const Json::Value& message) = 0;
  // userId is 0 when a received message names no sender.
  virtual void onReceivedMessageAttribute(int64_t userId, const std::string& attribute) = 0;
  virtual void onSubscribeStart(int64_t value) = 0;
  virtual void onMRtcUp(uint64_t handleId, const std::string& clientIp) = 0;
  // Reported when both audio and video are forwarded again; if either is not, onUserShutUp is
  // sent.
  virtual void onUserDisShutUp(int64_t userId) = 0;
  virtual void onUserShutUp(int64_t userId) = 0;
  virtual void onRoomDisbanded(std::optional<int64_t> roomId) = 0;
  virtual void onUserKickOff(int64_t userId) = 0;
  virtual void onUserJoinedRoom(int64_t userId, const std::string& userName,
                                const std::optional<std::string>& attribute) = 0;
  virtual void onUserLeavedRoom(int64_t userId, const std::string& userName) = 0;
  // kind 1 video, 2 audio.
  virtual void onMediaStreamingEvent(int64_t kind, bool sending) = 0;
  virtual void onHangup() = 0;
  // type 0 is the whole room, 1 anything else; state 1 success, 2 failure, 3 break.
  virtual void onLivePublishState(int64_t type, const std::string& url, int64_t state) = 0;
  virtual void onMediaRelayState(int64_t type, int64_t state) = 0;
  virtual void onSubscribeUserAbnormal(int64_t userId, bool subscribing) = 0;
  virtual void onUnSubscribeUserAbnormal(int64_t userId, bool subscribing) = 0;
  virtual void onTranceiverStatusChanged(int64_t userId, bool video, bool audio) = 0;
  virtual bool enableSubscribeRemoteUserId(int64_t userId) = 0;
  // type 1 describes the publisher's connection, 3 the subscriber's.
  virtual void onMockRemoteSdp(int64_t type, int64_t handleId, int64_t roomId, int64_t sessionId,
                               const Json::Value& params) = 0;
  // type 0 audio, 1 video.
  virtual void onRemotePublishStateChange(int type, int64_t feedId, bool streaming) = 0;
  // An id the join reply did not supply is 0.
  virtual void onSetRoomBaseData(int64_t roomId, int64_t publisherId, int64_t subscriberId) = 0;
  virtual void onDetached(int64_t handleId) = 0;
};
