#pragma once

#include <cerrno>
#include <functional>
#include <string>

#include "engine/rtc_base/logging.h"

namespace cricket {

// Sends one packet, trying it up to three times in a row when the first attempt finds the host
// unreachable; logs at most five consecutive failures. Owned by its port, used on its thread.
class UdpSendRetry {
 public:
  static constexpr int kRetryAttempts = 3;
  static constexpr int kMaxLoggedFailures = 5;

  // `send` returns bytes sent or negative; `error` the socket error after a failure.
  int Send(const std::string& who, size_t size, const std::function<int()>& send,
           const std::function<int()>& error) {
    int result = -1;
    attempts_made_ = 0;
    for (int i = 0; i < send_attempts_; ++i) {
      ++attempts_made_;
      result = send();
      if (result >= 0) {
        error_count_ = 0;
        break;  // A packet that got out is not sent again.
      }
      const int err = error();
      last_error_ = err;
      if (error_count_ < kMaxLoggedFailures) {
        ++error_count_;
        RTC_LOG(LS_ERROR) << who << ": UDP send of " << size << " bytes failed with error " << err;
      }
      if (err == EHOSTUNREACH && i == 0) {
        RTC_LOG(LS_ERROR) << who << ": UDP send of " << size << " bytes failed with error " << err
                          << " , retry 3 times";
        send_attempts_ = kRetryAttempts;
      }
    }
    send_attempts_ = 1;
    return result;
  }
  // Sends of the latest packet.
  int attempts_made() const { return attempts_made_; }
  // Socket error of the latest failed send.
  int last_error() const { return last_error_; }

 private:
  int send_attempts_ = 1;
  int error_count_ = 0;
  int attempts_made_ = 0;
  int last_error_ = 0;
};

}  // namespace cricket
