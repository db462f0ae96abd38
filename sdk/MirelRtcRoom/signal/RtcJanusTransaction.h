#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One request to the signalling server: a random id, one request kind and optional handlers for
// its answer. Made by a request writer on any thread; the handlers run on the reader's thread.
// The blocks are guarded, so they may be set and run from different threads.
class RtcJanusTransaction {
 public:
  using SuccessBlock = std::function<void(const Json::Value& answer)>;
  // (error code or null, error text or null) -> the code to report; 0 reports nothing.
  using ErrorBlock = std::function<int64_t(const Json::Value& errorCode, const Json::Value& errorText)>;

  static constexpr int kTidLength = 12;

  static std::shared_ptr<RtcJanusTransaction> initWithJanus(const std::string& janus);
  static std::shared_ptr<RtcJanusTransaction> initWithMessage(const std::string& message);
  static std::shared_ptr<RtcJanusTransaction> initWithMrtc(const std::string& mrtc);

  // The request's JSON envelope, or null when it cannot be sent (no kind; no session id for a
  // request other than the logins). An info key replaces an envelope key of the same name.
  Json::Value getSignalMessageDictWithSessionId(std::optional<int64_t> sessionId, const Json::Value& body,
                                                const Json::Value& info) const;

  // Runs the error block once with data.error_code and data.error of the dictionary and returns its
  // result; 0 without running anything for a null dictionary or when no block is left.
  int64_t invokeError(const Json::Value& dict);

  const std::string& tid() const { return tid_; }
  const std::string& janus() const { return janus_; }
  const std::string& message() const { return message_; }
  const std::string& mrtc() const { return mrtc_; }

  SuccessBlock success() const;
  void setSuccess(SuccessBlock block);
  ErrorBlock error() const;
  void setError(ErrorBlock block);

 private:
  RtcJanusTransaction();

  const std::string tid_;
  std::string janus_;
  std::string message_;
  std::string mrtc_;
  mutable std::mutex mutex_;
  SuccessBlock success_;
  ErrorBlock error_;
};
