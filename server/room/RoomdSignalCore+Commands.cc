// Room commands: messages between users, user attributes, forwarding switches, kick-out, disband,
// live push (which a loopback service cannot do: it reports the push failed) and media relay into
// other rooms of the same application.

#include <algorithm>

#include "server/room/RoomdSignalCore.h"
#include "server/signal/RoomdMessageReader.h"

namespace {

using R = RoomdMessageReader;

// Builds the acknowledgement body; the name of the finished command is the key. okData("senddata")
// gives {"videoroom": "event", "senddata": "ok"}.
Json::Value okData(const char* key) {
  Json::Value data(Json::objectValue);
  data["videoroom"] = "event";
  data[key] = "ok";
  return data;
}

}  // namespace

// The caller's publisher handle: the one named by "handle_id", else the one in the body's room.
RoomdSignalCore::Handle* RoomdSignalCore::memberHandle(Session& session, const Json::Value& message) {
  auto handleId = R::number(R::member(message, "handle_id"));
  auto roomId = R::number(R::member(R::member(message, "body"), "room"));
  for (int64_t id : session.handles) {
    Handle& h = handles_[id];
    if (h.subscriber || h.roomId == 0) continue;
    // A given "handle_id" decides alone and the room in the body is then ignored. With neither
    // given, the first publisher handle that is in a room wins: of handle 7 (room 0), subscriber 8
    // and publisher 9 in room 5, the result is 9.
    if (handleId ? h.id == *handleId : (!roomId || h.roomId == *roomId)) return &h;
  }
  return nullptr;
}

// Returns false just for a request outside the list, so the caller can tell "not a room command"
// from "handled". True covers failures as well, since those have had their error sent from here.
bool RoomdSignalCore::roomCommand(Session& session, const std::string& request, const std::string& tid,
                                  const Json::Value& message) {
  // The if-chain below ends in a plain else that runs stopRelay. A name added here without a
  // branch of its own would end up there.
  static const char* const kCommands[] = {"setuserattribute", "getuserattribute", "forwardconfigure",
                                          "kickoutuser",      "disbandroom",      "startbypass",
                                          "stopbypass",       "start_media_relay", "stop_media_relay"};
  if (std::find(std::begin(kCommands), std::end(kCommands), request) == std::end(kCommands)) return false;
  const Json::Value& body = R::member(message, "body");
  Handle* handle = memberHandle(session, message);
  // Without a handle there is no id for a plugin error to come from, so this failure goes out as a
  // session error on the connection.
  if (!handle) {
    sendError(session.connection, tid, kNoSuchPublisher, "not in a room", session.id);
    return true;
  }
  auto target = R::number(R::member(body, "target"));
  if (request == "setuserattribute") {
    const Json::Value& attribute = R::member(body, "userattribute");
    if (!attribute.isString()) {
      sendPluginError(session, tid, handle->id, kPublisherParamsIncorrect, "attribute missing");
      return true;
    }
    handle->attribute = attribute.asString();
    sendPluginEvent(session, tid, handle->id, okData("setuserattribute"));
  } else if (request == "getuserattribute") {
    auto id = R::number(R::member(body, "id"));
    // An absent id and an unknown user both leave the pointer null and share one error. The search
    // is limited to the room of the caller's handle.
    const Handle* other = id ? publisherOfUser(handle->roomId, *id) : nullptr;
    if (!other) {
      sendPluginError(session, tid, handle->id, kNoSuchPublisher, "no such user");
      return true;
    }
    Json::Value data(Json::objectValue);
    data["videoroom"] = "event";
    data["id"] = Json::Int64(other->userId);
    data["userattribute"] = other->attribute;
    sendPluginEvent(session, tid, handle->id, data);
  } else if (request == "forwardconfigure") {
    const Handle* other = target ? publisherOfUser(handle->roomId, *target) : nullptr;
    const Json::Value& audio = R::member(body, "audio");
    const Json::Value& video = R::member(body, "video");
    if (!other || !audio.isBool() || !video.isBool()) {
      sendPluginError(session, tid, handle->id, kNoSuchPublisher, "no such user");
      return true;
    }
    media_->setForwarding(other->id, audio.asBool(), video.asBool());
    sendPluginEvent(session, tid, handle->id, okData("forwardconfigure"));
    // Each member handle of the room gets its own copy of the event, because "self" differs: it is
    // true just for the handle whose forwarding was switched.
    for (int64_t member : rooms_[handle->roomId].members) {
      const Handle& m = handles_[member];
      Json::Value event(Json::objectValue);
      event["janus"] = "sessionevent";
      Json::Value& f = event["forwardconfigure"];
      f["self"] = m.id == other->id;
      f["id"] = Json::Int64(other->userId);
      f["audio"] = audio.asBool();
      f["video"] = video.asBool();
      sendToHandle(m, event);
    }
  } else if (request == "kickoutuser") {
    const Handle* other = target ? publisherOfUser(handle->roomId, *target) : nullptr;
    if (!other) {
      sendPluginError(session, tid, handle->id, kNoSuchPublisher, "no such user");
      return true;
    }
    // Both ids are copied first: kickOut may destroy the caller's own session, after which session
    // and handle must not be touched. The acknowledgement goes through a fresh lookup and is
    // dropped when the session is gone.
    int64_t sessionId = session.id, handleId = handle->id;
    kickOut(handles_[other->id]);
    // The caller may have kicked itself.
    auto it = sessions_.find(sessionId);
    if (it != sessions_.end()) sendPluginEvent(it->second, tid, handleId, okData("kickoutuser"));
  } else if (request == "disbandroom") {
    // No acknowledgement follows. The caller's session is among those disband destroys, so session
    // and handle are not used after this call; the caller learns the outcome from the error
    // disband sends to each session.
    disband(handle->roomId);
  } else if (request == "startbypass" || request == "stopbypass") {
    // No live push from here: the outcome is the one the client reads for a failed push.
    Json::Value event(Json::objectValue);
    event["janus"] = "sessionevent";
    event["bypass_event"]["bypassStatus"] = "failure";
    event["bypass_event"]["level"] = R::text(R::member(body, "level"));
    event["bypass_event"]["rtmp"] = R::text(R::member(R::member(body, "rtmp"), "url"));
    // A start gets the failure event first and then the acknowledgement. A stop gets the
    // acknowledgement alone.
    if (request == "startbypass") sendToHandle(*handle, event);
    sendPluginEvent(session, tid, handle->id, okData(request.c_str()));
  } else if (request == "start_media_relay") {
    startRelay(session, *handle, tid, body);
  } else {
    stopRelay(session, *handle, tid, body);
  }
  return true;
}

