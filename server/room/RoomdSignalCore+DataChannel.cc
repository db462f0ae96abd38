// The room protocol on the data channels of the pruned join: the server's events (publisher list,
// joins, published streams, departures, media up, slots the server bound), the clients' stream
// requests and their answers, and the relay of client events and user messages between members.
// In the standard mode the texts of a publisher's data channels are relayed to the other publishers.

#include <algorithm>

#include "server/room/RoomdSignalCore.h"
#include "server/signal/RoomdMessageReader.h"

namespace {

using R = RoomdMessageReader;

// Each of these names serves twice, as the label of the data channel a text goes out on and as the
// "type" inside the text. Changing one changes both.
constexpr const char* kServerBroadcast = "MRTC_SERVER_BROADCAST_EVENT";
constexpr const char* kServerP2P = "MRTC_SERVER_P2P_EVENT";
constexpr const char* kClientSignal = "MRTC_CLIENT_SIGNAL";
constexpr const char* kClientBroadcast = "MRTC_CLIENT_BROADCAST_EVENT";

// Makes the common shell {"type": ..., "data": {"event": ...}}; callers add their own fields under
// "data".
Json::Value serverEvent(const char* type, const char* event) {
  Json::Value message(Json::objectValue);
  message["type"] = type;
  message["data"]["event"] = event;
  return message;
}

}  // namespace

// Chooses the one handle through which a session gets its room texts. A pruned subscriber handle
// in a room is returned at once, and a pruned publisher handle serves as the fallback. Null means
// the session is unknown or has no pruned handle in a room.
const RoomdSignalCore::Handle* RoomdSignalCore::dataHandle(int64_t sessionId) const {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return nullptr;
  const Handle* publisher = nullptr;
  for (int64_t h : it->second.handles) {
    auto found = handles_.find(h);
    if (found == handles_.end() || !found->second.pruned || !found->second.roomId) continue;
    if (found->second.subscriber) return &found->second;
    publisher = &found->second;
  }
  return publisher;
}

// A session without a usable handle is passed over silently, so callers may address any session id
// without checking it first.
void RoomdSignalCore::sendDc(int64_t sessionId, const std::string& label, const Json::Value& message) {
  const Handle* handle = dataHandle(sessionId);
  if (handle) media_->sendData(handle->id, label, compact(message));
}

// Lists sessions, not handles: a client with both a publisher and a subscriber handle in the room
// appears once and so gets each text once. The order is that of first appearance, members before
// subscribers.
std::vector<int64_t> RoomdSignalCore::prunedSessions(int64_t roomId, int64_t exceptSession) const {
  std::vector<int64_t> out;
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return out;
  for (const auto* list : {&roomIt->second.members, &roomIt->second.subscribers}) {
    for (int64_t id : *list) {
      auto it = handles_.find(id);
      if (it == handles_.end() || !it->second.pruned || it->second.sessionId == exceptSession) continue;
      if (std::find(out.begin(), out.end(), it->second.sessionId) == out.end()) out.push_back(it->second.sessionId);
    }
  }
  return out;
}

void RoomdSignalCore::tellPruned(int64_t roomId, int64_t exceptSession, const std::string& label,
                                 const Json::Value& message) {
  for (int64_t session : prunedSessions(roomId, exceptSession)) sendDc(session, label, message);
}

Json::Value RoomdSignalCore::prunedPublisherEntry(const Handle& publisher) const {
  Json::Value entry(Json::objectValue);
  entry["userId"] = Json::Int64(publisher.userId);
  entry["display"] = publisher.display;
  entry["attribute"] = publisher.attribute;
  entry["streams"] = Json::Value(Json::arrayValue);
  // A standard publisher's streams count as connected as soon as they are listed. Those of a
  // pruned one wait for mediaUp, since its streams can be known before its media arrives.
  const bool streaming = !publisher.pruned || publisher.mediaUp;
  for (const auto& s : publisher.streams) {
    Json::Value stream(Json::objectValue);
    stream["type"] = R::text(R::member(s, "type"));
    stream["mid"] = R::text(R::member(s, "mid"));
    stream["connected"] = streaming;
    entry["streams"].append(stream);
  }
  return entry;
}

