/*
 * Turns the text that arrives on a connection into changes of rooms, sessions and handles, and
 * sends out the answers and the news for the rest of the room. receive parses, dispatch chooses by
 * the kind of request, and handleMessage goes on to the handle the request names. Sessions and
 * rooms list handles by id while handles_ holds them, so a handle should end through removeHandle,
 * which updates all three. Time comes in as an argument, and tick ends the silent sessions. No
 * lock is taken here, so callers must not run these methods at the same time.
 */
#include "server/room/RoomdSignalCore.h"

#include <json/writer.h>

#include <algorithm>

#include "server/signal/RoomdMessageReader.h"

namespace {

using R = RoomdMessageReader;

// The key itself tells what happened and its value is the user id, as in {"joined": 7, "display":
// "Ann"}. An empty display is left out.
Json::Value userEvent(const char* key, int64_t userId, const std::string& display) {
  Json::Value event(Json::objectValue);
  event[key] = Json::Int64(userId);
  if (!display.empty()) event["display"] = display;
  return event;
}

// The media sections of an SDP: (mid, kind) in order.
std::vector<std::pair<std::string, std::string>> sdpSections(const std::string& sdp) {
  // A section is noted when its a=mid line is reached, with the kind remembered from the m= line
  // before it. A section without a mid is therefore not listed.
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  std::string kind;
  while (pos < sdp.size()) {
    size_t end = sdp.find('\n', pos);
    // The last line may lack its newline; it is read up to the end, and pos then passes the size
    // and stops the loop.
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(pos, end - pos);
    // Lines may end in CRLF or in LF alone. A carriage return left in place would become part of
    // the mid, and comparisons with the client's mids would fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.rfind("m=", 0) == 0) {
      // The kind is the word between "m=" and the first space. In "m=video 9 ..." the space is at
      // index 7, so 5 characters from index 2 give "video". Without a space the rest of the line
      // is taken.
      kind = line.substr(2, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 2);
      if (kind == "application") kind = "data";
    } else if (line.rfind("a=mid:", 0) == 0 && !kind.empty()) {
      out.emplace_back(line.substr(6), kind);
      // Clearing the kind lets one section be listed once, even if another a=mid line follows in
      // it.
      kind.clear();
    }
  }
  return out;
}

// The publisher's streams as the room lists them: one per media section of its offer, described
// by what the client said of that mid.
Json::Value publishedStreams(const std::string& sdp, const Json::Value& told) {
  Json::Value out(Json::arrayValue);
  auto sections = sdpSections(sdp);
  // An offer without sections to read: the list as the client told it.
  if (sections.empty()) return told.isArray() ? told : out;
  // The offer decides which streams there are; what the client told can only add a description. An
  // entry for a mid that is not in the offer is ignored, and of two entries for one mid the later
  // wins.
  for (const auto& [mid, kind] : sections) {
    Json::Value stream(Json::objectValue);
    stream["mid"] = mid;
    stream["type"] = kind;
    // Without a description from the client the kind stands in, so audio and video streams have
    // one in any case. Data streams get none.
    std::string description = kind;
    if (told.isArray()) {
      for (const auto& entry : told) {
        if (R::text(R::member(entry, "mid")) == mid && R::member(entry, "description").isString()) {
          description = R::text(R::member(entry, "description"));
        }
      }
    }
    if (kind != "data") stream["description"] = description;
    stream["active"] = true;
    out.append(stream);
  }
  return out;
}

}  // namespace

std::string RoomdSignalCore::compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// A null media plane is replaced by NullRoomMediaPlane, so media_ is called everywhere without a
// null check.
RoomdSignalCore::RoomdSignalCore(Config config, Sender sender, Random random, std::shared_ptr<RoomMediaPlane> media)
    : config_(config),
      sender_(std::move(sender)),
      random_(std::move(random)),
      media_(media ? std::move(media) : std::make_shared<NullRoomMediaPlane>()) {}

// The length in front keeps different pairs apart. App "ab" with room "c" gives "2:abc" and app
// "a" with room "bc" gives "1:abc"; without it both would be "abc" and share a room.
std::string RoomdSignalCore::roomKey(const std::string& appId, const std::string& roomName) {
  return std::to_string(appId.size()) + ":" + appId + roomName;
}

