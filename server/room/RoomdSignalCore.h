#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/room/RoomMediaPlane.h"
#include "server/signal/RoomdPrunedReader.h"

// The server side of the video-room dialect. Owns no socket, thread or clock: texts and time come
// in, texts for connections go out through the sender.
class RoomdSignalCore {
 public:
  using ConnectionId = uint64_t;
  using Sender = std::function<void(ConnectionId, const std::string&)>;
  using Random = std::function<uint64_t()>;

  static constexpr const char* kPlugin = "janus.plugin.videoroom";
  // Codes the client names. The login ones travel as "error_code" of a plug-in event.
  static constexpr int64_t kLoginParamsIncorrect = 450;
  static constexpr int64_t kLoginUserExists = 451;
  static constexpr int64_t kLoginRoomFull = 502;
  static constexpr int64_t kNoSuchSession = 400;
  static constexpr int64_t kPublisherParamsIncorrect = 451;
  static constexpr int64_t kNoSuchPublisher = 452;
  static constexpr int64_t kNotPublishing = 461;
  static constexpr int64_t kInternal = 448;
  // Subscriber codes, read from "error_code" of a plug-in event.
  static constexpr int64_t kSubscribeParamsIncorrect = 429;
  static constexpr int64_t kNoSuchFeed = 457;
  static constexpr int64_t kAlreadySubscribed = 470;
  static constexpr int64_t kUnsubscribeParamsIncorrect = 458;
  static constexpr int64_t kNotSubscribed = 459;
  // Told as an "error" to a user that is kicked out and to every member of a disbanded room.
  static constexpr int64_t kKickedOut = 504;
  static constexpr int64_t kRoomDisbanded = 505;
  // A setup over the handle limit of its session or connection.
  static constexpr int64_t kTooManyHandles = 490;

  struct Config {
    int64_t sessionTimeoutMs = 60000;
    int64_t defaultPublishers = 6;
    int64_t maxPublishers = 32;
    // Each subscriber handle holds a socket and a DTLS identity until its session ends.
    size_t maxHandlesPerSession = 16;
    size_t maxHandlesPerConnection = 32;
  };

  RoomdSignalCore(Config config, Sender sender, Random random, std::shared_ptr<RoomMediaPlane> media = nullptr);

  void connectionOpened(ConnectionId connection, int64_t nowMs);
  // The session outlives its connection until the time-out, so a client may not rely on the close.
  void connectionClosed(ConnectionId connection, int64_t nowMs);
  void receive(ConnectionId connection, const std::string& text, int64_t nowMs);
  // The connection's carrier heard from the peer: its sessions count as seen (for a carrier whose
  // clients send no keep-alive messages).
  void connectionAlive(ConnectionId connection, int64_t nowMs);
  // Expires sessions whose keep-alives stopped.
  void tick(int64_t nowMs);

  // Read-outs.
  size_t sessionCount() const { return sessions_.size(); }
  size_t handleCount() const { return handles_.size(); }
  uint64_t keepAlivesAnswered() const { return keepAlivesAnswered_; }
  // User ids in the room, in join order; empty for unknown rooms.
  std::vector<int64_t> roomMembers(const std::string& appId, const std::string& roomName) const;
  // Subscriber handles over all rooms.
  size_t subscriberCount() const;
  size_t roomCount() const { return rooms_.size(); }

  // A member without a connection (the synthetic participant), publishing these streams (entries
  // as the publisher lists carry them); its handle id, or 0 when the room cannot take it.
  int64_t addInternalPublisher(const std::string& appId, const std::string& roomName, int64_t userId,
                               const std::string& display, const Json::Value& streams);

  // What the media plane reports (on this core's thread).
  void mediaWebrtcUp(int64_t handleId, const std::string& remoteIp);
  void mediaEvent(int64_t handleId, const std::string& type, bool receiving);
  void mediaHangup(int64_t handleId, const std::string& reason);
  // A pruned client's session lives while its media path does (its signalling may be short-lived).
  void mediaAlive(int64_t handleId, bool alive);
  // A text from a client's data channel (the label it came on).
  void mediaData(int64_t handleId, const std::string& label, const std::string& text);