// What a member that has just joined is told first: who publishes what, and who else is there.
void RoomdSignalCore::prunedRoomState(int64_t sessionId) {
  // The client gets one "publishers" list and then a "joined" for each other user not in that
  // list. With user 5 publishing and user 6 present but silent, the list names 5 and a single
  // "joined" names 6.
  const Handle* self = dataHandle(sessionId);
  if (!self) return;
  auto roomIt = rooms_.find(self->roomId);
  if (roomIt == rooms_.end()) return;
  Json::Value list = serverEvent(kServerBroadcast, "publishers");
  // Set explicitly so that a room where nobody publishes gives an empty array, and the list is
  // sent even then.
  list["data"]["publishers"] = Json::Value(Json::arrayValue);
  std::vector<int64_t> publishingUsers;
  for (int64_t id : roomIt->second.members) {
    const Handle& h = handles_[id];
    if (h.sessionId == sessionId || !h.publishing) continue;
    list["data"]["publishers"].append(prunedPublisherEntry(h));
    publishingUsers.push_back(h.userId);
  }
  sendDc(sessionId, kServerBroadcast, list);
  // Starts with the users already in the list and grows with each "joined". A user with a member
  // handle and a subscriber handle is therefore announced once.
  std::vector<int64_t> told = publishingUsers;
  for (const auto* ids : {&roomIt->second.members, &roomIt->second.subscribers}) {
    for (int64_t id : *ids) {
      const Handle& h = handles_[id];
      // A standard subscriber handle does not count as presence here. A pruned one does, because a
      // pruned client may be in the room with no publisher handle at all.
      if (h.sessionId == sessionId || (h.subscriber && !h.pruned)) continue;
      if (std::find(told.begin(), told.end(), h.userId) != told.end()) continue;
      told.push_back(h.userId);
      Json::Value joined = serverEvent(kServerBroadcast, "joined");
      joined["data"]["publisher"] = Json::Int64(h.userId);
      joined["data"]["display"] = h.display;
      joined["data"]["streams"] = Json::Value(Json::arrayValue);
      sendDc(sessionId, kServerBroadcast, joined);
    }
  }
}

// newUser is false when the user was already known in the room, for instance through its other
// handle; nothing is announced then, so nobody hears of the same user twice.
void RoomdSignalCore::announceJoined(const Handle& handle, bool newUser) {
  if (!newUser) return;
  Json::Value joined = serverEvent(kServerBroadcast, "joined");
  joined["data"]["publisher"] = Json::Int64(handle.userId);
  joined["data"]["display"] = handle.display;
  joined["data"]["streams"] = Json::Value(Json::arrayValue);
  tellPruned(handle.roomId, handle.sessionId, kServerBroadcast, joined);
  // For a standard member the work ends here. This function tells the other standard members just
  // about pruned ones.
  if (!handle.pruned) return;
  // The dialect's members hear of a pruned member as of any other.
  auto roomIt = rooms_.find(handle.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t member : roomIt->second.members) {
    if (handles_[member].sessionId == handle.sessionId) continue;
    Json::Value event(Json::objectValue);
    event["janus"] = "sessionevent";
    event["userevent"]["joined"] = Json::Int64(handle.userId);
    if (!handle.display.empty()) event["userevent"]["display"] = handle.display;
    sendToHandle(handles_[member], event);
  }
}

