// Publishing requests of RtcSignalChannelMS: "configure" with the publisher's offer, "unpublish".

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCLogging.h"

// Copies what it needs from the channel under mutex_, builds a JSON body plus an envelope naming
// the handle, and passes both with a transaction to sendRequest once the lock is released. An
// offer without a handle, SDP or session is logged and dropped, and the caller gets no result.
// Replies come back through the transaction's callbacks; for unpublishing, the success callback is
// what turns the local user's stream state off, so that state changes with the server's reply and
// not with the call.
void RtcSignalChannelMS::publisherCreateOffer(std::optional<int64_t> handleId,
                                              std::shared_ptr<RtcSubscribingStreamInfoMS> streamInfo,
                                              const std::string& sdp) {
  std::string nickName;
  bool haveSession;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    haveSession = sessionId_.has_value();
    if (clientData_) nickName = clientData_->nickName;
  }
  if (!handleId || sdp.empty() || !haveSession) {
    RTCLogError("publish stream param error");
    return;
  }
  Json::Value body(Json::objectValue);
  if (streamInfo && !streamInfo->midInfoList.empty()) {
    Json::Value streams = streamInfo->getSignalInfo();
    if (streams.isArray() && !streams.empty()) body["streams"] = streams;
  }
  if (!nickName.empty()) body["display"] = nickName;
  Json::Value jsep(Json::objectValue);
  jsep["key"] = "offer";
  jsep["sdp"] = sdp;
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(*handleId);
  info["jsep"] = jsep;
  auto transaction = RtcJanusTransaction::initWithMessage("configure");
  // A refused publication would otherwise leave the publisher waiting for an answer that never comes.
  transaction->setError([](const Json::Value& code, const Json::Value& error) -> int64_t {
    RTCLogError("publish configure refused: %s", error.isString() ? error.asCString() : "");
    // A null code gives 0 and any other value gives 451, so a refusal with 432 returns 451.
    return code.isNull() ? 0 : 451;
  });
  sendRequest(transaction, body, info);
}

void RtcSignalChannelMS::unpublishWithHandleId(std::optional<int64_t> handleId) {
  if (!handleId) return;
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(*handleId);
  auto transaction = RtcJanusTransaction::initWithMessage("unpublish");
  // Held weakly, so a pending transaction does not keep the channel alive; a reply after its end
  // does nothing.
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  transaction->setSuccess([weak](const Json::Value&) {
    auto self = weak.lock();
    if (!self) return;
    std::optional<int64_t> own;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      if (self->clientData_) own = self->clientData_->userId;
    }
    self->setUserStreamState(false, own);
    RTCLogInfo("unpublish success");
  });
  sendRequest(transaction, Json::Value(), info);
}
