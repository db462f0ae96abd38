// Sending side: room base data, stream requests with their transactions, broadcasts, user messages.
#include <random>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler_internal.h"
#include "cindra_core/source/datachannel_handler/rtc_datachannel_json.h"
#include "cindra_core/source/log/cindra_log.h"

namespace rtc_datachannel_handler {

namespace {

// Written as null when there is nothing in it.
template <typename T, typename F>
Json::Value List(const std::vector<T>& items, F make) {
  // An empty list must reach the peer as null, not as []. For no streams,
  // configure_publish_streams therefore writes "streams":null.
  if (items.empty()) return Json::Value(Json::nullValue);
  Json::Value list(Json::arrayValue);
  for (const T& item : items) list.append(make(item));
  return list;
}

}  // namespace

// Builds a 12-character id, drawing each character independently from the 62 entries of the
// alphabet. Uniqueness is not checked here; send_request compares the id with the pending table
// and draws again on a clash.
std::string RtcDataChannelHandlerInternal::make_transaction_id() {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device device("/dev/urandom");
  std::mt19937 generator(device());
  // Both bounds are inclusive, so 0 to 61 covers the 62 characters and leaves out the terminating
  // zero. Changing the alphabet means changing this range too.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string id(12, '0');
  for (char& c : id) c = kAlphabet[pick(generator)];
  return id;
}

// Sets the ids that later requests and broadcasts carry. Call it before sending anything, because
// each message reads them at the moment it is built and messages already sent keep the old ones.
void RtcDataChannelHandlerInternal::set_room_base_data(uint64_t userId, uint64_t roomId, uint64_t publisherHandleId,
                                                       uint64_t subscriberHandleId) {
  user_id_ = userId;
  room_id_ = roomId;
  publisher_handle_id_ = publisherHandleId;
  subscriber_handle_id_ = subscriberHandleId;
}

// The clock is called while mutex_ is held, so it must not call back into methods that take that
// lock, such as pending_transactions. It must not be empty either, since it is invoked without a
// check.
void RtcDataChannelHandlerInternal::set_clock(std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ = std::move(now_ms);
}

// The source runs under mutex_ and must not re-enter this object. It should vary its results: a
// source that returns "A" every time lets one request through, then blocks the next for as long as
// "A" is pending.
void RtcDataChannelHandlerInternal::set_transaction_id_source(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  id_source_ = std::move(source);
}

size_t RtcDataChannelHandlerInternal::pending_transactions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

// Makes room in the pending table; the caller must already hold mutex_. Entries leave in two ways,
// by age and then by count, and in both cases the completion is destroyed without being called.
// Callers therefore can't count on hearing back about every request.
void RtcDataChannelHandlerInternal::expire_locked(int64_t now) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    // The limit itself counts as expired: an entry created at 1000 goes once now reaches 1000 +
    // kTransactionLifetimeMs.
    if (now - it->second.created_ms >= kTransactionLifetimeMs) {
      // Log before erasing, because the key's text dies with the entry. erase then returns the
      // next valid iterator, so the loop must not advance again in this branch.
      CINDRA_LOG(CINDRA_LOG_NOTICE, "transaction %s expired", it->first.c_str());
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // The comparison is >=, so at least one slot is free afterwards and the insertion in
  // send_request can't exceed the limit. With a limit of N and N live entries, one is dropped and
  // N - 1 remain. Each drop scans the whole table for the smallest creation time.
  while (pending_.size() >= kMaxPendingTransactions) {
    auto oldest = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.created_ms < oldest->second.created_ms) oldest = it;
    }
    CINDRA_LOG(CINDRA_LOG_NOTICE, "transaction %s dropped, table full", oldest->first.c_str());
    pending_.erase(oldest);
  }
}

// Common path of the stream requests: reserve a transaction, store the completion under it, then
// wrap data in the signal envelope and send it. handle_signal_response later finds the completion
// by the same transaction. data is taken by value because three members are added to it here.
// top_level_id may be null, and then no "id" member is written.
void RtcDataChannelHandlerInternal::send_request(DataChannelDirection direction, uint64_t handle_id,
                                                 const char* request, Json::Value data,
                                                 const Json::Value* top_level_id, SignalCompletion done) {
  std::string transaction;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = now_ms_();
    expire_locked(now);
    // A fresh id for every request, so that no pending completion is ever replaced or lost.
    for (int attempt = 0; attempt < 16; ++attempt) {
      transaction = id_source_();
      if (!pending_.count(transaction)) break;
    }
    // Reached with a clash only if all 16 draws were taken. The request is then neither stored nor
    // sent, and done is destroyed without being called.
    if (pending_.count(transaction)) {
      CINDRA_LOG(CINDRA_LOG_ERROR, "no free transaction id for %s", request);
      return;
    }
    // Store the completion before sending, so that a reply arriving while send is still running
    // already finds it. The lock ends with this block because the send callback may call back into
    // this object, and mutex_ is not recursive.
    pending_[transaction] = Pending{std::move(done), now};
  }
  Json::Value root(Json::objectValue);
  root["type"] = "MRTC_CLIENT_SIGNAL";
  // These three overwrite members of the same name in data, so request builders must not use
  // "transaction", "handle_id" or "request" for their own values.
  data["transaction"] = transaction;
  data["handle_id"] = Json::UInt64(handle_id);
  data["request"] = request;
  root["data"] = std::move(data);
  if (top_level_id) root["id"] = *top_level_id;
  send(direction, kMessageSignal, root);
}