// Ids stay below 2^53 so that clients holding them as doubles keep them exact.
int64_t RoomdSignalCore::newId() {
  // Draws until the id is neither 0 nor in use. 0 is left free because roomId, feedHandle and
  // relayOf use it for none. Rooms, sessions and handles share usedIds_, so an id names one of
  // them at a time, and whoever ends one must erase its id there.
  for (;;) {
    int64_t id = static_cast<int64_t>(random_() & ((uint64_t{1} << 53) - 1));
    if (id != 0 && usedIds_.insert(id).second) return id;
  }
}

void RoomdSignalCore::send(ConnectionId connection, const Json::Value& message) {
  sender_(connection, compact(message));
}

// The message is taken by value because the session and sender are written into it, which lets a
// caller send one event to many handles. A handle whose session is gone or disconnected is passed
// over quietly, so loops over a room need no check.
void RoomdSignalCore::sendToHandle(const Handle& handle, Json::Value message) {
  // A client of the pruned join hears of the room on its data channels.
  if (handle.pruned) return;
  auto it = sessions_.find(handle.sessionId);
  if (it == sessions_.end() || !it->second.connected) return;
  message["session_id"] = Json::Int64(handle.sessionId);
  message["sender"] = Json::Int64(handle.id);
  send(it->second.connection, message);
}

// The session id is optional because many requests fail before a session is known. The transaction
// is left out when the request had none that could be read.
void RoomdSignalCore::sendError(ConnectionId connection, const std::string& tid, int64_t code,
                                const std::string& reason, std::optional<int64_t> sessionId) {
  Json::Value message(Json::objectValue);
  message["janus"] = "error";
  if (!tid.empty()) message["transaction"] = tid;
  if (sessionId) message["session_id"] = Json::Int64(*sessionId);
  message["error"]["code"] = Json::Int64(code);
  message["error"]["reason"] = reason;
  send(connection, message);
}

// Sends the refusal itself, so the caller just returns on true. setupPublisher makes a session per
// call, so a limit per session would not bound what one connection holds; hence the sum over its
// live sessions. The check runs before the new handle is added, so a limit of 4 allows the fourth
// and refuses the fifth.
bool RoomdSignalCore::refuseOverHandleLimit(ConnectionId connection, const Session* session, const std::string& tid) {
  size_t onConnection = 0;
  for (const auto& [id, s] : sessions_) {
    if (s.connection == connection && s.connected) onConnection += s.handles.size();
  }
  bool over = onConnection >= config_.maxHandlesPerConnection ||
              (session && session->handles.size() >= config_.maxHandlesPerSession);
  if (over) sendLoginError(connection, tid, kTooManyHandles, "too many handles");
  return over;
}

// A failed setup has no session or handle to name, so the event carries the transaction alone for
// the client to match it by.
void RoomdSignalCore::sendLoginError(ConnectionId connection, const std::string& tid, int64_t code,
                                     const std::string& reason) {
  Json::Value message(Json::objectValue);
  message["janus"] = "event";
  message["transaction"] = tid;
  message["plugindata"]["plugin"] = kPlugin;
  message["plugindata"]["data"]["videoroom"] = "event";
  message["plugindata"]["data"]["error_code"] = Json::Int64(code);
  message["plugindata"]["data"]["error"] = reason;
  send(connection, message);
}

void RoomdSignalCore::sendSuccess(const Session& session, const std::string& tid, std::optional<int64_t> sender,
                                  const Json::Value& pluginData) {
  Json::Value message(Json::objectValue);
  message["janus"] = "success";
  message["session_id"] = Json::Int64(session.id);
  message["transaction"] = tid;
  if (sender) message["sender"] = Json::Int64(*sender);
  if (!pluginData.isNull()) message["plugindata"] = pluginData;
  send(session.connection, message);
}

void RoomdSignalCore::connectionOpened(ConnectionId, int64_t) {}

// Sessions are marked, not destroyed. A standard one then expires in tick once its last sign of
// life is old enough; a pruned one can go on for as long as its media is alive.
void RoomdSignalCore::connectionClosed(ConnectionId connection, int64_t) {
  for (auto& [id, session] : sessions_) {
    if (session.connection == connection) session.connected = false;
  }
}

void RoomdSignalCore::connectionAlive(ConnectionId connection, int64_t nowMs) {
  for (auto& [id, session] : sessions_) {
    if (session.connection == connection && session.connected) session.lastSeenMs = nowMs;
  }
}

