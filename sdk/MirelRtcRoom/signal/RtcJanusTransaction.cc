#include "sdk/MirelRtcRoom/signal/RtcJanusTransaction.h"

#include "sdk/util/RTCStringEncode.h"

RtcJanusTransaction::RtcJanusTransaction() : tid_(randomStringWithLength(kTidLength)) {}

std::shared_ptr<RtcJanusTransaction> RtcJanusTransaction::initWithJanus(const std::string& janus) {
  std::shared_ptr<RtcJanusTransaction> t(new RtcJanusTransaction());
  t->janus_ = janus;
  return t;
}

std::shared_ptr<RtcJanusTransaction> RtcJanusTransaction::initWithMessage(const std::string& message) {
  std::shared_ptr<RtcJanusTransaction> t(new RtcJanusTransaction());
  t->message_ = message;
  return t;
}

std::shared_ptr<RtcJanusTransaction> RtcJanusTransaction::initWithMrtc(const std::string& mrtc) {
  std::shared_ptr<RtcJanusTransaction> t(new RtcJanusTransaction());
  t->mrtc_ = mrtc;
  return t;
}

Json::Value RtcJanusTransaction::getSignalMessageDictWithSessionId(std::optional<int64_t> sessionId,
                                                                   const Json::Value& body,
                                                                   const Json::Value& info) const {
  if (message_.empty() && janus_.empty() && mrtc_.empty()) return Json::Value();
  Json::Value fullBody = body.isObject() ? body : Json::Value(Json::objectValue);
  Json::Value envelope(Json::objectValue);
  envelope["transaction"] = tid_;
  if (janus_ != "setup" && mrtc_ != "mrtc_join") {
    if (!sessionId) return Json::Value();
    envelope["session_id"] = Json::Int64(*sessionId);
  }
  if (!janus_.empty()) {
    envelope["janus"] = janus_;
  } else if (!mrtc_.empty()) {
    envelope["mrtc"] = mrtc_;
  } else {
    envelope["janus"] = "message";
    fullBody["request"] = message_;
  }
  if (!fullBody.empty()) envelope["body"] = fullBody;
  if (info.isObject()) {
    for (const auto& key : info.getMemberNames()) envelope[key] = info[key];
  }
  return envelope;
}

int64_t RtcJanusTransaction::invokeError(const Json::Value& dict) {
  if (dict.isNull()) return 0;
  ErrorBlock block;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    block = std::move(error_);
    error_ = nullptr;
  }
  if (!block) return 0;
  Json::Value code, text;
  if (dict.isObject() && dict["data"].isObject()) {
    code = dict["data"]["error_code"];
    text = dict["data"]["error"];
  }
  return block(code, text);
}

RtcJanusTransaction::SuccessBlock RtcJanusTransaction::success() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return success_;
}

void RtcJanusTransaction::setSuccess(SuccessBlock block) {
  std::lock_guard<std::mutex> lock(mutex_);
  success_ = std::move(block);
}

RtcJanusTransaction::ErrorBlock RtcJanusTransaction::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void RtcJanusTransaction::setError(ErrorBlock block) {
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = std::move(block);
}