// Serializes the message and hands it to the send callback. Without a callback the message is
// dropped silently, though a request stored by send_request still waits in the table until it
// expires.
void RtcDataChannelHandlerInternal::send(DataChannelDirection direction, MessageType type, const Json::Value& root) {
  const std::string text = json_write(root);
  if (send_message) send_message(direction, type, text);
}

// Tells the publisher handle which streams are being sent. The subscriber side uses the same
// request name "configure", so direction and handle id tell the two apart.
void RtcDataChannelHandlerInternal::configure_publish_streams(const std::vector<ConfiguredPublishStreamInfo>& streams,
                                                              SignalCompletion done) {
  Json::Value data(Json::objectValue);
  data["streams"] = List(streams, [](const ConfiguredPublishStreamInfo& s) {
    Json::Value v(Json::objectValue);
    v["type"] = stream_type_name(s.type);
    v["mid"] = s.mid;
    v["sending"] = s.sending;
    return v;
  });
  send_request(kDirectionPublisher, publisher_handle_id_, "configure", std::move(data), nullptr, std::move(done));
}

void RtcDataChannelHandlerInternal::pause_resume_streams(const std::vector<ConfiguredPublishStreamInfo>& streams,
                                                         SignalCompletion done) {
  Json::Value data(Json::objectValue);
  data["streams"] = List(streams, [](const ConfiguredPublishStreamInfo& s) {
    Json::Value v(Json::objectValue);
    v["type"] = stream_type_name(s.type);
    v["mid"] = s.mid;
    // The protocol states the opposite of the record: sending = true is written as "pause":false.
    v["pause"] = !s.sending;
    v["method"] = s.method;
    return v;
  });
  send_request(kDirectionPublisher, publisher_handle_id_, "pause_resume", std::move(data), nullptr, std::move(done));
}

// Asks the subscriber handle for streams grouped by feed. A feed without streams still gets an
// entry, with "streams":null. This is the one request that also carries the user id at the top
// level.
void RtcDataChannelHandlerInternal::subscribe_streams(const std::vector<RtcStreamInfo>& feeds, SignalCompletion done) {
  Json::Value data(Json::objectValue);
  data["feeds"] = List(feeds, [](const RtcStreamInfo& feed) {
    Json::Value v(Json::objectValue);
    v["id"] = Json::UInt64(feed.feedId);
    // Capturing feed by reference is fine because List runs the lambda before returning. The feed
    // id is needed inside because each stream entry repeats it: feed 7 with two streams writes 7
    // three times.
    v["streams"] = List(feed.streams, [&](const RtcStream& s) {
      Json::Value st(Json::objectValue);
      st["mid"] = s.mid;
      st["action"] = "switch";
      st["type"] = stream_type_name(s.type);
      st["mindex"] = s.midIndex;
      st["feed_id"] = Json::UInt64(feed.feedId);
      st["feed_mid"] = s.feedMid;
      return st;
    });
    return v;
  });
  const Json::Value id = Json::Value(Json::UInt64(user_id_.load()));
  send_request(kDirectionSubscriber, subscriber_handle_id_, "update_streams", std::move(data), &id, std::move(done));
}

// Sends the same "update_streams" message as subscribe_streams, whose stream entries already carry
// the action "switch".
void RtcDataChannelHandlerInternal::switch_streams(const std::vector<RtcStreamInfo>& feeds, SignalCompletion done) {
  subscribe_streams(feeds, std::move(done));
}

// Identifies streams by mid and type only; userId and receive of the records are not sent.
void RtcDataChannelHandlerInternal::unsubscribe_streams(const std::vector<ConfiguredStreamInfo>& streams,
                                                        SignalCompletion done) {
  Json::Value data(Json::objectValue);
  data["streams"] = List(streams, [](const ConfiguredStreamInfo& s) {
    Json::Value v(Json::objectValue);
    v["mid"] = s.mid;
    v["type"] = stream_type_name(s.type);
    return v;
  });
  send_request(kDirectionSubscriber, subscriber_handle_id_, "unsubscribe", std::move(data), nullptr, std::move(done));
}

void RtcDataChannelHandlerInternal::configure_subscribe_streams(const std::vector<ConfiguredStreamInfo>& streams,
                                                                SignalCompletion done) {
  Json::Value data(Json::objectValue);
  data["streams"] = List(streams, [](const ConfiguredStreamInfo& s) {
    Json::Value v(Json::objectValue);
    v["mid"] = s.mid;
    v["receive"] = s.receive;
    v["type"] = stream_type_name(s.type);
    return v;
  });
  send_request(kDirectionSubscriber, subscriber_handle_id_, "configure", std::move(data), nullptr, std::move(done));
}