// Living media counts as a sign of life for pruned sessions, which may have no signalling
// connection left. The limit is inclusive: with a timeout of 60000 and a last sign at 10000, the
// session expires at 70000.
void RoomdSignalCore::tick(int64_t nowMs) {
  std::vector<int64_t> expired;
  for (auto& [id, session] : sessions_) {
    for (int64_t h : session.handles) {
      auto it = handles_.find(h);
      if (it != handles_.end() && it->second.pruned && it->second.mediaAlive) session.lastSeenMs = nowMs;
    }
    if (nowMs - session.lastSeenMs >= config_.sessionTimeoutMs) expired.push_back(id);
  }
  // Destroyed after the loop, because destroySession erases from the map that the loop walks.
  for (int64_t id : expired) destroySession(id, true);
}

// Text that does not parse is answered without a transaction, as none could be read. If dispatch
// throws, the client gets an error, but what the request had changed up to then stays.
void RoomdSignalCore::receive(ConnectionId connection, const std::string& text, int64_t nowMs) {
  auto message = R::parseObject(text);
  if (!message) {
    sendError(connection, "", kInternal, "malformed message");
    return;
  }
  try {
    dispatch(connection, *message, nowMs);
  } catch (const std::exception&) {
    // Fields are read through type checks; this keeps a missed one from ending the connection.
    sendError(connection, R::text(R::member(*message, "transaction")), kInternal, "malformed message");
  }
}

void RoomdSignalCore::dispatch(ConnectionId connection, const Json::Value& message, int64_t nowMs) {
  // A message with an "mrtc" string is handled here and returned from, before the checks for
  // "janus" and a transaction, which belong to the other dialect.
  if (R::member(message, "mrtc").isString()) {
    if (R::text(R::member(message, "mrtc")) == "mrtc_join") {
      prunedJoin(connection, message, nowMs);
    } else {
      sendError(connection, R::text(R::member(message, "transaction")), kInternal, "unknown request");
    }
    return;
  }
  std::string kind = R::text(R::member(message, "janus"));
  std::string tid = R::text(R::member(message, "transaction"));
  if (kind.empty() || tid.empty()) {
    sendError(connection, tid, kInternal, kind.empty() ? "missing request" : "missing transaction");
    return;
  }
  // Setup comes before the session lookup because it is the request that makes a session.
  if (kind == "setup") {
    const Json::Value& body = R::member(message, "body");
    std::string ptype = R::text(R::member(body, "ptype"));
    if (ptype == "publisher") {
      setupPublisher(connection, tid, body, nowMs);
    } else if (ptype == "subscriber") {
      setupSubscriber(connection, tid, body, nowMs);
    } else {
      sendError(connection, tid, kInternal, "unsupported participant type");
    }
    return;
  }
  auto sessionId = R::number(R::member(message, "session_id"));
  auto found = sessionId ? sessions_.find(*sessionId) : sessions_.end();
  // A session answers only on the connection that made it.
  if (found == sessions_.end() || !found->second.connected || found->second.connection != connection) {
    sendError(connection, tid, kNoSuchSession, "no such session");
    return;
  }
  Session& session = found->second;
  // Every request that names a valid session counts as a sign of life, including one that is
  // refused further down.
  session.lastSeenMs = nowMs;
  if (kind == "keepalive") {
    Json::Value ack(Json::objectValue);
    ack["janus"] = "ack";
    ack["session_id"] = Json::Int64(session.id);
    ack["transaction"] = tid;
    send(connection, ack);
    ++keepAlivesAnswered_;
  } else if (kind == "trickle") {
    // ICE-lite: the client's checks reach us whatever it announces; nothing to do but confirm.
    Json::Value ack(Json::objectValue);
    ack["janus"] = "ack";
    ack["session_id"] = Json::Int64(session.id);
    ack["transaction"] = tid;
    send(connection, ack);
  } else if (kind == "hangup") {
    hangup(session, tid, message);
  } else if (kind == "message") {
    handleMessage(session, tid, message);
  } else if (kind == "detach") {
    detach(session, tid, message);
  } else if (kind == "destroy") {
    // The success goes out first: destroySession erases the object that session refers to, which
    // must not be used after it.
    sendSuccess(session, tid);
    destroySession(session.id, false);
  } else {
    sendError(connection, tid, kInternal, "unknown request", session.id);
  }
}

