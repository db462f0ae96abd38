// The reader of server messages and the server-error handling of RtcSignalChannelMS.

#include <json/reader.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalLogMask.h"
#include "sdk/util/RTCLogging.h"

namespace {

// The static is built once and never changed, so the reference stays valid for the whole run and
// readers on any thread can share it.
const Json::Value& nullValue() {
  static const Json::Value value;
  return value;
}

// Member of an object; null for anything else, so hostile shapes never reach jsoncpp's asserts.
const Json::Value& member(const Json::Value& value, const char* key) {
  // Because a miss gives null and not an error, calls can be chained: member(member(m,
  // "plugindata"), "data") gives null when either step is absent. A hit refers into the parent
  // value, so the parent must outlive the result.
  if (!value.isObject()) return nullValue();
  const Json::Value* found = value.find(key, key + strlen(key));
  return found ? *found : nullValue();
}

// Tells an absent key from one that is present but null or of the wrong type, which member()
// followed by text() cannot do.
bool has(const Json::Value& value, const char* key) { return value.isObject() && value.isMember(key); }

// A number is not turned into text: a "transaction" sent as 12 reads as an empty string.
std::string text(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// A server id: an integral number, or a double that holds one.
std::optional<int64_t> number(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  // Reached for values above the int64 range, which wrap to a negative number here.
  // processWebrtcUp casts its id back to uint64_t, which restores the same bits.
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  if (value.isDouble()) {
    double d = value.asDouble();
    // The bounds sit just inside the int64 range (about 9.22e18), because casting a double outside
    // it is undefined behaviour. NaN fails both comparisons and ends as nullopt. A fraction is cut
    // off, so 7.9 gives 7.
    if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// Accepts a flag sent as a bool, a number or text. Among strings just "true" counts, so "1" and
// "TRUE" are false, while the number 1 is true; null, arrays and objects are false.
bool truthy(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  if (value.isNumeric()) return value.asDouble() != 0;
  if (value.isString()) return value.asString() == "true";
  return false;
}

// Gives a null value for bad JSON, for nesting past the limit and for valid JSON that is not an
// object, such as "[1]". The caller therefore needs a single check for all of these.
Json::Value parseObject(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    // The reader throws instead of failing when the nesting passes the stack limit.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
  } catch (const Json::Exception&) {
    return Json::Value();
  }
  return value.isObject() ? value : Json::Value();
}

}  // namespace

// Codes inside the range without a case, such as 449, also fall to the default. The "timeout"
// messages do not use this table: they report 400 with their own text.
std::string RtcSignalChannelMS::signallingErrorName(int64_t code) {
  switch (code) {
    case 400: return "RTC_SIGNALLING_KEEPALIVE_TIMEOUT_ERROR";
    case 401: return "RTC_SIGNALLING_LOGIN_PARAMS_ERROR";
    case 436: return "RTC_USERID_ALREADY_EXIST_ERROR";
    case 448: return "RTC_SIGNALLING_INTERNAL_ERROR";
    case 450: return "RTC_SIGNALLING_EXCEED_PUBLISHERS_LIMIT_ERROR";
    case 451: return "RTC_SIGNALLING_PUBLISHER_PARAMS_INCORRECT_ERROR";
    case 452: return "RTC_SIGNALLING_PUBLISHER_USER_NOT_EXISTS_ERROR";
    case 453: return "RTC_SIGNALLING_PUBLISHER_REPEAT_PUBLISH_ERROR";
    case 454: return "RTC_SIGNALLING_SUBSCRIBER_USER_NOT_EXISTS_ERROR";
    case 455: return "RTC_SIGNALLING_SUBSCRIBER_PARAMS_INCORRECT_ERROR";
    case 456: return "RTC_SIGNALLING_REPEAT_SUBSCRIBE_ERROR";
    case 457: return "RTC_SIGNALLING_UNSUBSCRIBE_USER_NOT_EXISTS_ERROR";
    case 458: return "RTC_SIGNALLING_UNSUBSCRIBE_PARAMS_INCORRECT_ERROR";
    case 459: return "RTC_SIGNALLING_UNSUBSCRIBE_USER_NOT_SUBSCRIBED_ERROR";
    case 460: return "RTC_SIGNALLING_SUBSCRIBER_USER_STATE_ERROR";
    case 461: return "RTC_SIGNALLING_UNPUBLISH_USER_NOT_EXISTS_ERROR";
    default: return "unknow error";
  }
}

// Calls the delegate directly on the current thread, with no hop to the main queue. The shared
// pointer from delegate() keeps it alive during the call, and nothing happens when it is gone.
void RtcSignalChannelMS::reportSignalError(int64_t code) {
  if (auto d = delegate()) d->onSignalError(code, signallingErrorName(code));
}

// Entry point for each text message from the transport. Unparsable text, non-objects and an empty
// object are dropped without a report. The pruned flag is looked at per message and picks one of
// two dialects, whose message kinds differ.
void RtcSignalChannelMS::onMessage(const std::string& message) {
  Json::Value dict = parseObject(message);
  if (dict.isNull() || dict.empty()) return;
  if (debugLog()) RTCLogInfo("recv msg: %s", RtcSignalLogMask::maskedJson(dict).c_str());
  try {
    std::string kind = text(member(dict, "janus"));
    if (isPruned()) {
      readPruned(kind, dict);
    } else {
      readStandard(kind, dict);
    }
  } catch (const Json::Exception& e) {
    // Every field is read through type checks; this only keeps a missed one from escaping.
    RTCLogError("signal message dropped: %s", e.what());
  }
}

// Other kinds, such as "event" or "setuped", are ignored in this mode. An "ack" counts as the
// final answer here: it removes the pending entry even if its id is listed for two answers.
void RtcSignalChannelMS::readPruned(const std::string& kind, const Json::Value& message) {
  if (kind == "mrtc_joined") {
    processJoinedMessage(message);
  } else if (kind == "timeout") {
    notifyDelegate([](const auto& d) { d->onSignalError(400, "KeepAlive timeOut"); });
  } else if (kind == "hangup") {
    processHangup(message);
  } else if (kind == "error") {
    handleWssError(message);
  } else if (kind == "ack" || kind == "success") {
    runAnswer(message, false);
  }
}

void RtcSignalChannelMS::readStandard(const std::string& kind, const Json::Value& message) {
  if (kind == "setuped") {
    const Json::Value& data = member(message, "data");
    // Without a data object neither setup handler runs, so the ids already stored stay as they
    // are.
    if (!data.isObject()) return;
    std::string ptype = text(member(data, "ptype"));
    if (ptype == "publisher") {
      processPublisherSetuped(data);
    } else if (ptype == "subscriber") {
      processSubscriberSetuped(message, data);
    }
  } else if (kind == "sessionevent") {
    processSessionEventMessage(message);
  } else if (kind == "event") {
    processPluginEvent(message);
  } else if (kind == "timeout") {
    notifyDelegate([](const auto& d) { d->onSignalError(400, "KeepAlive timeOut"); });
  } else if (kind == "media") {
    if (has(message, "type") && has(message, "receiving")) {
      // Anything that is not "audio" is reported as 1. For example, type "video" with receiving
      // true arrives as onMediaStreamingEvent(1, true), and "audio" with receiving 0 as (2,
      // false).
      int64_t mediaKind = text(member(message, "type")) == "audio" ? 2 : 1;
      bool sending = truthy(member(message, "receiving"));
      notifyDelegate([mediaKind, sending](const auto& d) { d->onMediaStreamingEvent(mediaKind, sending); });
    }
  } else if (kind == "success") {
    runAnswer(message, false);
  } else if (kind == "error") {
    handleWssError(message);
  } else if (kind == "webrtcup") {
    processWebrtcUp(message);
  } else if (kind == "hangup") {
    processHangup(message);
  } else if (kind == "ack") {
    // Passing true keeps a listed entry alive for the "event" that follows, which
    // processPluginEvent matches by the same transaction id.
    runAnswer(message, true);
  }
}

// "ack" and "success": the transaction's success block with the whole answer, then the entry goes
// (an "ack" keeps the ids that expect a second answer).
void RtcSignalChannelMS::runAnswer(const Json::Value& message, bool keepTwiceUse) {
  std::string tid = text(member(message, "transaction"));
  std::shared_ptr<RtcJanusTransaction> transaction;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Answers to unknown or already finished transactions stop here, so a repeated "success" does
    // not run the block twice.
    auto it = transDict_.find(tid);
    if (it == transDict_.end()) return;
    transaction = it->second;
    bool keep = keepTwiceUse && std::find(twiceUseArray_.begin(), twiceUseArray_.end(), tid) != twiceUseArray_.end();
    if (!keep) transDict_.erase(it);
  }
  // Runs after the lock is released, since the block may call the delegate or send a new request.
  // The local shared pointer keeps the transaction alive although the table may have dropped it.
  if (auto success = transaction->success()) success(message);
}

void RtcSignalChannelMS::processHangup(const Json::Value& message) {
  std::string reason = text(member(message, "reason"));
  RTCLogInfo("received hangup, reason: %s", reason.c_str());
  // These two reasons are logged but not passed on. The match is exact, and a message without a
  // reason is still reported as a hangup.
  if (reason == "DTLS alert" || reason == "Detach") return;
  notifyDelegate([](const auto& d) { d->onHangup(); });
}

void RtcSignalChannelMS::processWebrtcUp(const Json::Value& message) {
  std::string ip = text(member(message, "clientUdpIp"));
  // The TCP address is used just when the UDP key is absent. A UDP key that is present but not a
  // string leaves the address empty.
  if (!has(message, "clientUdpIp")) ip = text(member(message, "clientTcpIp"));
  auto sender = number(member(message, "sender"));
  if (!sender || !delegate()) return;
  uint64_t handle = static_cast<uint64_t>(*sender);
  // The weak pointer lets the channel be destroyed while the task waits. The delegate is fetched
  // again when the task runs, because it may have been replaced or released by then.
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  platform::dispatch::DispatchQueue::Main()->Async([weak, handle, ip] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->onMRtcUp(handle, ip);
  });
}

