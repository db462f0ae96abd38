/*
 * Sends two lines through the SDK log function and checks that the callback logger gets only the
 * one at or above its own severity, with its text and severity kept.
 */
#include "engine/sdk/base/mcloud_rtc_logging.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCCallbackLogger.h"

namespace {

// SDK lines written through the layer's log function reach the engine's loggers unchanged.
TEST(MCloudRTCLogging, SdkLinesReachTheCallbackLogger) {
  std::mutex mutex;
  std::vector<std::pair<std::string, MCloudRTCLoggingSeverity>> lines;
  MCloudRTCCallbackLogger logger;
  logger.severity = MCloudRTCLoggingSeverityWarning;
  logger.startWithMessageAndSeverityHandler([&](const std::string& m, MCloudRTCLoggingSeverity s) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(m, s);
  });
  // Opens the global level fully, so that the logger's Warning threshold is what holds back the
  // Info line.
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
  MCloudRTCLogEx(MCloudRTCLoggingSeverityInfo, "(a.cc:1 f): below the logger");
  MCloudRTCLogEx(MCloudRTCLoggingSeverityError, "(a.cc:2 f): reaches it");
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityError);
  logger.stop();
  std::lock_guard<std::mutex> lock(mutex);
  // The logger is stopped before the count is taken, and no other engine line of Warning or above
  // may arrive while it runs.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].first.find("(a.cc:2 f): reaches it"), std::string::npos);
  EXPECT_EQ(lines[0].first.find("(logging"), std::string::npos);  // no second prefix
  EXPECT_EQ(lines[0].second, MCloudRTCLoggingSeverityError);
}

}  // namespace