 private:
  struct Session {
    int64_t id = 0;
    ConnectionId connection = 0;
    bool connected = true;
    int64_t lastSeenMs = 0;
    std::vector<int64_t> handles;
  };
  using SubscribedStream = RoomMediaPlane::SubscribedStream;
  struct Handle {
    int64_t id = 0;
    int64_t sessionId = 0;
    int64_t roomId = 0;  // 0 once it left
    int64_t userId = 0;
    bool subscriber = false;
    std::string display;
    std::string attribute;
    bool publishing = false;
    Json::Value streams = Json::Value(Json::arrayValue);
    // Subscriber side: every stream the connection ever had, in mid order, and the next mid.
    std::vector<SubscribedStream> subscribed;
    int nextMid = 0;
    // Media relay: the publishers in other rooms that carry this one's media, or what this one
    // carries (0 for a member of its own).
    std::vector<int64_t> relays;
    int64_t relayOf = 0;
    // The pruned join: room control travels on the data channels, never as events of the dialect.
    bool pruned = false;
    bool mediaUp = false;  // a pruned publisher's connection is up: its streams are published
    bool mediaAlive = false;
    bool forwardAudio = true, forwardVideo = true;
    // A pruned subscriber's receive slots, fixed by its join, and what each carries.
    struct Slot {
      std::string mid;
      std::string type;
      int64_t feedUser = 0;  // 0: empty
      std::string feedMid;
    };
    std::vector<Slot> slots;
    int subscribeMode = 0;  // 0 "manual", 1 "auto", 2 "audio_auto"
  };
  struct Room {
    int64_t id = 0;
    std::string key;
    std::string appId;
    int64_t publisherLimit = 6;
    std::string videoCodec;            // the room's "videocodec" ("h264", "jpeg", ...); empty: roomd's choice
    std::vector<int64_t> members;      // publisher handle ids, join order
    std::vector<int64_t> subscribers;  // subscriber handle ids
  };
  struct FeedRequest {
    int64_t feedId = 0;
    std::vector<std::string> mids;  // empty: every stream of the feed
  };

  void dispatch(ConnectionId connection, const Json::Value& message, int64_t nowMs);

  // The pruned join and the room protocol on the data channels.
  void prunedJoin(ConnectionId connection, const Json::Value& message, int64_t nowMs);
  bool prunedParticipant(Session& session, Room& room, const roomd::PrunedJoin& join,
                         const roomd::PrunedParticipant& participant, Json::Value* reply, std::string* error);
  // The handle of a pruned session that the room's texts go to (its subscriber, else its publisher).
  const Handle* dataHandle(int64_t sessionId) const;
  void sendDc(int64_t sessionId, const std::string& label, const Json::Value& message);
  // Every pruned session with a handle in the room, but the one given.
  std::vector<int64_t> prunedSessions(int64_t roomId, int64_t exceptSession = 0) const;
  void tellPruned(int64_t roomId, int64_t exceptSession, const std::string& label, const Json::Value& message);
  Json::Value prunedPublisherEntry(const Handle& publisher) const;
  void prunedRoomState(int64_t sessionId);
  void announceJoined(const Handle& handle, bool newUser);
  void announcePublished(const Handle& publisher);
  void announceUnpublished(const Handle& publisher, bool userStays);
  void announceLeft(int64_t roomId, int64_t userId, const std::string& display, int64_t exceptSession);
  void autoBind(Handle& subscriber);
  void rebindSlots(const Handle& publisher);
  void clearSlotsOf(int64_t roomId, int64_t userId, bool forget);
  void prunedRequest(Handle& arrival, const roomd::DcText& text);
  void prunedRelay(const Handle& from, const roomd::DcText& text);
  void standardRelay(const Handle& from, const std::string& label, const std::string& text);
  bool userInRoom(int64_t roomId, int64_t userId, int64_t exceptSession) const;
  void setupPublisher(ConnectionId connection, const std::string& tid, const Json::Value& body, int64_t nowMs);
  void handleMessage(Session& session, const std::string& tid, const Json::Value& message);
  void configure(Session& session, Handle& handle, const std::string& tid, const Json::Value& message);
  void unpublish(Session& session, Handle& handle, const std::string& tid);
  void tellRoom(const Handle& from, const Json::Value& event);

