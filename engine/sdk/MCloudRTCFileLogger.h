#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sdk/base/mcloud_rtc_logging.h"

enum MCloudRTCFileLoggerRotationType : int {
  MCloudRTCFileLoggerTypeCall = 0,  // keeps the first file of the call and rotates the rest
  MCloudRTCFileLoggerTypeApp = 1,   // rotates every file
};

// Writes engine log lines at or above `severity` to files in a directory, at most `maxFileSize` bytes
// spread over rotating files. Log lines are written as they come (secrets are masked by the loggers).
class MCloudRTCFileLogger {
 public:
  static constexpr uint64_t kDefaultMaxFileSize = 10 * 1024 * 1024;
  static constexpr int kRotatingFiles = 3;

  MCloudRTCFileLogger(std::string dirPath, uint64_t maxFileSize = kDefaultMaxFileSize,
                      MCloudRTCFileLoggerRotationType rotationType = MCloudRTCFileLoggerTypeCall);
  ~MCloudRTCFileLogger();

  MCloudRTCLoggingSeverity severity = MCloudRTCLoggingSeverityInfo;
  bool shouldDisableBuffering = false;
  MCloudRTCFileLoggerRotationType rotationType() const { return rotation_type_; }

  void start();
  void stop();
  // Every file's content, oldest first; empty while running.
  std::vector<uint8_t> logData();

 private:
  class Sink;
  std::string dir_;
  uint64_t max_file_size_;
  MCloudRTCFileLoggerRotationType rotation_type_;
  std::unique_ptr<Sink> sink_;
};
