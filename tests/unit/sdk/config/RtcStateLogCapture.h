/*
 * Gathers SDK log lines and console lines into one mutex-guarded list that a test can search. The
 * constructor lowers the log threshold and installs both sinks, and the destructor removes them,
 * so an instance covers exactly its own scope.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/foundation/console.h"

// Collects the SDK log lines and the console lines written while it lives.
class RtcStateLogCapture {
 public:
  RtcStateLogCapture() : previous_(MCloudRTCGetMinDebugLogLevel()) {
    MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
    MCloudRTCSetLogSink([this](MCloudRTCLoggingSeverity, const std::string& line) { add(line); });
    platform::foundation::SetConsoleSink([this](const std::string& line) { add(line); });
  }
  ~RtcStateLogCapture() {
    // The sinks call add() through a bare this, so both go before the members they write to are
    // destroyed.
    MCloudRTCSetLogSink(nullptr);
    platform::foundation::SetConsoleSink(nullptr);
    MCloudRTCSetMinDebugLogLevel(previous_);
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  size_t count(const std::string& needle) const {
    // Searches a copy, so the lock is not held meanwhile. A line that holds the needle twice
    // counts once.
    auto all = lines();
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  }
  bool contains(const std::string& needle) const { return count(needle) > 0; }
  std::string joined() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }

 private:
  void add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }

  MCloudRTCLoggingSeverity previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
