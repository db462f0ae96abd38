// The subscriber side of the video-room dialect: one subscriber handle per client connection,
// widened and narrowed by "subscribe"/"unsubscribe", each change answered with a new offer.

#include <algorithm>

#include "server/room/RoomdSignalCore.h"
#include "server/signal/RoomdMessageReader.h"

namespace {

using R = RoomdMessageReader;

// A longer list is refused whole by readFeeds, not cut: 64 feeds pass, 65 do not.
constexpr size_t kMaxFeedsPerRequest = 64;
// Closed sections keep their mids, so a connection's offer only grows: this bounds it.
constexpr size_t kMaxStreamsPerSubscriber = 256;

}  // namespace

// Parts without a value are left out rather than sent empty: no sender, no transaction for an
// empty tid, no jsep when null. Unlike sendToHandle this does not look at whether the session is
// connected, so it suits answers to a request that has just come in.
void RoomdSignalCore::sendPluginEvent(const Session& session, const std::string& tid, std::optional<int64_t> sender,
                                      const Json::Value& data, const Json::Value& jsep) {
  Json::Value message(Json::objectValue);
  message["janus"] = "event";
  message["session_id"] = Json::Int64(session.id);
  if (sender) message["sender"] = Json::Int64(*sender);
  if (!tid.empty()) message["transaction"] = tid;
  message["plugindata"]["plugin"] = kPlugin;
  message["plugindata"]["data"] = data;
  if (!jsep.isNull()) message["jsep"] = jsep;
  send(session.connection, message);
}

// The failure travels inside an ordinary plugin event and keeps the request's transaction, while
// sendError puts it at the top level of the message.
void RoomdSignalCore::sendPluginError(const Session& session, const std::string& tid, int64_t sender, int64_t code,
                                      const std::string& reason) {
  Json::Value data(Json::objectValue);
  data["videoroom"] = "event";
  data["error_code"] = Json::Int64(code);
  data["error"] = reason;
  sendPluginEvent(session, tid, sender, data);
}

// Reads the list all or nothing: one entry without an id, or one mid that is not a string, refuses
// the request before anything is changed. Missing mids and an empty mids array mean the same,
// every stream of the feed. So {"id": 7} asks for all of user 7, and {"id": 7, "mids": ["1"]} for
// its mid 1 alone.
std::optional<std::vector<RoomdSignalCore::FeedRequest>> RoomdSignalCore::readFeeds(const Json::Value& feeds) {
  if (!feeds.isArray() || feeds.empty() || feeds.size() > kMaxFeedsPerRequest) return std::nullopt;
  std::vector<FeedRequest> out;
  for (const auto& entry : feeds) {
    auto id = R::number(R::member(entry, "id"));
    if (!id) return std::nullopt;
    FeedRequest request;
    request.feedId = *id;
    const Json::Value& mids = R::member(entry, "mids");
    if (!mids.isNull()) {
      if (!mids.isArray()) return std::nullopt;
      for (const auto& mid : mids) {
        if (!mid.isString()) return std::nullopt;
        request.mids.push_back(mid.asString());
      }
    }
    out.push_back(std::move(request));
  }
  return out;
}

// Feed ids on the wire are user ids, and this turns one into the publisher's handle. Each member
// of a room must be present in handles_, or at() throws. The result points into handles_ and is
// good until that handle is removed.
const RoomdSignalCore::Handle* RoomdSignalCore::publisherOfUser(int64_t roomId, int64_t userId) const {
  auto roomIt = rooms_.find(roomId);
  if (roomIt == rooms_.end()) return nullptr;
  for (int64_t member : roomIt->second.members) {
    const Handle& h = handles_.at(member);
    if (h.userId == userId) return &h;
  }
  return nullptr;
}

