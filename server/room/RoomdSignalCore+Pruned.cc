// The pruned join: one "mrtc_join" carries the client's summaries of both its connections; the
// answer "mrtc_joined" carries our side of them. From then on the room's events reach the client on
// its data channels (RoomdSignalCore+DataChannel.cc).

#include <algorithm>

#include "server/room/RoomdSignalCore.h"
#include "server/signal/RoomdMessageReader.h"

namespace {

using R = RoomdMessageReader;

// The keys depend on the transport. With DTLS the role and fingerprint go out, otherwise the SDES
// key, which is left out altogether when the media plane gave none.
Json::Value serverSdpInfo(const RoomMediaPlane::PrunedServerSide& side, bool dtls) {
  Json::Value info(Json::objectValue);
  info["serverIceUfrag"] = side.iceUfrag;
  info["serverIcePwd"] = side.icePwd;
  if (dtls) {
    info["serverDtlsRole"] = side.dtlsRole;
    info["serverDtlsFingerprint"] = side.dtlsFingerprint;
  } else if (!side.sdesKeyInfo.empty()) {
    info["serverSdesKeyInfo"] = side.sdesKeyInfo;
  }
  return info;
}

}  // namespace

// Looks through both lists of the room, because a pruned user may be there with a subscriber
// handle alone. An unknown room counts as not holding the user. With exceptSession 0 no session is
// passed over; newId does not hand out 0, so it cannot mean a real one.
bool RoomdSignalCore::userInRoom(int64_t roomId, int64_t userId, int64_t exceptSession) const {
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return false;
  for (const auto* list : {&roomIt->second.members, &roomIt->second.subscribers}) {
    for (int64_t id : *list) {
      auto it = handles_.find(id);
      if (it == handles_.end() || it->second.userId != userId) continue;
      // A standard subscriber handle does not make its user a member.
      if (it->second.subscriber && !it->second.pruned) continue;
      if (exceptSession && it->second.sessionId == exceptSession) continue;
      return true;
    }
  }
  return false;
}

void RoomdSignalCore::prunedJoin(ConnectionId connection, const Json::Value& message, int64_t nowMs) {
  std::string error;
  auto join = roomd::RoomdPrunedReader::readJoin(message, &error);
  std::string tid = R::text(R::member(message, "transaction"));
  if (!join) {
    sendError(connection, tid, kLoginParamsIncorrect, error);
    return;
  }
  const std::string key = roomKey(join->appId, join->roomName);
  auto roomIt = roomIds_.find(key);
  // A second join on the same connection (a role switch) adds to the session that is there.
  Session* session = nullptr;
  // The session is recognised by a pruned handle of the same user in the same room on this live
  // connection. A room that does not exist yet can hold no such handle, so the search is skipped.
  if (roomIt != roomIds_.end()) {
    for (auto& [id, s] : sessions_) {
      if (s.connection != connection || !s.connected) continue;
      for (int64_t h : s.handles) {
        const Handle& handle = handles_[h];
        if (handle.pruned && handle.roomId == roomIt->second && handle.userId == join->userId) session = &s;
      }
    }
  }
  Room* room = roomIt == roomIds_.end() ? nullptr : &rooms_[roomIt->second];
  const bool wantsPublisher = std::any_of(join->participants.begin(), join->participants.end(),
                                          [](const auto& p) { return p.publisher; });
  // Asked only when no session was found: with one, the user found in the room would be this same
  // client switching roles.
  if (!session && room) {
    if (userInRoom(room->id, join->userId, 0)) {
      sendError(connection, tid, kLoginUserExists, "user already in the room");
      return;
    }
  }
  // The limit counts publishers; subscribers do not fill a room. A session that already publishes
  // here may pass a full room, because prunedParticipant removes its old publisher before it adds
  // the new one: with a limit of 6, the 6 members go to 5 and back to 6.
  if (room && wantsPublisher && static_cast<int64_t>(room->members.size()) >= room->publisherLimit) {
    bool replacing = false;
    if (session) {
      for (int64_t h : session->handles) replacing = replacing || (!handles_[h].subscriber && handles_[h].roomId);
    }
    if (!replacing) {
      sendError(connection, tid, kLoginRoomFull, "room is full");
      return;
    }
  }
  // The refusals above come before the room is made, so none of them leaves an empty room behind.
  if (!room) {
    int64_t id = newId();
    room = &rooms_[id];
    room->id = id;
    room->key = key;
    room->appId = join->appId;
    room->publisherLimit = config_.defaultPublishers;
    roomIds_[key] = id;
  }
  const bool newUser = session == nullptr;
  if (!session) {
    Session fresh;
    fresh.id = newId();
    fresh.connection = connection;
    int64_t id = fresh.id;
    sessions_[id] = std::move(fresh);
    session = &sessions_[id];
  }
  session->lastSeenMs = nowMs;
  const int64_t sessionId = session->id, roomId = room->id;

  Json::Value reply(Json::objectValue);
  reply["janus"] = "mrtc_joined";
  reply["transaction"] = tid;
  reply["session_id"] = Json::Int64(sessionId);
  reply["data"]["roomId"] = Json::Int64(roomId);
  reply["data"]["participants"] = Json::Value(Json::arrayValue);
  for (const auto& participant : join->participants) {
    if (!prunedParticipant(*session, *room, *join, participant, &reply, &error)) {
      // Nothing of this join stays.
      for (const auto& entry : reply["data"]["participants"]) {
        // prunedParticipant lists a handle in the reply only after the media plane accepted it, so
        // the reply doubles as the record of what to undo.
        if (auto id = R::number(entry["handleId"])) removeHandle(*id);
      }
      // A session that was there before this join is kept, and the error names it; a session made
      // for this join goes, so the error carries no session id.
      if (newUser) destroySession(sessionId, false);
      sendError(connection, tid, kInternal, error, newUser ? std::nullopt : std::optional<int64_t>(sessionId));
      return;
    }
    session = &sessions_[sessionId];
    room = &rooms_[roomId];
  }
  send(connection, reply);

  // A new user's publisher needs nothing here: mediaWebrtcUp announces it when its connection
  // comes up.
  for (int64_t h : sessions_[sessionId].handles) {
    Handle& handle = handles_[h];
    if (handle.roomId != roomId) continue;
    if (handle.subscriber) {
      autoBind(handle);
    } else if (!newUser) {
      // The user publishes again after a role switch: the slots that carried it carry it again.
      rebindSlots(handle);
    }
  }
  // A role switch announces no join, since the room knows the user already.
  if (newUser) {
    const Handle* any = dataHandle(sessionId);
    if (any) announceJoined(*any, true);
    prunedRoomState(sessionId);
  }
}