void RoomdSignalCore::announcePublished(const Handle& publisher) {
  // Pruned clients get one "published" per audio or video stream; data streams are left out.
  // Standard members get a single event further down, with the whole stream list, and only for a
  // pruned publisher.
  for (const auto& s : publisher.streams) {
    std::string type = R::text(R::member(s, "type"));
    if (type != "audio" && type != "video") continue;
    Json::Value published = serverEvent(kServerBroadcast, "published");
    published["data"]["publisher"] = Json::Int64(publisher.userId);
    published["data"]["display"] = publisher.display;
    published["data"]["type"] = type;
    published["data"]["mid"] = R::text(R::member(s, "mid"));
    tellPruned(publisher.roomId, publisher.sessionId, kServerBroadcast, published);
  }
  if (publisher.pruned) {
    Json::Value entry(Json::objectValue);
    entry["id"] = Json::Int64(publisher.userId);
    if (!publisher.display.empty()) entry["display"] = publisher.display;
    entry["streams"] = publisher.streams;
    Json::Value news(Json::objectValue);
    news["janus"] = "sessionevent";
    news["data"]["videoroom"] = "publisherevent";
    news["data"]["publishers"].append(entry);
    tellRoom(publisher, news);
  }
  auto roomIt = rooms_.find(publisher.roomId);
  if (roomIt == rooms_.end()) return;
  // Comes after the "published" texts, so a client hears of a stream before the feedInfo that
  // binds it to a slot. autoBind goes through the whole room, so it may also place streams that
  // found no free slot earlier.
  for (int64_t id : roomIt->second.subscribers) {
    Handle& sub = handles_[id];
    if (sub.pruned) autoBind(sub);
  }
}

void RoomdSignalCore::announceUnpublished(const Handle& publisher, bool userStays) {
  // When the user goes altogether there is nothing to say here: announceLeft is the one that
  // reports a departure.
  if (!userStays) return;
  // Said as the client would say it: the user is still there and sends nothing.
  Json::Value event(Json::objectValue);
  event["type"] = kClientBroadcast;
  event["data"]["event"] = "unpublished";
  event["data"]["userId"] = Json::Int64(publisher.userId);
  event["data"]["nickname"] = publisher.display;
  event["data"]["roomId"] = Json::Int64(publisher.roomId);
  tellPruned(publisher.roomId, publisher.sessionId, kClientBroadcast, event);
  // The slots stay bound to the user but carry nothing until it publishes again.
  auto roomIt = rooms_.find(publisher.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t id : roomIt->second.subscribers) {
    const Handle& sub = handles_[id];
    for (const auto& slot : sub.slots) {
      // Only the media side is emptied. feedUser stays in the slot, which keeps autoBind from
      // giving it to someone else and lets rebindSlots find it when the user publishes again.
      if (slot.feedUser == publisher.userId) media_->bindSlot(sub.id, slot.mid, 0, "");
    }
  }
}

void RoomdSignalCore::announceLeft(int64_t roomId, int64_t userId, const std::string& display, int64_t exceptSession) {
  // Slots are released before the departure is told, so a client in an automatic mode can get
  // feedInfo for a reused slot ahead of "leaved". The user must be out of the members, or no
  // longer publishing, by now; otherwise autoBind could bind it straight back.
  clearSlotsOf(roomId, userId, true);
  Json::Value left = serverEvent(kServerBroadcast, "leaved");
  left["data"]["publisher"] = Json::Int64(userId);
  left["data"]["display"] = display;
  tellPruned(roomId, exceptSession, kServerBroadcast, left);
}

void RoomdSignalCore::clearSlotsOf(int64_t roomId, int64_t userId, bool forget) {
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t id : roomIt->second.subscribers) {
    Handle& sub = handles_[id];
    for (auto& slot : sub.slots) {
      if (slot.feedUser != userId || !forget) continue;
      // A feedUser of 0 is what marks a slot as free for autoBind.
      slot.feedUser = 0;
      slot.feedMid.clear();
      media_->bindSlot(sub.id, slot.mid, 0, "");
    }
    // Runs once per subscriber, after all slots of the departed user are free, so other publishers
    // still waiting for a place can take them. In mode 0 the choice of feeds stays with the
    // client.
    if (forget && sub.subscribeMode != 0) autoBind(sub);
  }
}