// Checks first, then finds or makes the room, answers the newcomer, tells the members and stores
// the new session and handle last. The refusals come before a room is created, so they leave
// nothing behind.
void RoomdSignalCore::setupPublisher(ConnectionId connection, const std::string& tid, const Json::Value& body,
                                     int64_t nowMs) {
  std::string appId = R::text(R::member(body, "app_id"));
  std::string roomName = R::text(R::member(body, "room_name"));
  auto userId = R::number(R::member(body, "id"));
  std::string plugin = R::text(R::member(body, "plugin"));
  if (appId.empty() || roomName.empty() || !userId || plugin != kPlugin) {
    sendLoginError(connection, tid, kLoginParamsIncorrect, "login parameters incorrect");
    return;
  }
  if (refuseOverHandleLimit(connection, nullptr, tid)) return;
  std::string key = roomKey(appId, roomName);
  auto roomIt = roomIds_.find(key);
  Room* room = roomIt == roomIds_.end() ? nullptr : &rooms_[roomIt->second];
  if (room) {
    // Looks at members only, so a user who is in the room with just a subscriber handle is not
    // refused here.
    for (int64_t member : room->members) {
      if (handles_[member].userId == *userId) {
        sendLoginError(connection, tid, kLoginUserExists, "user already in the room");
        return;
      }
    }
    if (static_cast<int64_t>(room->members.size()) >= room->publisherLimit) {
      sendLoginError(connection, tid, kLoginRoomFull, "room is full");
      return;
    }
  } else {
    int64_t id = newId();
    room = &rooms_[id];
    room->id = id;
    room->key = key;
    room->appId = appId;
    auto asked = R::number(R::member(R::member(body, "room_config"), "publishers"));
    // The first publisher sets the limit for the life of the room; later ones do not change it.
    // Asking for 0 gives 1, asking for more than maxPublishers gives maxPublishers, and asking for
    // nothing gives the default within the same bounds.
    room->publisherLimit = std::clamp<int64_t>(asked.value_or(config_.defaultPublishers), 1, config_.maxPublishers);
    roomIds_[key] = id;
  }
  // The first publisher that names a codec fixes it for the room, even if it was not the one that
  // made the room. configure hands it to the media plane.
  if (room->videoCodec.empty()) room->videoCodec = R::text(R::member(R::member(body, "room_config"), "videocodec"));

  Session session;
  session.id = newId();
  session.connection = connection;
  session.lastSeenMs = nowMs;
  Handle handle;
  handle.id = newId();
  handle.sessionId = session.id;
  handle.roomId = room->id;
  handle.userId = *userId;
  handle.display = R::text(R::member(body, "display"));
  session.handles.push_back(handle.id);

  Json::Value publishers(Json::arrayValue);
  Json::Value users(Json::arrayValue);
  // The new handle is not in the member list yet, so the newcomer is not listed to itself.
  for (int64_t member : room->members) {
    const Handle& other = handles_[member];
    Json::Value user(Json::objectValue);
    user["id"] = Json::Int64(other.userId);
    if (!other.display.empty()) user["display"] = other.display;
    if (!other.attribute.empty()) user["attribute"] = other.attribute;
    // A publisher is announced by the publisher list alone: a user entry would mark it as not
    // publishing in the client.
    if (other.publishing) {
      user["streams"] = other.streams;
      publishers.append(user);
    } else {
      users.append(user);
    }
  }

  Json::Value answer(Json::objectValue);
  answer["janus"] = "setuped";
  answer["transaction"] = tid;
  answer["session_id"] = Json::Int64(session.id);
  answer["sender"] = Json::Int64(handle.id);
  Json::Value& data = answer["data"];
  data["ptype"] = "publisher";
  data["room"] = Json::Int64(room->id);
  data["session_id"] = Json::Int64(session.id);
  data["handle_id"] = Json::Int64(handle.id);
  data["id"] = Json::Int64(handle.userId);
  data["publishers"] = publishers;
  send(connection, answer);

  // Members who do not publish follow in an event of their own, after the answer that gives the
  // client the session and handle ids this event carries.
  if (!users.empty()) {
    Json::Value event(Json::objectValue);
    event["janus"] = "sessionevent";
    event["session_id"] = Json::Int64(session.id);
    event["sender"] = Json::Int64(handle.id);
    event["userevent"]["users"] = users;
    send(connection, event);
  }
  // Also runs before the new handle is added, so the newcomer does not hear of its own joining.
  // Pruned members are skipped by sendToHandle.
  for (int64_t member : room->members) {
    Json::Value event(Json::objectValue);
    event["janus"] = "sessionevent";
    event["userevent"] = userEvent("joined", handle.userId, handle.display);
    sendToHandle(handles_[member], event);
  }

  // The ids are copied before the moves. The media plane and announceJoined come after the handle
  // and session are in their maps, where they can be looked up.
  int64_t roomId = room->id, handleId = handle.id;
  room->members.push_back(handle.id);
  handles_[handle.id] = std::move(handle);
  sessions_[session.id] = std::move(session);
  media_->handleJoined(roomId, handleId, *userId);
  announceJoined(handles_[handleId], true);
}