// Appends a section for each asked stream the subscriber does not hold, and returns 0 or an error
// code. On an error the subscriber may already have been widened, so the caller has to restore it,
// as subscribe does, or drop it, as setupSubscriber does.
int64_t RoomdSignalCore::addStreams(Handle& subscriber, const std::vector<FeedRequest>& feeds, int64_t* added) {
  *added = 0;
  bool anyFeed = false;
  for (const auto& feed : feeds) {
    const Handle* publisher = publisherOfUser(subscriber.roomId, feed.feedId);
    // A feed that is absent or not publishing is passed over quietly as long as another feed of
    // the request is there.
    if (!publisher || !publisher->publishing) continue;
    anyFeed = true;
    for (const auto& stream : publisher->streams) {
      std::string feedMid = R::text(R::member(stream, "mid"));
      if (!feed.mids.empty() && std::find(feed.mids.begin(), feed.mids.end(), feedMid) == feed.mids.end()) continue;
      // Only active sections count as held, so a stream that was unsubscribed can be taken again
      // and gets a new section. A section whose publisher stopped has feedHandle 0 and does not
      // match either, so the same user's next publication can be subscribed to under the same feed
      // mid.
      bool have = std::any_of(subscriber.subscribed.begin(), subscriber.subscribed.end(), [&](const auto& s) {
        return s.active && s.feedHandle == publisher->id && s.feedMid == feedMid;
      });
      if (have) continue;
      // size() includes closed sections. With 256 entries, most of them closed, the next stream is
      // still refused.
      if (subscriber.subscribed.size() >= kMaxStreamsPerSubscriber) return kSubscribeParamsIncorrect;
      SubscribedStream s;
      s.feedHandle = publisher->id;
      s.feedId = publisher->userId;
      s.feedMid = feedMid;
      // The counter moves on and is not lowered when a section closes, so two sections of one
      // connection do not share a mid. With nextMid at 3, two added streams get "3" and "4" and
      // leave it at 5.
      s.mid = std::to_string(subscriber.nextMid++);
      s.type = R::text(R::member(stream, "type"));
      subscriber.subscribed.push_back(std::move(s));
      ++*added;
    }
  }
  // No usable feed at all is a different answer from feeds that are there but brought nothing new.
  if (!anyFeed) return kNoSuchFeed;
  return *added ? 0 : kAlreadySubscribed;
}

// Lists the open sections. Type and mids come from the subscription itself; display name and
// description are looked up at the publisher each time, so a section whose publisher is gone is
// still listed, just without those two.
Json::Value RoomdSignalCore::streamList(const Handle& subscriber) const {
  Json::Value out(Json::arrayValue);
  for (const auto& s : subscriber.subscribed) {
    if (!s.active) continue;
    Json::Value entry(Json::objectValue);
    entry["type"] = s.type;
    entry["mid"] = s.mid;
    entry["feed_id"] = Json::Int64(s.feedId);
    entry["feed_mid"] = s.feedMid;
    entry["active"] = true;
    auto it = handles_.find(s.feedHandle);
    if (it != handles_.end()) {
      if (!it->second.display.empty()) entry["feed_display"] = it->second.display;
      for (const auto& stream : it->second.streams) {
        if (R::text(R::member(stream, "mid")) == s.feedMid && R::member(stream, "description").isString()) {
          entry["feed_stream_description"] = R::text(R::member(stream, "description"));
        }
      }
    }
    out.append(entry);
  }
  return out;
}

