#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/sdk/base/mcloud_rtc_logging.h"

// Hands every engine log line at or above `severity` to a block, on the logging thread. One start at
// a time; stop (or destruction) detaches it. The block must not log.
class MCloudRTCCallbackLogger {
 public:
  using MessageHandler = std::function<void(const std::string& message)>;
  using MessageAndSeverityHandler = std::function<void(const std::string& message, MCloudRTCLoggingSeverity severity)>;

  MCloudRTCCallbackLogger();
  ~MCloudRTCCallbackLogger();

  MCloudRTCLoggingSeverity severity = MCloudRTCLoggingSeverityInfo;
  void start(MessageHandler handler);
  void startWithMessageAndSeverityHandler(MessageAndSeverityHandler handler);
  void stop();

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
};