void RoomdSignalCore::handleMessage(Session& session, const std::string& tid, const Json::Value& message) {
  const Json::Value& body = R::member(message, "body");
  std::string request = R::text(R::member(body, "request"));
  // roomCommand has the first look at each message; a request it takes needs no valid handle_id as
  // far as this method is concerned.
  if (roomCommand(session, request, tid, message)) return;
  auto handleId = R::number(R::member(message, "handle_id"));
  auto it = handleId ? handles_.find(*handleId) : handles_.end();
  // A handle that belongs to another session is answered just like one that does not exist.
  if (it == handles_.end() || it->second.sessionId != session.id) {
    sendError(session.connection, tid, kNoSuchPublisher, "no such handle", session.id);
    return;
  }
  Handle& handle = it->second;
  // Leaving is common to both kinds of handle. The handle itself stays, with roomId 0, until it is
  // detached; a second leave changes nothing and succeeds again.
  if (request == "leave") {
    leaveRoom(handle);
    Json::Value pluginData(Json::objectValue);
    pluginData["plugin"] = kPlugin;
    pluginData["data"]["videoroom"] = "event";
    pluginData["data"]["leaving"] = "ok";
    sendSuccess(session, tid, it->first, pluginData);
    return;
  }
  if (handle.subscriber) {
    if (request == "subscribe") {
      subscribe(session, handle, tid, body);
    } else if (request == "unsubscribe") {
      unsubscribe(session, handle, tid, body);
    } else if (request == "start") {
      start(session, handle, tid, message);
    } else if (request == "configure") {
      configureReceive(session, handle, tid, body);
    } else {
      sendError(session.connection, tid, kInternal, request.empty() ? "missing request" : "unsupported request",
                session.id);
    }
    return;
  }
  if (request == "configure") {
    configure(session, handle, tid, message);
    return;
  }
  if (request == "unpublish") {
    unpublish(session, handle, tid);
    return;
  }
  if (request == "senddata") {
    sendData(session, handle, tid, body);
    return;
  }
  sendError(session.connection, tid, kInternal, request.empty() ? "missing request" : "unsupported request",
            session.id);
}

// Reaches the other members, not the subscriber handles. A handle outside any room has roomId 0,
// which no room carries, so nothing is sent for it.
void RoomdSignalCore::tellRoom(const Handle& from, const Json::Value& event) {
  auto roomIt = rooms_.find(from.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t member : roomIt->second.members) {
    if (member != from.id) sendToHandle(handles_[member], event);
  }
}

