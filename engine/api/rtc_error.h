/*
 * Lets a call report success or failure as a value: an error type with an optional message, NONE
 * meaning success.
 */
#pragma once

#include <string>
#include <utility>

namespace webrtc {

enum class RTCErrorType {
  NONE,
  UNSUPPORTED_OPERATION,
  UNSUPPORTED_PARAMETER,
  INVALID_PARAMETER,
  INVALID_RANGE,
  SYNTAX_ERROR,
  INVALID_STATE,
  INVALID_MODIFICATION,
  NETWORK_ERROR,
  RESOURCE_EXHAUSTED,
  INTERNAL_ERROR,
};

class RTCError {
 public:
  RTCError() = default;
  // Not explicit, so a bare RTCErrorType converts implicitly; success depends on the type alone,
  // whatever the message.
  RTCError(RTCErrorType type, std::string message = "") : type_(type), message_(std::move(message)) {}
  static RTCError OK() { return RTCError(); }
  RTCErrorType type() const { return type_; }
  const std::string& message() const { return message_; }
  bool ok() const { return type_ == RTCErrorType::NONE; }

 private:
  RTCErrorType type_ = RTCErrorType::NONE;
  std::string message_;
};

}  // namespace webrtc
