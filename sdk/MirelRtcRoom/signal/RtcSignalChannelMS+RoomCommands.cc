// Room commands of RtcSignalChannelMS: messages, user attributes, forwarding, kick-out, disband,
// the server-side live push and media relay. A result of 0 means handed to the send path.

#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"
#include "sdk/util/RTCLogging.h"

using namespace RtcSignalJson;

namespace {

// Turns room commands into named transactions with a JSON body, taking the room, the own user id
// and the publisher handle from the channel under mutex_ and sending after the lock is released.
// Commands tied to the publisher put its handle into the envelope, while muting, kick-out,
// disbanding and the live push send an empty one. A command that lacks a value it checks for ends
// before anything is sent, with -1 where it has a result. Replies that matter come back through
// success callbacks that hold the channel weakly.
Json::Value handleInfo(int64_t handle) {
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(handle);
  return info;
}

}  // namespace

int RtcSignalChannelMS::sendData(const std::string& data, bool internal) { return sendDataWithUserId(data, 0, internal); }

// Returns -1 when there is no publisher handle, no room or no data. The result of sendRequest is
// not looked at, so 0 says nothing about delivery. Without client data the sender's "id" goes out
// as 0.
int RtcSignalChannelMS::sendDataWithUserId(const std::string& data, int64_t userId, bool internal) {
  std::optional<int64_t> handle, room;
  int64_t own = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdPublisher_;
    room = roomId_;
    if (clientData_) own = clientData_->userId;
  }
  if (!handle || data.empty() || !room) return -1;
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  body["id"] = Json::Int64(own);
  body["to"] = Json::Int64(userId);
  body["data"] = data;
  body["internal"] = internal;
  sendRequest(RtcJanusTransaction::initWithMessage("senddata"), body, handleInfo(*handle));
  return 0;
}

void RtcSignalChannelMS::setAttribute(const std::string& attribute) {
  std::optional<int64_t> handle, room;
  int64_t own = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdPublisher_;
    room = roomId_;
    if (clientData_) own = clientData_->userId;
    if (!handle || attribute.empty() || !room) return;
    // Stored before the request is sent, so getAttribute for the own id returns the new value at
    // once, without waiting for the server's reply.
    attribute_ = attribute;
  }
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  body["id"] = Json::Int64(own);
  body["userattribute"] = attribute;
  auto transaction = RtcJanusTransaction::initWithMessage("setuserattribute");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  // The server's acceptance triggers the second step: the same text goes out through sendData as
  // an internal message. The text is captured by value because the caller's string may be gone by
  // then.
  transaction->setSuccess([weak, attribute](const Json::Value&) {
    if (auto self = weak.lock()) self->sendData(attribute, true);
  });
  sendRequest(transaction, body, handleInfo(*handle));
}

// Three outcomes: the own id is answered from attribute_ before the call returns, even without a
// room or handle; an id with no user record gives -1; another known user is asked for on the
// server, and the 0 returned then comes before the value does.
int RtcSignalChannelMS::getAttribute(int64_t userId) {
  std::optional<int64_t> handle, room;
  bool own = false, known = false;
  std::string stored;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdPublisher_;
    room = roomId_;
    // Without client data no id counts as the own one, so the lookup falls through to the user
    // records.
    own = clientData_ && clientData_->userId == userId;
    known = userWithIDLocked(userId) != nullptr;
    stored = attribute_;
  }
  if (own) {
    // Called after the lock is released, so the delegate may call into the channel from another
    // thread without blocking on this one.
    if (auto d = delegate()) d->onReceivedMessageAttribute(userId, stored);
    return 0;
  }
  if (!known) {
    RTCLogError("unknow userID");
    return -1;
  }
  if (!handle || !room) return -1;
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  body["id"] = Json::Int64(userId);
  auto transaction = RtcJanusTransaction::initWithMessage("getuserattribute");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  transaction->setSuccess([weak](const Json::Value& answer) {
    auto self = weak.lock();
    if (!self) return;
    const Json::Value& data = member(answer, "data");
    auto attribute = text(member(data, "userattribute"));
    auto id = number(member(data, "id"));
    // An answer lacking either the attribute text or a numeric id is dropped without a report.
    if (!attribute || !id) return;
    auto d = self->delegate();
    if (!d) return;
    d->onReceivedMessageAttribute(*id, *attribute);
    // Taken only after the delegate has returned. The user is looked up again here by the id in
    // the answer, since the record may have gone while the request was under way.
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    if (auto user = self->userWithIDLocked(id)) user->attribute = attribute;
  });
  sendRequest(transaction, body, handleInfo(*handle));
  return 0;
}

// The three flags carry isDisable unchanged: true for audio means audio is disabled, not that it
// is allowed. Calling with false sends three false values and so lifts the ban.
void RtcSignalChannelMS::signalShutupUser(int64_t userId, bool isDisable) {
  auto room = getRoomID();
  if (!room) return;
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  body["target"] = Json::Int64(userId);
  body["audio"] = isDisable;
  body["video"] = isDisable;
  body["data"] = isDisable;
  sendRequest(RtcJanusTransaction::initWithMessage("forwardconfigure"), body, Json::Value());
}