// Publishes, or replaces what is published. The media plane is asked before the handle is changed,
// so a refused offer leaves the earlier stream list and state in place. The client then gets an
// ack and an event with the SDP answer, and after that the room hears of the streams.
void RoomdSignalCore::configure(Session& session, Handle& handle, const std::string& tid, const Json::Value& message) {
  const Json::Value& body = R::member(message, "body");
  const Json::Value& jsep = R::member(message, "jsep");
  // The client names the offer's type "key"; browsers say "type".
  std::string type = R::text(R::member(jsep, "key"));
  if (type.empty()) type = R::text(R::member(jsep, "type"));
  std::string sdp = R::text(R::member(jsep, "sdp"));
  const Json::Value& streams = R::member(body, "streams");
  if (handle.roomId == 0 || type != "offer" || sdp.empty() || !(streams.isNull() || streams.isArray())) {
    sendError(session.connection, tid, kPublisherParamsIncorrect, "configure parameters incorrect", session.id);
    return;
  }
  Json::Value offer(Json::objectValue);
  offer["type"] = type;
  offer["sdp"] = sdp;
  // The media plane answers with the room's video codec where the offer has it.
  Json::Value request = body.isObject() ? body : Json::Value(Json::objectValue);
  if (auto room = rooms_.find(handle.roomId); room != rooms_.end() && !room->second.videoCodec.empty()) {
    // The room's codec overrides a "videocodec" the client may have put into the body.
    request["videocodec"] = room->second.videoCodec;
  }
  auto answer = media_->configure(handle.id, request, offer);
  if (!answer) {
    sendError(session.connection, tid, kInternal, "media not available", session.id);
    return;
  }
  // No answer at all means the media plane could not serve the request; an answer with "error"
  // means it refused this offer, and its reason is passed on to the client.
  if (answer->isMember("error")) {
    sendPluginError(session, tid, handle.id, kPublisherParamsIncorrect, R::text(R::member(*answer, "error")));
    return;
  }
  // Taken out as a copy, because the rest of the answer goes to the client as the jsep and this
  // field is no part of it.
  const Json::Value refusedVideo = R::member(*answer, "video_refused");
  answer->removeMember("video_refused");
  Json::Value ack(Json::objectValue);
  ack["janus"] = "ack";
  ack["session_id"] = Json::Int64(session.id);
  ack["transaction"] = tid;
  send(session.connection, ack);

  Json::Value event(Json::objectValue);
  event["janus"] = "event";
  event["session_id"] = Json::Int64(session.id);
  event["sender"] = Json::Int64(handle.id);
  event["transaction"] = tid;
  event["plugindata"]["plugin"] = kPlugin;
  event["plugindata"]["data"]["videoroom"] = "event";
  event["plugindata"]["data"]["configured"] = "ok";
  // Video offered in codecs the room's clients do not all take is not forwarded: the publisher hears why.
  if (refusedVideo.isArray() && !refusedVideo.empty()) event["plugindata"]["data"]["video_refused"] = refusedVideo;
  event["jsep"] = *answer;
  send(session.connection, event);

  handle.publishing = true;
  // The list is rebuilt from each offer, so a repeated configure tells the room the full current
  // list and not a difference.
  handle.streams = publishedStreams(sdp, streams);
  std::string display = R::text(R::member(body, "display"));
  if (!display.empty()) handle.display = display;
  Json::Value publisher(Json::objectValue);
  publisher["id"] = Json::Int64(handle.userId);
  if (!handle.display.empty()) publisher["display"] = handle.display;
  if (!handle.attribute.empty()) publisher["attribute"] = handle.attribute;
  publisher["streams"] = handle.streams;
  Json::Value news(Json::objectValue);
  news["janus"] = "sessionevent";
  news["data"]["videoroom"] = "publisherevent";
  news["data"]["publishers"].append(publisher);
  tellRoom(handle, news);
  announcePublished(handle);
}

void RoomdSignalCore::unpublish(Session& session, Handle& handle, const std::string& tid) {
  if (!handle.publishing) {
    sendError(session.connection, tid, kNotPublishing, "not publishing", session.id);
    return;
  }
  // The handle remains a member with an empty list, so the user is still in the room and can
  // publish again with configure.
  handle.publishing = false;
  handle.streams = Json::Value(Json::arrayValue);
  media_->unpublish(handle.id);
  // Needs the handle's roomId, by which it finds the subscribers whose sections have to let go of
  // this publisher.
  feedGone(handle);
  dropRelays(handle);
  Json::Value pluginData(Json::objectValue);
  pluginData["plugin"] = kPlugin;
  pluginData["data"]["videoroom"] = "event";
  pluginData["data"]["unpublished"] = "ok";
  sendSuccess(session, tid, handle.id, pluginData);
  Json::Value news(Json::objectValue);
  news["janus"] = "sessionevent";
  news["data"]["videoroom"] = "publisherevent";
  news["data"]["unpublished"]["id"] = Json::Int64(handle.userId);
  tellRoom(handle, news);
  announceUnpublished(handle, true);
}

void RoomdSignalCore::detach(Session& session, const std::string& tid, const Json::Value& message) {
  auto handleId = R::number(R::member(message, "handle_id"));
  auto it = handleId ? handles_.find(*handleId) : handles_.end();
  if (it == handles_.end() || it->second.sessionId != session.id) {
    sendError(session.connection, tid, kNoSuchPublisher, "no such handle", session.id);
    return;
  }
  removeHandle(it->first);
  // Uses the id from the request, since the iterator is no longer valid after removeHandle.
  sendSuccess(session, tid, *handleId);
}