// The slots of a user that publishes again (a new publisher handle) follow it by stream type.
void RoomdSignalCore::rebindSlots(const Handle& publisher) {
  auto roomIt = rooms_.find(publisher.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t id : roomIt->second.subscribers) {
    Handle& sub = handles_[id];
    for (auto& slot : sub.slots) {
      if (slot.feedUser != publisher.userId) continue;
      for (const auto& s : publisher.streams) {
        // The first stream of the slot's type is taken and the old feedMid is overwritten, because
        // a new connection may number its streams differently. The user id in the slot stays as it
        // was; what changes for the media side is the publisher handle.
        if (R::text(R::member(s, "type")) != slot.type) continue;
        slot.feedMid = R::text(R::member(s, "mid"));
        media_->bindSlot(sub.id, slot.mid, publisher.id, slot.feedMid);
        break;
      }
    }
  }
}

// Modes "auto" and "audio_auto": we fill free slots ourselves and tell the client (feedInfo).
void RoomdSignalCore::autoBind(Handle& sub) {
  // Mode 0 leaves binding to the client. Audio is bound in every other mode, video in mode 1
  // alone. Take slots "0" and "1" for audio and "2" for video, with user 5 sending both and user 6
  // audio: mode 2 binds 5 to "0" and 6 to "1"; mode 1 also binds 5's video to "2".
  if (sub.subscribeMode == 0 || !sub.roomId) return;
  auto roomIt = rooms_.find(sub.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t id : roomIt->second.members) {
    const Handle& pub = handles_[id];
    // Skips the subscriber's own streams, silent members and pruned publishers whose media is not
    // up yet.
    if (pub.sessionId == sub.sessionId || !pub.publishing || (pub.pruned && !pub.mediaUp)) continue;
    for (const auto& s : pub.streams) {
      std::string type = R::text(R::member(s, "type"));
      if (type != "audio" && (type != "video" || sub.subscribeMode != 1)) continue;
      // A user holds at most one slot per type through this function. That also makes it
      // repeatable: a second call finds the stream held and sends no second feedInfo.
      bool held = std::any_of(sub.slots.begin(), sub.slots.end(),
                              [&](const Handle::Slot& slot) { return slot.type == type && slot.feedUser == pub.userId; });
      if (held) continue;
      auto free = std::find_if(sub.slots.begin(), sub.slots.end(),
                               [&](const Handle::Slot& slot) { return slot.type == type && slot.feedUser == 0; });
      // With no free slot of the type the stream is left out for now, and a later call can place
      // it once a slot has been released.
      if (free == sub.slots.end()) continue;
      free->feedUser = pub.userId;
      free->feedMid = R::text(R::member(s, "mid"));
      media_->bindSlot(sub.id, free->mid, pub.id, free->feedMid);
      // The client knows feeds by user id, so feedId carries pub.userId, while bindSlot above was
      // given the publisher's handle id. handleId and mid name the slot on the client's own side.
      Json::Value info = serverEvent(kServerP2P, "feedInfo");
      info["data"]["handleId"] = Json::Int64(sub.id);
      info["data"]["mid"] = free->mid;
      info["data"]["type"] = type;
      info["data"]["feedId"] = Json::Int64(pub.userId);
      info["data"]["feedMid"] = free->feedMid;
      sendDc(sub.sessionId, kServerP2P, info);
    }
  }
}

// Entry point for texts from clients. Standard handles have theirs passed on as they are, without
// the prefix; pruned ones are parsed and sent on by type. Unreadable texts, unlisted types and
// handles outside a room are dropped without an answer.
void RoomdSignalCore::mediaData(int64_t handleId, const std::string& label, const std::string& text) {
  auto it = handles_.find(handleId);
  if (it == handles_.end() || !it->second.roomId) return;
  Handle& handle = it->second;
  if (!handle.pruned) {
    standardRelay(handle, label, roomd::RoomdPrunedReader::withoutPrefix(text));
    return;
  }
  auto read = roomd::RoomdPrunedReader::readText(text);
  if (!read) return;
  if (read->type == kClientSignal) {
    prunedRequest(handle, *read);
  } else if (read->type == kClientBroadcast || read->type == "MRTC_CLIENT_MESSAGE" ||
             read->type == "MRTC_CLIENT_UNRELIABLE_MESSAGE" || read->type == "MRTC_CLIENT_P2P_MESSAGE" ||
             read->type == "MRTC_CLIENT_P2P_EVENT") {
    prunedRelay(handle, *read);
  }
}