  // Subscriber side.
  void setupSubscriber(ConnectionId connection, const std::string& tid, const Json::Value& body, int64_t nowMs);
  void subscribe(Session& session, Handle& handle, const std::string& tid, const Json::Value& body);
  void unsubscribe(Session& session, Handle& handle, const std::string& tid, const Json::Value& body);
  void start(Session& session, Handle& handle, const std::string& tid, const Json::Value& message);
  void configureReceive(Session& session, Handle& handle, const std::string& tid, const Json::Value& body);
  static std::optional<std::vector<FeedRequest>> readFeeds(const Json::Value& feeds);
  // Adds the requested streams; the number added, or an error code.
  int64_t addStreams(Handle& subscriber, const std::vector<FeedRequest>& feeds, int64_t* added);
  Json::Value streamList(const Handle& subscriber) const;
  const Handle* publisherOfUser(int64_t roomId, int64_t userId) const;
  void feedGone(const Handle& publisher);

  // Room commands.
  bool roomCommand(Session& session, const std::string& request, const std::string& tid, const Json::Value& message);
  Handle* memberHandle(Session& session, const Json::Value& message);
  void sendData(Session& session, Handle& handle, const std::string& tid, const Json::Value& body);
  void kickOut(Handle& target);
  void startRelay(Session& session, Handle& handle, const std::string& tid, const Json::Value& body);
  void stopRelay(Session& session, Handle& handle, const std::string& tid, const Json::Value& body);
  void dropRelays(Handle& source);
  void disband(int64_t roomId);

  void sendPluginEvent(const Session& session, const std::string& tid, std::optional<int64_t> sender,
                       const Json::Value& data, const Json::Value& jsep = Json::Value());
  void sendPluginError(const Session& session, const std::string& tid, int64_t sender, int64_t code,
                       const std::string& reason);
  void detach(Session& session, const std::string& tid, const Json::Value& message);
  void hangup(Session& session, const std::string& tid, const Json::Value& message);
  void destroySession(int64_t sessionId, bool sendTimeout);
  void leaveRoom(Handle& handle);
  void leavePublisher(Handle& handle, Room& room);
  void removeHandle(int64_t handleId);

  void send(ConnectionId connection, const Json::Value& message);
  void sendToHandle(const Handle& handle, Json::Value message);
  void sendError(ConnectionId connection, const std::string& tid, int64_t code, const std::string& reason,
                 std::optional<int64_t> sessionId = std::nullopt);
  // Refuses (with an answer) a setup that would pass the connection's or the session's handle limit.
  bool refuseOverHandleLimit(ConnectionId connection, const Session* session, const std::string& tid);
  void sendLoginError(ConnectionId connection, const std::string& tid, int64_t code, const std::string& reason);
  void sendSuccess(const Session& session, const std::string& tid, std::optional<int64_t> sender = std::nullopt,
                   const Json::Value& pluginData = Json::Value());
  int64_t newId();
  static std::string compact(const Json::Value& value);
  static std::string roomKey(const std::string& appId, const std::string& roomName);

  Config config_;
  Sender sender_;
  Random random_;
  std::shared_ptr<RoomMediaPlane> media_;
  std::map<int64_t, Session> sessions_;
  std::map<int64_t, Handle> handles_;
  std::map<int64_t, Room> rooms_;
  std::map<std::string, int64_t> roomIds_;
  std::set<int64_t> usedIds_;
  uint64_t keepAlivesAnswered_ = 0;
};
