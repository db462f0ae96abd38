/*
 * Defines the values that pass between the JSON layer, the handler and its callbacks. Outgoing
 * records are turned into messages by the request methods, while incoming data reaches the
 * application as records passed to the callback types at the end. The records own their strings
 * and vectors, so a copy stays valid on its own. Each compares member by member, and scalar
 * members start at zero or false.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Vocabulary of the data-channel room protocol: plain value records, copied into each callback.
namespace rtc_datachannel_handler {

// Tells the send callback which of the two channels a message belongs to. Broadcasts and user
// messages use the publisher side; only subscription requests use the subscriber side.
enum DataChannelDirection : int {
  kDirectionPublisher = 0,
  kDirectionSubscriber = 1,
};

// These values are not indexes into kMessageTypeNames, which has its own order: kMessageSignal is
// 4, but its name stands at index 0.
enum MessageType : int {
  kMessageP2P = 0,          // "MRTC_CLIENT_P2P_MESSAGE"
  kMessageReliable = 1,     // "MRTC_CLIENT_MESSAGE"
  kMessageUnreliable = 2,   // "MRTC_CLIENT_UNRELIABLE_MESSAGE"
  kMessageBroadcastEvent = 3,  // "MRTC_CLIENT_BROADCAST_EVENT"
  kMessageSignal = 4,       // "MRTC_CLIENT_SIGNAL"
};

// The top-level "type" names, in table order.
inline constexpr const char* kMessageTypeNames[] = {
    "MRTC_CLIENT_SIGNAL",          "MRTC_CLIENT_MESSAGE",         "MRTC_CLIENT_UNRELIABLE_MESSAGE",
    "MRTC_CLIENT_P2P_MESSAGE",     "MRTC_CLIENT_BROADCAST_EVENT", "MRTC_SERVER_BROADCAST_EVENT",
    "MRTC_CLIENT_P2P_EVENT",       "MRTC_SERVER_P2P_EVENT"};

struct MRTCUpInfo {
  uint64_t handleId = 0;
  std::string clientUdpIp;
  bool operator==(const MRTCUpInfo&) const = default;
};

struct MediaStateInfo {
  std::string mid;
  uint64_t handleId = 0;
  std::string type;
  bool receiving = false;
  bool operator==(const MediaStateInfo&) const = default;
};

struct SlowLinkInfo {
  uint64_t handleId = 0;
  bool uplink = false;
  std::string mid;
  std::string type;
  int32_t nacks = 0;
  bool operator==(const SlowLinkInfo&) const = default;
};

// feedId is a signed 32-bit value here, unlike the 64-bit feedId of RtcStreamInfo.
struct FeedInfo {
  uint64_t handleId = 0;
  std::string mid;
  std::string type;
  int32_t feedId = 0;
  std::string feedMid;
  bool operator==(const FeedInfo&) const = default;
};

struct PublisherStream {
  std::string type;
  std::string mid;
  bool connected = false;
  bool operator==(const PublisherStream&) const = default;
};

// One remote user with the streams it publishes. The list, joined and published-stream callbacks
// share this record.
struct PublisherInfo {
  uint64_t userId = 0;
  std::string attribute;
  std::string display;
  std::vector<PublisherStream> streams;
  bool operator==(const PublisherInfo&) const = default;
};

struct AudioLevel {
  uint64_t userId = 0;
  int32_t level = 0;
  int32_t order = 0;
  bool operator==(const AudioLevel&) const = default;
};

// Used for both "configure" and "pause_resume" requests, and inside user events and states. method
// is written only by "pause_resume", which also sends sending inverted as "pause".
struct ConfiguredPublishStreamInfo {
  int32_t type = 0;  // 0 audio, 1 video
  std::string mid;
  bool sending = false;
  std::string method;
  bool operator==(const ConfiguredPublishStreamInfo&) const = default;
};

// type selects the event name by index when broadcast, so the order of the four values matters.
// Sending leaves out streams.
struct UserEvent {
  int32_t type = 0;  // 0 joined, 1 leaved, 2 published, 3 unpublished
  uint64_t userId = 0;
  std::string nickname;
  std::vector<ConfiguredPublishStreamInfo> streams;
  bool operator==(const UserEvent&) const = default;
};

// When broadcast, userId and attribute are not taken from this record; the sender's id comes from
// the handler's room data.
struct UserState {
  uint64_t userId = 0;
  std::string nickname;
  std::string attribute;
  std::string broadcastInfo;
  std::vector<ConfiguredPublishStreamInfo> streams;
  bool operator==(const UserState&) const = default;
};

// On sending, broadcast is decided first: if false, the message goes to the user in to and
// reliable has no effect; if true, to is ignored and reliable picks the message type.
struct UserCustomMessage {
  uint64_t from = 0;
  uint64_t to = 0;
  std::string message;
  bool broadcast = false;
  bool reliable = false;
  bool operator==(const UserCustomMessage&) const = default;
};

struct ShutdownInfo {
  uint64_t handleId = 0;
  int32_t code = 0;
  bool operator==(const ShutdownInfo&) const = default;
};

// Result for one stream of a request. action and type stay empty when the answered request kind
// doesn't supply them, so empty text is no sign of failure; success is.
struct SignalStreamResponse {
  std::string mid;
  bool success = false;
  std::string action;
  std::string type;
  bool operator==(const SignalStreamResponse&) const = default;
};

// Passed to a SignalCompletion. streams is empty when the reply held no stream list, so check for
// that before reading results.
struct SignalResponse {
  uint64_t handleId = 0;
  std::vector<SignalStreamResponse> streams;
  bool operator==(const SignalResponse&) const = default;
};

// Names a subscribed stream for "configure" and "unsubscribe". receive is written only by
// "configure", and userId by neither.
struct ConfiguredStreamInfo {
  int32_t type = 0;  // 0 audio, 1 video
  uint64_t userId = 0;
  std::string mid;
  bool receive = false;
  bool operator==(const ConfiguredStreamInfo&) const = default;
};

// One stream in an "update_streams" request: feedMid goes out as "feed_mid", mid as "mid" and
// midIndex as "mindex".
struct RtcStream {
  int32_t type = 0;  // 0 audio, 1 video
  std::string feedMid;
  std::string mid;
  int32_t midIndex = 0;
  bool operator==(const RtcStream&) const = default;
};

// Groups the wanted streams of one feed. feedId is written for the feed and again for each of its
// streams.
struct RtcStreamInfo {
  uint64_t feedId = 0;
  std::vector<RtcStream> streams;
  bool operator==(const RtcStreamInfo&) const = default;
};

using SendMessageCallback = std::function<void(DataChannelDirection, MessageType, const std::string&)>;
using MRTCUpCallback = std::function<void(MRTCUpInfo)>;
using MediaStateCallback = std::function<void(MediaStateInfo)>;
using SlowLinkCallback = std::function<void(SlowLinkInfo)>;
using FeedInfoCallback = std::function<void(FeedInfo)>;
using PublisherListCallback = std::function<void(std::vector<PublisherInfo>)>;
using AudioLevelsCallback = std::function<void(std::vector<AudioLevel>)>;
using PublisherStreamCallback = std::function<void(PublisherInfo)>;
using UserLeavedCallback = std::function<void(uint64_t, std::string)>;
using UserJoinedCallback = std::function<void(PublisherInfo)>;
using UserEventCallback = std::function<void(UserEvent)>;
using UserStateCallback = std::function<void(UserState)>;
using CustomMessageCallback = std::function<void(UserCustomMessage)>;
using ShutdownCallback = std::function<void(ShutdownInfo)>;
using SignalCompletion = std::function<void(SignalResponse)>;

}  // namespace rtc_datachannel_handler