void RoomdSignalCore::prunedRequest(Handle& arrival, const roomd::DcText& text) {
  // The handle the request names, when it is one of the sender's; else the one its kind is for.
  Handle* target = nullptr;
  if (text.handleId) {
    auto it = handles_.find(*text.handleId);
    // An id that belongs to another session is treated as if none were given, so a client can't
    // steer someone else's handle.
    if (it != handles_.end() && it->second.sessionId == arrival.sessionId) target = &it->second;
  }
  if (!target) {
    // "configure" exists for both directions, so it goes to the kind of handle it arrived on.
    // Requests not named here fall to the publisher side.
    bool forSubscriber = text.request == "update_streams" || text.request == "unsubscribe" ||
                         (text.request == "configure" && arrival.subscriber);
    for (int64_t h : sessions_[arrival.sessionId].handles) {
      Handle& candidate = handles_[h];
      if (candidate.roomId && candidate.subscriber == forSubscriber) target = &candidate;
    }
  }
  Json::Value streams(Json::arrayValue);
  // Collects one result per requested stream, so a request can succeed in part. "action" is left
  // out when null.
  auto answer = [&](const std::string& mid, const std::string& type, bool success, const char* action) {
    Json::Value s(Json::objectValue);
    s["mid"] = mid;
    s["type"] = type;
    s["success"] = success;
    if (action) s["action"] = action;
    streams.append(s);
  };
  if (target && target->subscriber && text.request == "update_streams") {
    for (const auto& feed : text.feeds) {
      const Handle* pub = publisherOfUser(target->roomId, feed.id);
      for (const auto& s : feed.streams) {
        auto slot = std::find_if(target->slots.begin(), target->slots.end(),
                                 [&](const Handle::Slot& x) { return x.mid == s.mid; });
        // The slot must exist and be of the requested type, and a client can't subscribe to
        // itself. On failure the slot keeps its present feed.
        bool ok = slot != target->slots.end() && slot->type == s.type && feed.id != target->userId;
        if (ok) {
          slot->feedUser = feed.id;
          slot->feedMid = s.feedMid;
          // When the user has no publisher in the room, the slot still remembers it but the media
          // side gets handle 0, and the answer reports no success. rebindSlots can fill such a
          // slot later, as it searches by feedUser.
          media_->bindSlot(target->id, slot->mid, pub ? pub->id : 0, s.feedMid);
        }
        answer(s.mid, s.type, ok && pub, "switch");
      }
    }
  } else if (target && target->subscriber && text.request == "unsubscribe") {
    for (const auto& s : text.streams) {
      auto slot = std::find_if(target->slots.begin(), target->slots.end(),
                               [&](const Handle::Slot& x) { return x.mid == s.mid; });
      bool ok = slot != target->slots.end();
      if (ok) {
        slot->feedUser = 0;
        slot->feedMid.clear();
        media_->bindSlot(target->id, slot->mid, 0, "");
      }
      answer(s.mid, s.type, ok, nullptr);
    }
  } else if (target && target->subscriber && text.request == "configure") {
    for (const auto& s : text.streams) {
      // The receive flag must be present: a missing one counts as a failure for that stream and
      // not as "off".
      bool ok = s.receive.has_value() && std::any_of(target->slots.begin(), target->slots.end(),
                                                     [&](const Handle::Slot& x) { return x.mid == s.mid; });
      if (ok) media_->setReceive(target->id, s.mid, *s.receive);
      answer(s.mid, s.type, ok, nullptr);
    }
  } else if (target && !target->subscriber && (text.request == "configure" || text.request == "pause_resume")) {
    for (const auto& s : text.streams) {
      // "pause_resume" states the opposite of forwarding, so pause = true becomes on = false. A
      // missing flag stays empty, and the stream is then refused with its switch unchanged.
      std::optional<bool> on = text.request == "pause_resume" ? (s.pause ? std::optional<bool>(!*s.pause) : std::nullopt)
                                                              : s.sending;
      bool ok = on.has_value() && (s.type == "audio" || s.type == "video");
      // The switch is per kind, not per mid. Pausing one audio stream sets forwardAudio to false
      // for the whole handle.
      if (ok) (s.type == "audio" ? target->forwardAudio : target->forwardVideo) = *on;
      answer(s.mid, s.type, ok, nullptr);
    }
    // Called once after the loop because setForwarding takes both switches together; the kind not
    // mentioned in the request keeps its remembered value.
    media_->setForwarding(target->id, target->forwardAudio, target->forwardVideo);
  } else {
    // Requests that fit no branch are still answered, each stream marked as failed, so the client
    // is not left waiting on its transaction.
    for (const auto& s : text.streams) answer(s.mid, s.type, false, nullptr);
  }
  Json::Value response(Json::objectValue);
  response["type"] = kClientSignal;
  response["data"]["transaction"] = text.transaction;
  response["data"]["response"] = text.request;
  response["data"]["handleId"] = Json::Int64(target ? target->id : 0);
  response["data"]["streams"] = streams;
  // Goes back through the handle the request came in on, not the one it acted on. The two can
  // differ, as when a subscriber request arrives on the publisher's connection. A handleId of 0 in
  // the answer means no target was found.
  media_->sendData(arrival.id, kClientSignal, compact(response));
}

