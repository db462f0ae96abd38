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

  struct Config {
    int64_t sessionTimeoutMs = 60000;
    int64_t defaultPublishers = 6;
    int64_t maxPublishers = 32;
  };

  RoomdSignalCore(Config config, Sender sender, Random random, std::shared_ptr<RoomMediaPlane> media = nullptr);

  void connectionOpened(ConnectionId connection, int64_t nowMs);
  // The session outlives its connection until the time-out, so a client may not rely on the close.
  void connectionClosed(ConnectionId connection, int64_t nowMs);
  void receive(ConnectionId connection, const std::string& text, int64_t nowMs);
  // Expires sessions whose keep-alives stopped.
  void tick(int64_t nowMs);

  // Read-outs.
  size_t sessionCount() const { return sessions_.size(); }
  size_t handleCount() const { return handles_.size(); }
  uint64_t keepAlivesAnswered() const { return keepAlivesAnswered_; }
  // User ids in the room, in join order; empty for unknown rooms.
  std::vector<int64_t> roomMembers(const std::string& appId, const std::string& roomName) const;

 private:
  struct Session {
    int64_t id = 0;
    ConnectionId connection = 0;
    bool connected = true;
    int64_t lastSeenMs = 0;
    std::vector<int64_t> handles;
  };
  struct Handle {
    int64_t id = 0;
    int64_t sessionId = 0;
    int64_t roomId = 0;  // 0 once it left
    int64_t userId = 0;
    std::string display;
    bool publishing = false;
    Json::Value streams = Json::Value(Json::arrayValue);
  };
  struct Room {
    int64_t id = 0;
    std::string key;
    int64_t publisherLimit = 6;
    std::vector<int64_t> members;  // handle ids, join order
  };

  void dispatch(ConnectionId connection, const Json::Value& message, int64_t nowMs);
  void setupPublisher(ConnectionId connection, const std::string& tid, const Json::Value& body, int64_t nowMs);
  void handleMessage(Session& session, const std::string& tid, const Json::Value& message);
  void configure(Session& session, Handle& handle, const std::string& tid, const Json::Value& message);
  void unpublish(Session& session, Handle& handle, const std::string& tid);
  void tellRoom(const Handle& from, const Json::Value& event);
  void detach(Session& session, const std::string& tid, const Json::Value& message);
  void destroySession(int64_t sessionId, bool sendTimeout);
  void leaveRoom(Handle& handle);
  void removeHandle(int64_t handleId);

  void send(ConnectionId connection, const Json::Value& message);
  void sendToHandle(const Handle& handle, Json::Value message);
  void sendError(ConnectionId connection, const std::string& tid, int64_t code, const std::string& reason,
                 std::optional<int64_t> sessionId = std::nullopt);
  void sendLoginError(ConnectionId connection, const std::string& tid, int64_t code, const std::string& reason);
  void sendSuccess(const Session& session, const std::string& tid, std::optional<int64_t> sender = std::nullopt,
                   const Json::Value& pluginData = Json::Value());
  int64_t newId();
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