void RoomdSignalCore::leaveRoom(Handle& handle) {
  // Makes a repeated call harmless. removeHandle relies on this for handles that have already left
  // by request.
  if (handle.roomId == 0) return;
  int64_t roomId = handle.roomId;
  handle.roomId = 0;
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return;
  Room& room = roomIt->second;
  media_->handleLeft(roomId, handle.id);
  if (handle.subscriber) {
    room.subscribers.erase(std::remove(room.subscribers.begin(), room.subscribers.end(), handle.id),
                           room.subscribers.end());
  } else {
    leavePublisher(handle, room);
  }
  // Whether the user is still in the room by another handle of its own (a role switch).
  bool stays = false;
  // The leaving handle is off its list by now, so it does not count itself. A standard subscriber
  // handle does not keep its user in the room, the same rule as in userInRoom.
  for (const auto* list : {&room.members, &room.subscribers}) {
    for (int64_t id : *list) {
      const Handle& other = handles_[id];
      stays = stays || (other.userId == handle.userId && (other.pruned || !other.subscriber));
    }
  }
  // If user 7 holds a pruned publisher and a pruned subscriber and drops the publisher, the room
  // hears that 7 no longer publishes. When the subscriber goes as well, it hears that 7 left.
  if (!handle.subscriber && handle.pruned && stays) {
    announceUnpublished(handle, true);
  } else if (!stays && (!handle.subscriber || handle.pruned)) {
    // Standard members hear of a leaving publisher from leavePublisher. A pruned subscriber does
    // not pass through there, so its leaving is told here.
    if (handle.pruned && handle.subscriber) {
      for (int64_t member : room.members) {
        Json::Value event(Json::objectValue);
        event["janus"] = "sessionevent";
        event["userevent"] = userEvent("leaving", handle.userId, handle.display);
        sendToHandle(handles_[member], event);
      }
    }
    announceLeft(roomId, handle.userId, handle.display, handle.sessionId);
  }
  // The room ends with its last handle of either kind. Its key and id are released first because
  // rooms_.erase destroys the object that room refers to; after that no reference to it may be
  // used.
  if (room.members.empty() && room.subscribers.empty()) {
    roomIds_.erase(room.key);
    usedIds_.erase(room.id);
    rooms_.erase(roomIt);
  }
}

// The handle comes off the list first, so it is not told of its own leaving. The loop walks the
// room it was given, because leaveRoom has already set the handle's roomId to 0 and tellRoom would
// find no room.
void RoomdSignalCore::leavePublisher(Handle& handle, Room& room) {
  room.members.erase(std::remove(room.members.begin(), room.members.end(), handle.id), room.members.end());
  if (handle.publishing) feedGone(handle);
  dropRelays(handle);
  for (int64_t member : room.members) {
    Json::Value event(Json::objectValue);
    event["janus"] = "sessionevent";
    event["userevent"] = userEvent("leaving", handle.userId, handle.display);
    // For a handle that publishes, one event carries both the user's leaving and the end of its
    // feed. That is why publishing is cleared only after the loop.
    if (handle.publishing) {
      event["data"]["videoroom"] = "publisherevent";
      event["data"]["leaving"]["id"] = Json::Int64(handle.userId);
    }
    sendToHandle(handles_[member], event);
  }
  handle.publishing = false;
}

// Leaves the room while the handle can still be found in handles_, then unhooks it from its relay
// source and its session, and frees the id last, when those lists no longer hold it. An unknown id
// is ignored. The session stays even if this was its last handle.
void RoomdSignalCore::removeHandle(int64_t handleId) {
  auto it = handles_.find(handleId);
  if (it == handles_.end()) return;
  leaveRoom(it->second);
  if (it->second.relayOf) {
    // The source lists its relays by id; this one must go from that list, or the source would keep
    // the id of a handle that no longer exists.
    auto source = handles_.find(it->second.relayOf);
    if (source != handles_.end()) {
      auto& list = source->second.relays;
      list.erase(std::remove(list.begin(), list.end(), handleId), list.end());
    }
  }
  auto sessionIt = sessions_.find(it->second.sessionId);
  if (sessionIt != sessions_.end()) {
    auto& list = sessionIt->second.handles;
    list.erase(std::remove(list.begin(), list.end(), handleId), list.end());
  }
  usedIds_.erase(handleId);
  handles_.erase(it);
}