// What one client says to the room goes on, in the sender's name whatever the text claims.
void RoomdSignalCore::prunedRelay(const Handle& from, const roomd::DcText& text) {
  // A copy, because the sender's identity is written into it. Client events carry it under "data",
  // the other types as a top-level "from"; a value the client put there is overwritten.
  Json::Value message = text.message;
  if (text.type == kClientBroadcast) {
    if (message["data"].isObject()) {
      message["data"]["userId"] = Json::Int64(from.userId);
      message["data"]["roomId"] = Json::Int64(from.roomId);
    }
  } else {
    message["from"] = Json::Int64(from.userId);
  }
  const bool pointToPoint = text.type == "MRTC_CLIENT_P2P_MESSAGE" || text.type == "MRTC_CLIENT_P2P_EVENT";
  // A point-to-point text without a recipient is dropped, so it can't turn into a broadcast.
  if (pointToPoint && !text.to) return;
  for (int64_t session : prunedSessions(from.roomId, from.sessionId)) {
    const Handle* to = dataHandle(session);
    // The recipient is matched by user id, so each pruned session of that user in the room gets
    // the text, except the sender's own.
    if (!to || (pointToPoint && to->userId != *text.to)) continue;
    sendDc(session, text.type, message);
  }
}

// The standard mode's data channels carry bare texts: every other publisher of the room gets them.
void RoomdSignalCore::standardRelay(const Handle& from, const std::string& label, const std::string& text) {
  // Subscriber handles do not speak in this mode. Empty texts and those above kMaxText are dropped
  // whole, not cut.
  if (from.subscriber || text.empty() || text.size() > roomd::RoomdPrunedReader::kMaxText) return;
  auto roomIt = rooms_.find(from.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t id : roomIt->second.members) {
    const Handle& to = handles_[id];
    // Pruned members are left out because they expect structured texts, not bare ones. A session
    // id of 0 marks a member with no client behind it to read the text.
    if (to.id == from.id || to.pruned || to.sessionId == 0) continue;
    media_->sendData(to.id, label, text);
  }
}