// The publisher appears in the destination room as the given user, carrying its streams.
void RoomdSignalCore::startRelay(Session& session, Handle& handle, const std::string& tid, const Json::Value& body) {
  std::string destRoom = R::text(R::member(body, "dest_room_name"));
  auto destId = R::number(R::member(body, "dest_id"));
  auto roomIt = rooms_.find(handle.roomId);
  if (destRoom.empty() || !destId || roomIt == rooms_.end()) {
    sendPluginError(session, tid, handle.id, kPublisherParamsIncorrect, "relay parameters incorrect");
    return;
  }
  if (!handle.publishing) {
    sendPluginError(session, tid, handle.id, kNotPublishing, "not publishing");
    return;
  }
  // The destination is looked up under the source room's own application, so a relay can't reach a
  // room of another one. Comparing keys instead of names catches a relay that would land in the
  // room it starts from.
  if (roomKey(roomIt->second.appId, destRoom) == roomIt->second.key) {
    sendPluginError(session, tid, handle.id, kPublisherParamsIncorrect, "relay into its own room");
    return;
  }
  // From here the source is reached by its id. addInternalPublisher adds a publisher, and the code
  // after it does not depend on the handle reference still being good.
  int64_t sourceId = handle.id;
  int64_t relay = addInternalPublisher(roomIt->second.appId, destRoom, *destId, handle.display, handle.streams);
  if (relay == 0) {
    sendPluginError(session, tid, sourceId, kLoginUserExists, "destination refused the relay");
    return;
  }
  // The link is kept on both ends: relayOf on the new publisher, relays on the source. stopRelay
  // and dropRelays find what to remove through the source's list, so a relay missing from it would
  // outlive its source there.
  handles_[relay].relayOf = sourceId;
  handles_[sourceId].relays.push_back(relay);
  media_->relay(relay, sourceId);
  sendPluginEvent(session, tid, sourceId, okData("start_media_relay"));
}