void RoomdSignalCore::destroySession(int64_t sessionId, bool sendTimeout) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  // Works on a copy, because each removeHandle erases from the session's own list.
  std::vector<int64_t> handles = it->second.handles;
  for (int64_t handle : handles) removeHandle(handle);
  it = sessions_.find(sessionId);
  // Only an expiry tells the client, and only while it is connected. This has to come before the
  // erase, since the connection is read from the session.
  if (sendTimeout && it->second.connected) {
    Json::Value message(Json::objectValue);
    message["janus"] = "timeout";
    message["session_id"] = Json::Int64(sessionId);
    send(it->second.connection, message);
  }
  usedIds_.erase(sessionId);
  sessions_.erase(it);
}

// Gives user ids in the order of joining. Only members are listed, so users who just subscribe are
// missing, and an unknown room gives an empty list.
std::vector<int64_t> RoomdSignalCore::roomMembers(const std::string& appId, const std::string& roomName) const {
  std::vector<int64_t> out;
  auto it = roomIds_.find(roomKey(appId, roomName));
  if (it == roomIds_.end()) return out;
  for (int64_t handle : rooms_.at(it->second).members) out.push_back(handles_.at(handle).userId);
  return out;
}

// Adds a publisher that has no client behind it. It belongs to no session, so messages to it go
// nowhere and neither tick nor destroySession ends it. It returns the handle id, or 0, which is no
// valid id, when the user is already a member or the room is full.
int64_t RoomdSignalCore::addInternalPublisher(const std::string& appId, const std::string& roomName, int64_t userId,
                                              const std::string& display, const Json::Value& streams) {
  std::string key = roomKey(appId, roomName);
  auto roomIt = roomIds_.find(key);
  Room* room = roomIt == roomIds_.end() ? nullptr : &rooms_[roomIt->second];
  if (room) {
    for (int64_t member : room->members) {
      if (handles_[member].userId == userId) return 0;
    }
    if (static_cast<int64_t>(room->members.size()) >= room->publisherLimit) return 0;
  } else {
    int64_t id = newId();
    room = &rooms_[id];
    room->id = id;
    room->key = key;
    room->appId = appId;
    room->publisherLimit = config_.defaultPublishers;
    roomIds_[key] = id;
  }
  Handle handle;
  handle.id = newId();
  handle.roomId = room->id;
  handle.userId = userId;
  handle.display = display;
  handle.publishing = true;
  handle.streams = streams;
  Json::Value publisher(Json::objectValue);
  publisher["id"] = Json::Int64(userId);
  if (!display.empty()) publisher["display"] = display;
  publisher["streams"] = streams;
  Json::Value news(Json::objectValue);
  news["janus"] = "sessionevent";
  news["data"]["videoroom"] = "publisherevent";
  news["data"]["publishers"].append(publisher);
  int64_t id = handle.id;
  room->members.push_back(id);
  handles_[id] = std::move(handle);
  // tellRoom leaves out the sender, so the new handle can already be on the member list when the
  // others are told.
  tellRoom(handles_[id], news);
  return id;
}

// The client drops its connection of a handle: the media goes, the handle stays.
void RoomdSignalCore::hangup(Session& session, const std::string& tid, const Json::Value& message) {
  auto handleId = R::number(R::member(message, "handle_id"));
  auto it = handleId ? handles_.find(*handleId) : handles_.end();
  if (it == handles_.end() || it->second.sessionId != session.id) {
    sendError(session.connection, tid, kNoSuchPublisher, "no such handle", session.id);
    return;
  }
  Handle& handle = it->second;
  if (handle.subscriber) {
    media_->handleLeft(handle.roomId, handle.id);
    // The sections are closed and not erased, so a later subscribe continues with fresh mids.
    for (auto& s : handle.subscribed) s.active = false;
  } else if (handle.publishing) {
    handle.publishing = false;
    handle.streams = Json::Value(Json::arrayValue);
    media_->unpublish(handle.id);
    feedGone(handle);
    dropRelays(handle);
    Json::Value news(Json::objectValue);
    news["janus"] = "sessionevent";
    news["data"]["videoroom"] = "publisherevent";
    news["data"]["unpublished"]["id"] = Json::Int64(handle.userId);
    tellRoom(handle, news);
  }
  // A publisher handle that was not publishing has nothing to stop and gets the same success.
  sendSuccess(session, tid, handle.id);
}