// Builds the handle as a local value and stores it only after its streams and its offer exist. A
// failure before that has no session, room or map entry to undo, just the handle id to give back.
void RoomdSignalCore::setupSubscriber(ConnectionId connection, const std::string& tid, const Json::Value& body,
                                      int64_t nowMs) {
  auto roomId = R::number(R::member(body, "room"));
  auto userId = R::number(R::member(body, "id"));
  auto feeds = readFeeds(R::member(body, "feeds"));
  // A missing room number ends up as end() too, so past the check for it below roomId can be
  // dereferenced.
  auto roomIt = roomId ? rooms_.find(*roomId) : rooms_.end();
  if (!userId || R::text(R::member(body, "plugin")) != kPlugin || !feeds) {
    sendLoginError(connection, tid, kSubscribeParamsIncorrect, "subscriber parameters incorrect");
    return;
  }
  if (roomIt == rooms_.end()) {
    sendLoginError(connection, tid, kNoSuchFeed, "no such room");
    return;
  }
  // The subscriber handle joins the session its user made on this connection, when there is one.
  Session* session = nullptr;
  // The match needs a publisher handle of this user, in this room, on this connection. Without one
  // the subscriber gets a session of its own.
  for (auto& [id, s] : sessions_) {
    if (s.connection != connection || !s.connected) continue;
    for (int64_t h : s.handles) {
      const Handle& handle = handles_[h];
      if (handle.roomId == *roomId && handle.userId == *userId && !handle.subscriber) session = &s;
    }
  }
  // With no session found, the limit per connection is the one that applies.
  if (refuseOverHandleLimit(connection, session, tid)) return;
  Handle handle;
  handle.id = newId();
  handle.roomId = *roomId;
  handle.userId = *userId;
  handle.subscriber = true;
  handle.display = R::text(R::member(body, "display"));
  int64_t added = 0;
  int64_t code = addStreams(handle, *feeds, &added);
  if (code != 0) {
    usedIds_.erase(handle.id);
    sendLoginError(connection, tid, code, code == kNoSuchFeed ? "no such feed" : "already subscribed");
    return;
  }
  // The key exchange is set before the offer is asked for. A client that names no mode gets DTLS.
  std::string mode = R::text(R::member(body, "encryptmode"));
  media_->setKeyExchange(handle.id, mode.empty() ? "dtls" : mode);
  auto offer = media_->subscriberOffer(handle.id, handle.subscribed);
  if (!offer) {
    usedIds_.erase(handle.id);
    sendLoginError(connection, tid, kInternal, "media not available");
    return;
  }
  // The session is made only now that nothing below can refuse the request, so a failed setup does
  // not leave an empty session.
  if (!session) {
    Session fresh;
    fresh.id = newId();
    fresh.connection = connection;
    fresh.lastSeenMs = nowMs;
    int64_t id = fresh.id;
    sessions_[id] = std::move(fresh);
    session = &sessions_[id];
  }
  session->lastSeenMs = nowMs;
  handle.sessionId = session->id;
  session->handles.push_back(handle.id);

  Json::Value answer(Json::objectValue);
  answer["janus"] = "setuped";
  answer["transaction"] = tid;
  answer["session_id"] = Json::Int64(session->id);
  answer["sender"] = Json::Int64(handle.id);
  Json::Value& data = answer["data"];
  data["ptype"] = "subscriber";
  data["room"] = Json::Int64(*roomId);
  data["session_id"] = Json::Int64(session->id);
  data["handle_id"] = Json::Int64(handle.id);
  data["streams"] = streamList(handle);
  answer["jsep"] = *offer;
  send(connection, answer);

  // The id and user are copied out because the handle is moved into the map before the media plane
  // is told of it.
  rooms_[*roomId].subscribers.push_back(handle.id);
  int64_t handleId = handle.id, user = handle.userId;
  handles_[handleId] = std::move(handle);
  media_->handleJoined(*roomId, handleId, user);
}

// Widens the subscription and answers with an offer over all its sections, the closed ones
// included. Either the request succeeds as a whole or the handle is as it was before.
void RoomdSignalCore::subscribe(Session& session, Handle& handle, const std::string& tid, const Json::Value& body) {
  auto feeds = readFeeds(R::member(body, "feeds"));
  // After a "leave" the handle still exists with roomId 0, and there is no room to look for feeds
  // in.
  if (!feeds || handle.roomId == 0) {
    sendPluginError(session, tid, handle.id, kSubscribeParamsIncorrect, "subscribe parameters incorrect");
    return;
  }
  // Both the list and the mid counter are saved, since they have to go back together. If nextMid
  // was 2 and two streams were added before the media plane failed, it returns to 2 and the next
  // successful request starts at "2", the mid the client expects to be unused.
  auto before = handle.subscribed;
  int beforeNext = handle.nextMid;
  int64_t added = 0;
  int64_t code = addStreams(handle, *feeds, &added);
  if (code != 0) {
    handle.subscribed = std::move(before);
    handle.nextMid = beforeNext;
    sendPluginError(session, tid, handle.id, code,
                    code == kNoSuchFeed         ? "no such feed"
                    : code == kAlreadySubscribed ? "already subscribed"
                                                 : "too many streams");
    return;
  }
  auto offer = media_->subscriberOffer(handle.id, handle.subscribed);
  if (!offer) {
    handle.subscribed = std::move(before);
    handle.nextMid = beforeNext;
    sendPluginError(session, tid, handle.id, kInternal, "media not available");
    return;
  }
  Json::Value data(Json::objectValue);
  data["videoroom"] = "updated";
  data["room"] = Json::Int64(handle.roomId);
  data["subscribed"] = "ok";
  data["streams"] = streamList(handle);
  sendPluginEvent(session, tid, handle.id, data, *offer);
}