// Finishes the login: stores the three ids, adds the local user's record, announces the join and
// then handles the publishers already in the room. An id that is missing from the answer
// overwrites the stored one with nullopt.
void RtcSignalChannelMS::processPublisherSetuped(const Json::Value& data) {
  std::optional<int64_t> room, session, handle;
  std::shared_ptr<RtcRoomClientData> clientData;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    roomId_ = number(member(data, "room"));
    sessionId_ = number(member(data, "session_id"));
    handleIdPublisher_ = number(member(data, "handle_id"));
    // Copies are taken under the lock so that the delegate and the list code below can be called
    // without holding it.
    room = roomId_;
    session = sessionId_;
    handle = handleIdPublisher_;
    clientData = clientData_;
  }
  if (handle && room && session) {
    // The own record is added before the join is announced, so a delegate that looks the user up
    // from onPublisherJoined finds it.
    if (clientData) allocRoomUserInfo(clientData->userId, clientData->nickName, false, false);
    int64_t h = *handle, r = *room, s = *session;
    notifyDelegate([h, r, s](const auto& d) { d->onPublisherJoined(h, r, s); });
  } else {
    // An answer without the ids would leave the login hanging: report it as a server fault.
    RTCLogError("setuped without %s", !handle ? "handle_id" : !room ? "room" : "session_id");
    notifyDelegate([](const auto& d) { d->onSignalError(448, signallingErrorName(448)); });
  }
  RTCLogInfo("publisher setuped, session id: %lld, publisher id: %lld", static_cast<long long>(session.value_or(0)),
             static_cast<long long>(handle.value_or(0)));
  processPublisherArray(member(data, "publishers"));
}

