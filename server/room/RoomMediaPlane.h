#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/signal/RoomdPrunedReader.h"

// Where the media side of a room plugs into the signalling core. The core tells it which handles
// join, leave and go away, and what each subscriber receives; the forwarding path (ICE-lite,
// DTLS-SRTP, RTP) lives behind it. Called on the core's thread only.
class RoomMediaPlane {
 public:
  // One stream of a subscriber connection: the publisher handle and its mid, and the mid the
  // stream has in the subscriber's own connection.
  struct SubscribedStream {
    int64_t feedHandle = 0;
    int64_t feedId = 0;
    std::string feedMid;
    std::string mid;
    std::string type;  // "audio", "video" or "data"
    bool active = true;
  };
  // What the media side reports about a handle; delivered on the core's thread.
  struct Events {
    std::function<void(int64_t handle, const std::string& remoteIp)> webrtcUp;
    std::function<void(int64_t handle, const std::string& type, bool receiving)> media;
    std::function<void(int64_t handle, const std::string& reason)> hangup;
    // Whether the client of a handle is heard on its media path (ICE connected).
    std::function<void(int64_t handle, bool alive)> alive;
    // A text from one of the client's data channels (the label it came on).
    std::function<void(int64_t handle, const std::string& label, const std::string& text)> data;
  };
  // What a client of the pruned join needs to build its remote description of one connection.
  struct PrunedServerSide {
    std::string iceUfrag;
    std::string icePwd;  // secret
    std::string dtlsRole;
    std::string dtlsFingerprint;
    std::string sdesKeyInfo;  // secret
    std::string ip;
    int port = 0;
  };

  virtual ~RoomMediaPlane() = default;

  virtual void setEvents(Events) {}
  virtual void handleJoined(int64_t roomId, int64_t handleId, int64_t userId) = 0;
  virtual void handleLeft(int64_t roomId, int64_t handleId) = 0;
  // A publisher "configure" with its offer ({"type", "sdp"}); the answer's jsep, or nothing when it
  // cannot publish. A refused offer gives {"error": reason}; the answer may carry "video_refused",
  // the video sections not taken for their codecs ("mid: codecs"), which the publisher is told.
  virtual std::optional<Json::Value> configure(int64_t handleId, const Json::Value& body, const Json::Value& jsep) = 0;
  virtual void unpublish(int64_t handleId) = 0;

  // The offer for a subscriber connection carrying these streams (every stream it ever had, in mid
  // order; the inactive ones stay as closed sections); nothing when it cannot be made.
  virtual std::optional<Json::Value> subscriberOffer(int64_t, const std::vector<SubscribedStream>&) {
    return std::nullopt;
  }
  // The subscriber's answer to the last offer.
  virtual bool subscriberAnswer(int64_t, const Json::Value&) { return false; }
  // The key exchange a subscriber handle asked for ("dtls", "sdes" or "none"), before its offer.
  virtual void setKeyExchange(int64_t, const std::string&) {}
  // Receive switch of one subscriber stream.
  virtual void setReceive(int64_t, const std::string&, bool) {}
  // Whether a publisher's audio and video are forwarded at all.
  virtual void setForwarding(int64_t, bool, bool) {}
  // A publisher of another room that carries what another publisher sends (media relay); it goes
  // with handleLeft.
  virtual void relay(int64_t, int64_t) {}

  // The pruned join: the server side of one participant's connection, made from what the client
  // told of its own; nothing when it cannot be made (the reason in the text).
  virtual std::optional<PrunedServerSide> prunedConnection(int64_t, const roomd::PrunedParticipant&,
                                                           std::string* error) {
    if (error) *error = "no media";
    return std::nullopt;
  }
  // A receive slot (a mid of a pruned subscriber connection) carries this feed from now on; a feed
  // handle of 0 leaves it empty.
  virtual void bindSlot(int64_t, const std::string&, int64_t, const std::string&) {}
  // A room text for the client of a handle, on its channel of that label when it has one open.
  virtual void sendData(int64_t, const std::string&, const std::string&) {}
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