void RtcSignalChannelMS::signalKickoffUser(int64_t userId) {
  auto room = getRoomID();
  if (!room) return;
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  body["target"] = Json::Int64(userId);
  sendRequest(RtcJanusTransaction::initWithMessage("kickoutuser"), body, Json::Value());
}

void RtcSignalChannelMS::signalDisbandRoom() {
  auto room = getRoomID();
  if (!room) return;
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  sendRequest(RtcJanusTransaction::initWithMessage("disbandroom"), body, Json::Value());
}

void RtcSignalChannelMS::startLiveServerStreaming(const std::string& url, bool isMix, bool, const std::string& mixTemplate,
                                                  int64_t transferMode) {
  std::optional<int64_t> room;
  int64_t own = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    room = roomId_;
    if (clientData_) own = clientData_->userId;
  }
  if (!room) return;
  Json::Value rtmp(Json::objectValue);
  rtmp["url"] = url;
  rtmp["mix"] = isMix;
  // An empty template name is replaced by the default layout; any other text goes to the server
  // unchecked.
  rtmp["mixTemplate"] = mixTemplate.empty() ? std::string("side_by_side_primary_360p_4_3") : mixTemplate;
  Json::Value body(Json::objectValue);
  // A transferMode of 0 selects "room" and any other value, negative ones included, selects
  // "anchor".
  body["level"] = transferMode != 0 ? "anchor" : "room";
  body["room"] = Json::Int64(*room);
  body["id"] = Json::Int64(own);
  body["rtmp"] = rtmp;
  sendMessage(RtcJanusTransaction::initWithMessage("startbypass"), body, Json::Value());
}

void RtcSignalChannelMS::stopLiveServerStreaming(int64_t transferMode) {
  std::optional<int64_t> room;
  int64_t own = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    room = roomId_;
    if (clientData_) own = clientData_->userId;
  }
  if (!room) return;
  Json::Value body(Json::objectValue);
  // Derived as in startLiveServerStreaming, so a stop names the same level as its start only if
  // the caller passes an equivalent mode.
  body["level"] = transferMode != 0 ? "anchor" : "room";
  body["room"] = Json::Int64(*room);
  body["id"] = Json::Int64(own);
  sendMessage(RtcJanusTransaction::initWithMessage("stopbypass"), body, Json::Value());
}

namespace {

// Relay results reach the delegate on the main queue: (1 start | 2 stop, 1 success).
RtcJanusTransaction::SuccessBlock relayReport(std::weak_ptr<RtcSignalChannelMS> weak, int64_t type) {
  // The weak pointer is resolved on the main queue and not when the reply arrives, so a channel
  // destroyed between the two gets no report.
  return [weak, type](const Json::Value&) {
    platform::dispatch::DispatchQueue::Main()->Async([weak, type] {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->delegate()) d->onMediaRelayState(type, 1);
    });
  };
}

}  // namespace

void RtcSignalChannelMS::startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) {
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // All conditions are tested under one lock, so session, room and handle belong to the same
    // moment. A failed test returns silently and the delegate hears nothing.
    if (!sessionId_ || !roomId_ || !handleIdPublisher_ || roomName.empty()) return;
    handle = handleIdPublisher_;
  }
  Json::Value body(Json::objectValue);
  body["dest_room_name"] = roomName;
  body["dest_id"] = Json::Int64(userId);
  body["dest_token"] = token;
  auto transaction = RtcJanusTransaction::initWithMessage("start_media_relay");
  transaction->setSuccess(relayReport(weak_from_this(), 1));
  sendRequest(transaction, body, handleInfo(*handle));
}

void RtcSignalChannelMS::stopRoomMediaRelay(const std::string& roomName, int64_t userId) {
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!sessionId_ || !roomId_ || !handleIdPublisher_ || roomName.empty()) return;
    handle = handleIdPublisher_;
  }
  Json::Value body(Json::objectValue);
  body["dest_room_name"] = roomName;
  body["dest_id"] = Json::Int64(userId);
  auto transaction = RtcJanusTransaction::initWithMessage("stop_media_relay");
  transaction->setSuccess(relayReport(weak_from_this(), 2));
  sendRequest(transaction, body, handleInfo(*handle));
}

// Uses the same message and the same report type, 2, as stopping a single relay, with "stopall" in
// place of a room name; the delegate cannot tell the two apart from the report.
void RtcSignalChannelMS::stopRoomMediaRelayAll() {
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!sessionId_ || !handleIdPublisher_) return;
    handle = handleIdPublisher_;
  }
  Json::Value body(Json::objectValue);
  body["stopall"] = true;
  auto transaction = RtcJanusTransaction::initWithMessage("stop_media_relay");
  transaction->setSuccess(relayReport(weak_from_this(), 2));
  sendRequest(transaction, body, handleInfo(*handle));
}