// Closes sections but keeps their entries, so the others keep their places in the offer. The match
// is by user id and not by feed handle, which is why sections whose publisher has stopped can
// still be closed. Room membership is not asked for.
void RoomdSignalCore::unsubscribe(Session& session, Handle& handle, const std::string& tid, const Json::Value& body) {
  auto feeds = readFeeds(R::member(body, "feeds"));
  if (!feeds) {
    sendPluginError(session, tid, handle.id, kUnsubscribeParamsIncorrect, "unsubscribe parameters incorrect");
    return;
  }
  auto before = handle.subscribed;
  size_t removed = 0;
  for (const auto& feed : *feeds) {
    for (auto& s : handle.subscribed) {
      if (!s.active || s.feedId != feed.feedId) continue;
      if (!feed.mids.empty() && std::find(feed.mids.begin(), feed.mids.end(), s.feedMid) == feed.mids.end()) continue;
      s.active = false;
      ++removed;
    }
  }
  // One matching section is enough for success; feeds of the same request that matched nothing are
  // not reported.
  if (removed == 0) {
    sendPluginError(session, tid, handle.id, kNotSubscribed, "not subscribed");
    return;
  }
  // nextMid was not touched here, so restoring the list undoes everything if there is no offer.
  auto offer = media_->subscriberOffer(handle.id, handle.subscribed);
  if (!offer) {
    handle.subscribed = std::move(before);
    sendPluginError(session, tid, handle.id, kInternal, "media not available");
    return;
  }
  Json::Value data(Json::objectValue);
  data["videoroom"] = "updated";
  data["room"] = Json::Int64(handle.roomId);
  data["unsubscribed"] = "ok";
  data["streams"] = streamList(handle);
  sendPluginEvent(session, tid, handle.id, data, *offer);
}

// The client gets two messages for a well-formed answer: an ack at once, then an event with the
// same transaction that tells whether the media plane took it. A malformed request gets one error
// and no ack.
void RoomdSignalCore::start(Session& session, Handle& handle, const std::string& tid, const Json::Value& message) {
  const Json::Value& jsep = R::member(message, "jsep");
  std::string type = R::text(R::member(jsep, "type"));
  std::string sdp = R::text(R::member(jsep, "sdp"));
  if (type != "answer" || sdp.empty()) {
    sendError(session.connection, tid, kSubscribeParamsIncorrect, "start parameters incorrect", session.id);
    return;
  }
  Json::Value ack(Json::objectValue);
  ack["janus"] = "ack";
  ack["session_id"] = Json::Int64(session.id);
  ack["transaction"] = tid;
  send(session.connection, ack);
  Json::Value answer(Json::objectValue);
  answer["type"] = type;
  answer["sdp"] = sdp;
  Json::Value data(Json::objectValue);
  data["videoroom"] = "event";
  data["room"] = Json::Int64(handle.roomId);
  if (media_->subscriberAnswer(handle.id, answer)) {
    data["started"] = "ok";
  } else {
    data["error_code"] = Json::Int64(kInternal);
    data["error"] = "answer not accepted";
  }
  sendPluginEvent(session, tid, handle.id, data);
}

// Works entry by entry and does its best: entries without a mid or a boolean, and mids that are
// not open sections, are skipped, and the client still hears "configured". Just a "streams" that
// is no array is refused.
void RoomdSignalCore::configureReceive(Session& session, Handle& handle, const std::string& tid,
                                       const Json::Value& body) {
  const Json::Value& streams = R::member(body, "streams");
  if (!streams.isArray()) {
    sendPluginError(session, tid, handle.id, kSubscribeParamsIncorrect, "configure parameters incorrect");
    return;
  }
  for (const auto& entry : streams) {
    std::string mid = R::text(R::member(entry, "mid"));
    const Json::Value& receive = R::member(entry, "receive");
    if (mid.empty() || !receive.isBool()) continue;
    bool known = std::any_of(handle.subscribed.begin(), handle.subscribed.end(),
                             [&](const auto& s) { return s.active && s.mid == mid; });
    if (known) media_->setReceive(handle.id, mid, receive.asBool());
  }
  Json::Value data(Json::objectValue);
  data["videoroom"] = "event";
  data["configured"] = "ok";
  sendPluginEvent(session, tid, handle.id, data);
}

