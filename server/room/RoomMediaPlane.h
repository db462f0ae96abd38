#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>

// Where the media side of a room plugs into the signalling core. The core tells it which handles
// join, leave and go away; the forwarding path (ICE-lite, DTLS-SRTP, RTP) lives behind it.
class RoomMediaPlane {
 public:
  virtual ~RoomMediaPlane() = default;

  virtual void handleJoined(int64_t roomId, int64_t handleId, int64_t userId) = 0;
  virtual void handleLeft(int64_t roomId, int64_t handleId) = 0;
  // A publisher "configure" with its offer ({"type", "sdp"}); the answer's jsep, or nothing when it
  // cannot publish.
  virtual std::optional<Json::Value> configure(int64_t handleId, const Json::Value& body, const Json::Value& jsep) = 0;
  virtual void unpublish(int64_t handleId) = 0;
};

// No media at all: signalling only.
class NullRoomMediaPlane : public RoomMediaPlane {
 public:
  void handleJoined(int64_t, int64_t, int64_t) override {}
  void handleLeft(int64_t, int64_t) override {}
  std::optional<Json::Value> configure(int64_t, const Json::Value&, const Json::Value&) override {
    return std::nullopt;
  }
  void unpublish(int64_t) override {}
};