// Picks the relays first and removes them afterwards, so the list is not walked while handles are
// being removed. "stopall" succeeds even with no relay running, whereas a named relay that matches
// nothing is an error.
void RoomdSignalCore::stopRelay(Session& session, Handle& handle, const std::string& tid, const Json::Value& body) {
  const Json::Value& all = R::member(body, "stopall");
  std::vector<int64_t> stopping;
  if (all.isBool() && all.asBool()) {
    stopping = handle.relays;
  } else {
    std::string destRoom = R::text(R::member(body, "dest_room_name"));
    auto destId = R::number(R::member(body, "dest_id"));
    for (int64_t id : handle.relays) {
      const Handle& relay = handles_[id];
      auto roomIt = rooms_.find(relay.roomId);
      // Room and user must both match, as one source can be relayed into several rooms. A missing
      // "dest_id" is an empty optional, which equals no user id, so it selects nothing.
      if (roomIt != rooms_.end() && roomIt->second.key == roomKey(roomIt->second.appId, destRoom) &&
          destId == relay.userId)
        stopping.push_back(id);
    }
    if (stopping.empty()) {
      sendPluginError(session, tid, handle.id, kNoSuchPublisher, "no such relay");
      return;
    }
  }
  int64_t sourceId = handle.id;
  for (int64_t id : stopping) removeHandle(id);
  sendPluginEvent(session, tid, sourceId, okData("stop_media_relay"));
}

void RoomdSignalCore::dropRelays(Handle& source) {
  // The list is taken out of the source before the first removal, so whatever removeHandle does to
  // source.relays can't disturb this loop. The clear() is needed because a moved-from vector has
  // no guaranteed content.
  std::vector<int64_t> relays = std::move(source.relays);
  source.relays.clear();
  for (int64_t id : relays) removeHandle(id);
}

void RoomdSignalCore::sendData(Session& session, Handle& handle, const std::string& tid, const Json::Value& body) {
  const Json::Value& data = R::member(body, "data");
  auto to = R::number(R::member(body, "to"));
  if (!data.isString() || !to || handle.roomId == 0) {
    sendPluginError(session, tid, handle.id, kPublisherParamsIncorrect, "senddata parameters incorrect");
    return;
  }
  // A "to" of 0 addresses the whole room and skips the lookup. For another value a null target
  // means the user is not there, which is answered as an error and not turned into a broadcast.
  const Handle* target = *to == 0 ? nullptr : publisherOfUser(handle.roomId, *to);
  if (*to != 0 && !target) {
    sendPluginError(session, tid, handle.id, kNoSuchPublisher, "no such user");
    return;
  }
  Json::Value event(Json::objectValue);
  event["janus"] = "sessionevent";
  event["recvdata"]["from"] = Json::Int64(handle.userId);
  event["recvdata"]["data"] = data;
  event["recvdata"]["internal"] = R::member(body, "internal").isBool() && R::member(body, "internal").asBool();
  if (target) {
    sendToHandle(*target, event);
  } else {
    tellRoom(handle, event);
  }
  sendPluginEvent(session, tid, handle.id, okData("senddata"));
}

void RoomdSignalCore::kickOut(Handle& target) {
  // The ids are copied because target may be gone after either branch below, while the room still
  // has to be told who left.
  int64_t roomId = target.roomId, userId = target.userId, sessionId = target.sessionId;
  auto it = sessions_.find(sessionId);
  if (it != sessions_.end()) {
    // The reason must go out before destroySession, as the connection is read from the session.
    // The empty transaction marks a message that answers no request.
    sendError(it->second.connection, "", kKickedOut, "kicked out", sessionId);
    destroySession(sessionId, false);
  } else {
    removeHandle(target.id);  // a member without a session: the bot or a relay
  }
  // Looked up only now, since the room may have changed or vanished with the removal. The loop
  // then reaches the members that remain.
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t member : roomIt->second.members) {
    Json::Value event(Json::objectValue);
    event["janus"] = "sessionevent";
    event["userkickout"]["id"] = Json::Int64(userId);
    sendToHandle(handles_[member], event);
  }
}

void RoomdSignalCore::disband(int64_t roomId) {
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return;
  // The session ids are gathered before anything is destroyed, because destroying sessions changes
  // the lists being read. A session with a publisher and a subscriber handle appears twice, so 4,
  // 9, 4 is sorted and reduced to 4, 9, and each client is told once.
  std::vector<int64_t> sessionIds;
  for (int64_t id : roomIt->second.members) sessionIds.push_back(handles_[id].sessionId);
  for (int64_t id : roomIt->second.subscribers) sessionIds.push_back(handles_[id].sessionId);
  std::sort(sessionIds.begin(), sessionIds.end());
  sessionIds.erase(std::unique(sessionIds.begin(), sessionIds.end()), sessionIds.end());
  // Two passes: every session found is told the reason before the first one is torn down.
  for (int64_t id : sessionIds) {
    auto it = sessions_.find(id);
    if (it != sessions_.end()) sendError(it->second.connection, "", kRoomDisbanded, "room disbanded", id);
  }
  for (int64_t id : sessionIds) destroySession(id, false);
}