void RtcSignalChannelMS::processSubscriberSetuped(const Json::Value& message, const Json::Value& data) {
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Room and session ids already set by the publisher's setup are kept; just the gaps are
    // filled. The subscriber handle is replaced each time.
    if (!roomId_) roomId_ = number(member(data, "room"));
    if (!sessionId_) sessionId_ = number(member(data, "session_id"));
    handleIdSubScriber_ = number(member(data, "handle_id"));
    handle = handleIdSubScriber_;
  }
  const Json::Value& streams = member(data, "streams");
  // Done before the jsep check, so the stream list is processed even when the answer carries no
  // offer.
  updateFeedStreams(streams);
  RTCLogInfo("subscriber setuped, subscriber id: %lld", static_cast<long long>(handle.value_or(0)));
  const Json::Value& jsep = member(message, "jsep");
  if (!has(message, "jsep")) return;
  parseRemoteSsrcs(jsep);
  auto infos = MidInfo::infosWithFeedStreamDicts(streams);
  // Comes last so that whatever the stream and SSRC steps record is in place when the delegate
  // acts on the offer. It runs on the calling thread.
  if (auto d = delegate()) d->subscriberHandleRemoteJsep(handle, jsep, infos);
}

// Splits events in two. One whose jsep has a type goes to the delegate as an answer or offer and
// never touches the transaction table; the rest are matched to a pending request by transaction
// id.
void RtcSignalChannelMS::processPluginEvent(const Json::Value& message) {
  const Json::Value& pluginData = member(message, "plugindata");
  const Json::Value& data = member(pluginData, "data");
  const Json::Value& streams = member(data, "streams");
  const Json::Value& jsep = member(message, "jsep");
  if (jsep.isObject() && has(jsep, "type")) {
    std::string type = text(member(jsep, "type"));
    std::optional<int64_t> publisher, subscriber;
    std::shared_ptr<platform::dispatch::DispatchQueue> queue;
    {
      // The lock covers just the copies. Holding it across the Sync calls below could deadlock,
      // because work on that queue may need the same lock from another thread.
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      publisher = handleIdPublisher_;
      subscriber = handleIdSubScriber_;
      queue = rtcSignalQueue_;
    }
    if (type == "answer" && has(data, "configured")) {
      // Needs both the "ok" and a known publisher handle. With "configured" set to "failed", or an
      // answer before the handle is known, the delegate gets error 451 instead of the jsep.
      if (text(member(data, "configured")) == "ok" && publisher) {
        if (auto d = delegate()) d->onPublisherRemoteJsep(*publisher, jsep);
      } else {
        // The publisher would wait for an answer that is not coming.
        RTCLogError("publish configure answered: %s", RtcSignalLogMask::maskedJson(member(data, "configured")).c_str());
        reportSignalError(451);
      }
    } else if (type == "offer" && has(data, "subscribed")) {
      if (text(member(data, "subscribed")) == "ok" && queue) {
        // The lambda captures locals by reference, which holds because Sync returns after the work
        // is done. Turning it into Async would leave dangling references to the message.
        queue->Sync([&] {
          updateFeedStreams(streams);
          parseRemoteSsrcs(jsep);
          auto infos = MidInfo::infosWithFeedStreamDicts(streams);
          if (auto d = delegate()) d->subscriberHandleRemoteJsep(subscriber, jsep, infos);
        });
      }
    } else if (type == "offer" && text(member(data, "unsubscribed")) == "ok" && queue) {
      queue->Sync([&] {
        auto infos = MidInfo::infosWithFeedStreamDicts(streams);
        if (auto d = delegate()) d->unsubscriberHandleRemoteJsep(subscriber, jsep, infos);
      });
    }
    return;
  }
  // An event with neither a jsep type nor "videoroom" is ignored and leaves its transaction
  // pending.
  if (!has(data, "videoroom")) return;
  std::string tid = text(member(message, "transaction"));
  std::shared_ptr<RtcJanusTransaction> transaction;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = transDict_.find(tid);
    if (it != transDict_.end()) transaction = it->second;
    // This is the last answer for an id that expected two, so the id leaves the list together with
    // its table entry.
    twiceUseArray_.erase(std::remove(twiceUseArray_.begin(), twiceUseArray_.end(), tid), twiceUseArray_.end());
    if (it != transDict_.end()) transDict_.erase(it);
  }
  if (!transaction) return;
  if (auto success = transaction->success()) {
    // The block gets just the plugin data here, while runAnswer passes the whole message. A block
    // that is kept after its "ack" therefore sees both shapes and must tell them apart.
    success(pluginData);
  } else if (transaction->error()) {
    // Tried just when there is no success block. The error block reads the answer and returns a
    // code, where 0 means nothing to report; 454, for example, is passed on with its name from
    // signallingErrorName.
    int64_t code = transaction->invokeError(pluginData);
    RTCLogInfo("jt invokeError code:%lld, msg: %s", static_cast<long long>(code),
               RtcSignalLogMask::maskedJson(message).c_str());
    if (code != 0) reportSignalError(code);
  }
}