// Matches a reply to its request by transaction and runs the stored completion at most once.
// Replies with an unknown, expired or already answered transaction are ignored. Missing or
// malformed members don't stop the completion; they read as defaults such as 0, "" or false.
void RtcDataChannelHandlerInternal::handle_signal_response(const Json::Value& root) {
  const Json::Value* d = json_member(&root, "data");
  const std::string transaction = json_text(json_member(d, "transaction"));
  SignalCompletion done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Expire first, so that a reply arriving after the lifetime finds nothing, even if no other
    // call has cleaned the table meanwhile.
    expire_locked(now_ms_());
    auto it = pending_.find(transaction);
    if (it == pending_.end()) return;
    // Take the completion out and erase the entry under the lock, then call it after the lock is
    // released. A duplicate reply finds nothing, and the completion may itself start a new request
    // without deadlock.
    done = std::move(it->second.done);
    pending_.erase(it);
  }
  const std::string response = json_text(json_member(d, "response"));
  SignalResponse result;
  // The reply spells this member "handleId", whereas send_request writes "handle_id".
  result.handleId = json_u64(json_member(d, "handleId"));
  const Json::Value* streams = json_list(json_member(d, "streams"));
  if (streams) {
    for (Json::ArrayIndex i = 0; i < streams->size(); ++i) {
      const Json::Value* s = &(*streams)[i];
      SignalStreamResponse r;
      r.mid = json_text(json_member(s, "mid"));
      // Which members are read depends on the request being answered. "update_streams" fills
      // action and type, "configure" and "unsubscribe" fill type, and others such as
      // "pause_resume" leave both empty. mid and success are read in every case.
      if (response == "update_streams") r.action = json_text(json_member(s, "action"));
      if (response == "configure" || response == "update_streams" || response == "unsubscribe") {
        r.type = json_text(json_member(s, "type"));
      }
      r.success = json_bool(json_member(s, "success"));
      result.streams.push_back(std::move(r));
    }
  }
  if (done) done(std::move(result));
}

// Announces an event about the user named in the record, in the room set by set_room_base_data.
// The record's streams are not part of the message.
void RtcDataChannelHandlerInternal::broadcast_user_event(const UserEvent& event) {
  static const char* const kEvents[] = {"joined", "leaved", "published", "unpublished"};
  Json::Value data(Json::objectValue);
  // The range check guards the array lookup: type 1 gives "leaved", while -1 or 4 gives an empty
  // event name and the message is still sent.
  data["event"] = (event.type >= 0 && event.type < 4) ? kEvents[event.type] : "";
  data["userId"] = Json::UInt64(event.userId);
  data["nickname"] = event.nickname;
  data["roomId"] = Json::UInt64(room_id_);
  Json::Value root(Json::objectValue);
  root["type"] = "MRTC_CLIENT_BROADCAST_EVENT";
  root["data"] = std::move(data);
  send(kDirectionPublisher, kMessageBroadcastEvent, root);
}

// Announces the local user's stream state. The user id comes from set_room_base_data, not from
// state.userId, and state.attribute is not sent.
void RtcDataChannelHandlerInternal::broadcast_user_state(const UserState& state) {
  Json::Value data(Json::objectValue);
  data["event"] = "userstreamstate";
  data["userId"] = Json::UInt64(user_id_);
  data["nickname"] = state.nickname;
  data["roomId"] = Json::UInt64(room_id_);
  data["broadcastInfo"] = state.broadcastInfo;
  data["streams"] = List(state.streams, [](const ConfiguredPublishStreamInfo& s) {
    Json::Value v(Json::objectValue);
    v["mid"] = s.mid;
    v["sending"] = s.sending;
    v["type"] = stream_type_name(s.type);
    return v;
  });
  Json::Value root(Json::objectValue);
  root["type"] = "MRTC_CLIENT_BROADCAST_EVENT";
  root["data"] = std::move(data);
  send(kDirectionPublisher, kMessageBroadcastEvent, root);
}

// Picks one of three routes; the JSON "type" and the MessageType passed to the callback must
// change together. reliable counts only for broadcasts: broadcast = false with reliable = true
// still goes out as P2P. The sender is the local user id, whatever message.from holds, and "to" is
// written for P2P only.
void RtcDataChannelHandlerInternal::send_user_custom_message(const UserCustomMessage& message) {
  Json::Value root(Json::objectValue);
  MessageType type = kMessageP2P;
  if (!message.broadcast) {
    root["type"] = "MRTC_CLIENT_P2P_MESSAGE";
    root["to"] = Json::UInt64(message.to);
  } else if (message.reliable) {
    root["type"] = "MRTC_CLIENT_MESSAGE";
    type = kMessageReliable;
  } else {
    root["type"] = "MRTC_CLIENT_UNRELIABLE_MESSAGE";
    type = kMessageUnreliable;
  }
  root["from"] = Json::UInt64(user_id_);
  Json::Value data(Json::objectValue);
  data["event"] = "usermessage";
  data["message"] = message.message;
  root["data"] = std::move(data);
  send(kDirectionPublisher, type, root);
}

}  // namespace rtc_datachannel_handler