// A publisher that stopped: its streams stay listed in the subscribers until they unsubscribe,
// carrying nothing.
void RoomdSignalCore::feedGone(const Handle& publisher) {
  auto roomIt = rooms_.find(publisher.roomId);
  if (roomIt == rooms_.end()) return;
  for (int64_t id : roomIt->second.subscribers) {
    for (auto& s : handles_[id].subscribed) {
      // newId does not hand out 0, so the section now points at no handle. It stays active and
      // keeps feedId and feedMid, by which unsubscribe finds it later.
      if (s.feedHandle == publisher.id) s.feedHandle = 0;
    }
  }
}

// Counts over the whole server, pruned subscribers included, and also handles that left their room
// but were not yet detached.
size_t RoomdSignalCore::subscriberCount() const {
  size_t n = 0;
  for (const auto& [id, h] : handles_) n += h.subscriber ? 1 : 0;
  return n;
}

// Reports that a handle's connection is up. A pruned client hears it on its data channel, a
// standard one over signalling.
void RoomdSignalCore::mediaWebrtcUp(int64_t handleId, const std::string& remoteIp) {
  auto it = handles_.find(handleId);
  if (it == handles_.end()) return;
  if (it->second.pruned) {
    Json::Value up(Json::objectValue);
    up["type"] = "MRTC_SERVER_P2P_EVENT";
    up["data"]["event"] = "mrtcup";
    up["data"]["handleId"] = Json::Int64(handleId);
    up["data"]["clientUdpIp"] = remoteIp;
    sendDc(it->second.sessionId, "MRTC_SERVER_P2P_EVENT", up);
    // mediaUp makes the announcement happen once per handle: a second report for the same
    // publisher reaches its own client but does not announce the streams to the room again.
    if (!it->second.subscriber && !it->second.mediaUp && it->second.roomId) {
      it->second.mediaUp = true;
      announcePublished(it->second);
    }
    return;
  }
  Json::Value message(Json::objectValue);
  message["janus"] = "webrtcup";
  if (!remoteIp.empty()) message["clientUdpIp"] = remoteIp;
  sendToHandle(it->second, message);
}

// Pruned handles need no check of their own here, because sendToHandle drops messages for them.
void RoomdSignalCore::mediaEvent(int64_t handleId, const std::string& type, bool receiving) {
  auto it = handles_.find(handleId);
  if (it == handles_.end()) return;
  Json::Value message(Json::objectValue);
  message["janus"] = "media";
  message["type"] = type;
  message["receiving"] = receiving;
  sendToHandle(it->second, message);
}

// Only stores the flag. tick reads it to keep a pruned session going after its signalling
// connection has closed.
void RoomdSignalCore::mediaAlive(int64_t handleId, bool alive) {
  auto it = handles_.find(handleId);
  if (it != handles_.end()) it->second.mediaAlive = alive;
}

// A standard client is merely told; its handle stays until it detaches or the session ends.
void RoomdSignalCore::mediaHangup(int64_t handleId, const std::string& reason) {
  auto it = handles_.find(handleId);
  if (it == handles_.end()) return;
  if (it->second.pruned) {
    // The pruned client closed or lost this connection. While its signalling is up it says itself
    // what goes (detach, leave); without it (the UDP mode ends it after the join) the handle goes
    // now, and with its last one the session.
    int64_t sessionId = it->second.sessionId;
    auto owner = sessions_.find(sessionId);
    if (owner != sessions_.end() && owner->second.connected) return;
    removeHandle(handleId);
    // Looked up afresh after the removal, which also took the handle out of the session's list; an
    // empty list means that was the last one.
    auto session = sessions_.find(sessionId);
    if (session != sessions_.end() && session->second.handles.empty()) destroySession(sessionId, false);
    return;
  }
  Json::Value message(Json::objectValue);
  message["janus"] = "hangup";
  message["reason"] = reason;
  sendToHandle(it->second, message);
}