// Maps session-wide codes to their own delegate calls and returns; other codes are reported and
// then handed to the request's error block. The pending entry is removed first in every case, so a
// later answer with that id finds nothing.
void RtcSignalChannelMS::handleWssError(const Json::Value& wssMessage) {
  const Json::Value& error = member(wssMessage, "error");
  std::string tid = text(member(wssMessage, "transaction"));
  std::shared_ptr<RtcJanusTransaction> transaction;
  std::optional<int64_t> roomId;
  int64_t ownUserId = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = transDict_.find(tid);
    if (it != transDict_.end()) {
      transaction = it->second;
      transDict_.erase(it);
    }
    roomId = roomId_;
    if (clientData_) ownUserId = clientData_->userId;
  }
  if (error.isObject()) {
    // An error object without a numeric code is reported as 0, "unknow error".
    int64_t code = number(member(error, "code")).value_or(0);
    if (code == 505) {
      notifyDelegate([roomId](const auto& d) { d->onRoomDisbanded(roomId); });
      return;
    }
    if (code == 504) {
      notifyDelegate([ownUserId](const auto& d) { d->onUserKickOff(ownUserId); });
      return;
    }
    if (code == 401 || code == 403) {
      platform::Error failure;
      failure.domain = text(member(error, "reason"));
      failure.code = code;
      // The strong reference keeps the channel alive until the queued block has run. A refused
      // login thus goes through onFailed just like a carrier failure, with the server's reason as
      // the error domain.
      auto self = shared_from_this();
      notifyDelegate([self, failure](const auto&) { self->onFailed(failure); });
      return;
    }
    reportSignalError(code);
  }
  if (transaction && transaction->error()) {
    // Also reached when "error" is not an object, in which case nothing was reported above. The
    // returned code is just logged, unlike in processPluginEvent.
    int64_t result = transaction->invokeError(wssMessage);
    RTCLogInfo("jt invokeError code:%lld", static_cast<long long>(result));
  }
}
