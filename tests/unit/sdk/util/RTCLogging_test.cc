#include "sdk/util/RTCLogging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Captured {
  MCloudRTCLoggingSeverity severity;
  std::string line;
};

class RTCLoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = MCloudRTCGetMinDebugLogLevel();
    MCloudRTCSetLogSink([this](MCloudRTCLoggingSeverity s, const std::string& l) {
      lines_.push_back({s, l});
    });
  }
  void TearDown() override {
    MCloudRTCSetLogSink(nullptr);
    MCloudRTCSetMinDebugLogLevel(saved_);
  }
  MCloudRTCLoggingSeverity saved_;
  std::vector<Captured> lines_;
};

void LogFromAFunction() { RTCLogWarning("value %d and %s", 7, "text"); }

TEST_F(RTCLoggingTest, PrefixesLastPathComponentLineAndFunction) {
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
  int line = __LINE__ - 4;  // the line of RTCLogWarning above
  LogFromAFunction();
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].severity, MCloudRTCLoggingSeverityWarning);
  EXPECT_EQ(lines_[0].line,
            "(RTCLogging_test.cc:" + std::to_string(line) + " LogFromAFunction): value 7 and text");
}

TEST_F(RTCLoggingTest, DropsLinesBelowTheMinimumSeverity) {
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityError);
  RTCLogVerbose("v");
  RTCLogInfo("i");
  RTCLogWarning("w");
  RTCLogError("e");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].severity, MCloudRTCLoggingSeverityError);
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
  RTCLogVerbose("v");
  EXPECT_EQ(lines_.size(), 2u);
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityNone);
  RTCLogError("e");
  EXPECT_EQ(lines_.size(), 2u);
}

TEST_F(RTCLoggingTest, FileNameIsTheLastPathComponent) {
  EXPECT_STREQ(RTCLogFileName("a/b/RTCClient.cc"), "RTCClient.cc");
  EXPECT_STREQ(RTCLogFileName("RTCClient.cc"), "RTCClient.cc");
  EXPECT_STREQ(RTCLogFileName("/x/"), "");
  std::string long_body(5000, 'x');
  EXPECT_EQ(RTCLogPrefixed("d/f.cc", 3, "fn", "%s", long_body.c_str()),
            "(f.cc:3 fn): " + long_body);
}

}  // namespace