bool RoomdSignalCore::prunedParticipant(Session& session, Room& room, const roomd::PrunedJoin& join,
                                        const roomd::PrunedParticipant& participant, Json::Value* reply,
                                        std::string* error) {
  // A participant of a kind the session holds already takes its place.
  std::vector<int64_t> old;
  // The ids are collected first, because removeHandle erases from the session's list that this
  // loop walks.
  for (int64_t h : session.handles) {
    const Handle& handle = handles_[h];
    if (handle.roomId == room.id && handle.subscriber == !participant.publisher) old.push_back(h);
  }
  const int64_t sessionId = session.id, roomId = room.id;
  for (int64_t h : old) removeHandle(h);
  Handle handle;
  handle.id = newId();
  handle.sessionId = sessionId;
  handle.roomId = roomId;
  handle.userId = join.userId;
  handle.display = join.display;
  handle.subscriber = !participant.publisher;
  handle.pruned = true;
  handle.subscribeMode = join.subscribeMode;
  // The handle is in no map or list yet, so a refusal has just the id to give back. removeHandle
  // could not do that, as it looks the handle up in handles_.
  auto side = media_->prunedConnection(handle.id, participant, error);
  if (!side) {
    usedIds_.erase(handle.id);
    return false;
  }
  for (const auto& s : participant.streams) {
    if (handle.subscriber) {
      // A subscriber's sections become slots that carry nothing yet; autoBind is called on them
      // once the join is answered. Data sections get no slot.
      if (s.type != "data") handle.slots.push_back({s.mid, s.type, 0, ""});
      continue;
    }
    Json::Value stream(Json::objectValue);
    stream["mid"] = s.mid;
    stream["type"] = s.type;
    if (s.type != "data") stream["description"] = s.type;
    stream["active"] = true;
    handle.streams.append(stream);
  }
  // The pruned publisher sends from the start; its streams are listed once its connection is up.
  handle.publishing = !handle.subscriber;
  Json::Value entry(Json::objectValue);
  entry["ptype"] = participant.publisher ? "publisher" : "subscriber";
  entry["handleId"] = Json::Int64(handle.id);
  entry["sdpInfo"] = serverSdpInfo(*side, participant.encryptMode == "dtls");
  (*reply)["data"]["participants"].append(entry);
  (*reply)["data"]["mediaserver"]["ip"] = side->ip;
  (*reply)["data"]["mediaserver"]["port"] = side->port;

  // Copied before the handle is moved into the map. The media plane is told last, when the handle
  // can be found in its session, in its room and by id.
  const int64_t id = handle.id, user = handle.userId;
  const bool subscriber = handle.subscriber;
  sessions_[sessionId].handles.push_back(id);
  handles_[id] = std::move(handle);
  Room& r = rooms_[roomId];
  (subscriber ? r.subscribers : r.members).push_back(id);
  media_->handleJoined(roomId, id, user);
  return true;
}
