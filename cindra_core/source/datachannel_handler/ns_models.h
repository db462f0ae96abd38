/*
 * Plain value records for publishers, streams, events and responses, with static factories that
 * fill them by position. Since the factories use aggregate initialization, the order in which
 * fields are declared is part of their contract: swapping two strings in a struct still compiles
 * but exchanges their values. Equality is member by member, and an empty optional list differs
 * from a list that is present with no elements.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Model records of the data-channel room protocol as the session logic sees them. Plain values:
// integers are 64-bit, a nil array is an empty optional.

struct NSPublisherStream {
  std::string type;
  std::string mid;
  bool streaming = false;
  static NSPublisherStream initWithType(std::string type, std::string mid, bool streaming) {
    return {std::move(type), std::move(mid), streaming};
  }
  bool operator==(const NSPublisherStream&) const = default;
};

// The same record describes a publisher in a list, one that has just published and a user who
// joined, as CindraMessageDelegate shows.
struct NSPublisherInfo {
  int64_t userId = 0;
  std::string attribute;
  std::string display;
  std::optional<std::vector<NSPublisherStream>> streams;
  // Display comes before attribute here.
  static NSPublisherInfo initWithUserId(int64_t userId, std::string display, std::string attribute,
                                        std::optional<std::vector<NSPublisherStream>> streams) {
    // Braces follow the fields, not the parameters: initWithUserId(7, "Ann", "x", {}) stores
    // attribute "x" and display "Ann".
    return {userId, std::move(attribute), std::move(display), std::move(streams)};
  }
  bool operator==(const NSPublisherInfo&) const = default;
};

struct NSConfiguredPublishStreamInfo {
  int64_t streamType = 0;  // 0 audio, 1 video
  std::string mid;
  bool sending = false;
  std::string method;
  static NSConfiguredPublishStreamInfo initWithType(int64_t type, std::string mid, bool sending, std::string method) {
    return {type, std::move(mid), sending, std::move(method)};
  }
  bool operator==(const NSConfiguredPublishStreamInfo&) const = default;
};

struct NSAudioLevel {
  int64_t userId = 0;
  int64_t volumeLevel = 0;
  int64_t order = 0;
  static NSAudioLevel initWithUserId(int64_t userId, int64_t volumeLevel, int64_t order) {
    return {userId, volumeLevel, order};
  }
  bool operator==(const NSAudioLevel&) const = default;
};

// Outcome for one stream; NSSignalResponse groups these under the handle they belong to.
struct NSSignalStreamResponse {
  std::string mid;
  bool success = false;
  std::string action;
  std::string type;
  static NSSignalStreamResponse initWithMid(std::string mid, std::string action, std::string type, bool success) {
    // `success` is the last parameter but the second field, hence its place in the braces.
    return {std::move(mid), success, std::move(action), std::move(type)};
  }
  bool operator==(const NSSignalStreamResponse&) const = default;
};

// What a ResponseBlock receives when a request made through CindraMessage is answered.
struct NSSignalResponse {
  int64_t handleId = 0;
  std::optional<std::vector<NSSignalStreamResponse>> streams;
  bool operator==(const NSSignalResponse&) const = default;
};

// `mid` and `feedMid` are both strings, so nothing but their position tells them apart when the
// record is built by braces.
struct NSRtcStream {
  int64_t streamType = 0;  // 0 audio, 1 video
  std::string feedMid;
  std::string mid;
  int64_t midIndex = 0;
  // Mid comes before feedMid here.
  static NSRtcStream initWithType(int64_t type, std::string mid, std::string feedMid, int64_t midIndex) {
    // For example initWithType(1, "0", "v1", 2) gives feedMid "v1" and mid "0".
    return {type, std::move(feedMid), std::move(mid), midIndex};
  }
  bool operator==(const NSRtcStream&) const = default;
};

// Groups streams under one feed; subscribeStream and switchStream take a list of these, so one
// call can cover several feeds.
struct NSRtcStreamInfo {
  int64_t feedId = 0;
  std::optional<std::vector<NSRtcStream>> streams;
  static NSRtcStreamInfo initWithFeedId(int64_t feedId, std::optional<std::vector<NSRtcStream>> streams) {
    return {feedId, std::move(streams)};
  }
  bool operator==(const NSRtcStreamInfo&) const = default;
};

// Unlike NSRtcStreamInfo this is flat: each stream names its own user, and `receive` carries the
// wanted state.
struct NSConfiguredStreamInfo {
  int64_t streamType = 0;  // 0 audio, 1 video
  int64_t userId = 0;
  std::string mid;
  bool receive = false;
  bool operator==(const NSConfiguredStreamInfo&) const = default;
};

// Ids are signed here but unsigned in RtcDataChannelHandler, so an id of 2^63 or more has no
// positive form in this record.
struct NSRoomBaseData {
  int64_t userId = 0;
  int64_t roomId = 0;
  int64_t publisherHandleId = 0;
  int64_t subscriberHandleld = 0;  // sic: the interface spells it so
  bool operator==(const NSRoomBaseData&) const = default;
};

// On the receiving side RtcDataChannelHandlerInternal reads streams for type 2 and leaves them
// unread for the other three.
struct NSUserEvent {
  int64_t type = 0;  // 0 joined, 1 leaved, 2 published, 3 unpublished
  int64_t userId = 0;
  std::string nickName;
  std::optional<std::vector<NSConfiguredPublishStreamInfo>> streamsInfo;
  bool operator==(const NSUserEvent&) const = default;
};

// Carries a user's whole announced state at once, with streams of the same record type that
// NSUserEvent uses.
struct NSUserState {
  int64_t userId = 0;
  std::string nickName;
  std::string attribute;
  std::string broadcastInfo;
  std::optional<std::vector<NSConfiguredPublishStreamInfo>> streamsInfo;
  bool operator==(const NSUserState&) const = default;
};
