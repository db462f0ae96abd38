/*
 * Starts a Python collector as a child process, sends reports to it through RtcLogInfoReporter and
 * checks what came over HTTP. The collector prints its port and then a JSON line for a request it
 * got; the fixture reads the port before the test body runs and points the reporter at it. A test
 * reads one request after a report it sends, so sends and reads must stay paired and in order.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "sdk/util/RTCStringEncode.h"
#include "sdk/util/RTCUtilities.h"
#include "support/child_process.h"

namespace {

class RtcLogInfoReporterCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = collector_.WaitFor("port ");
    ASSERT_TRUE(port);
    RtcLogInfoReporter::setCollectorBaseURL("http://127.0.0.1:" + *port);
  }
  // The base URL is set through a static call and would carry over into later tests, so a fixed
  // one is put back here.
  void TearDown() override { RtcLogInfoReporter::setCollectorBaseURL("http://127.0.0.1:8990"); }

  // Gives a null Json::Value when no request line comes. Its fields then read as empty strings, so
  // the caller's expectations fail instead of crashing.
  Json::Value NextRequest() {
    auto line = collector_.WaitFor("request ");
    return line ? dictionaryWithJSONString(*line) : Json::Value();
  }

  // Built with the fixture, before SetUp waits for the port. gtest makes a new fixture for each
  // test, so requests of one test cannot be read by the next.
  testing_support::ChildProcess collector_{
      {"/usr/bin/python3",
       std::string(MRTC_SOURCE_DIR) + "/tests/integration/sdk/report/collector_server.py"}};
};

TEST_F(RtcLogInfoReporterCollectorTest, CollectorDecodesTheExactPrefixAndJson) {
  // A report whose Base64 carries "+", "/" and "=".
  Json::Value report;
  report["sli"]["feedId"] = 7;
  report["sli"]["note"] = ">>>???~~ é";
  const std::string text = jsonStr(report);
  const std::string base64 = base64Encode("[RTC_SLI]" + text);
  // These two check the input itself: without "+" and "/" in the Base64, the comparison of
  // "message" below would pass without testing the URL escaping.
  ASSERT_NE(base64.find_first_of("+"), std::string::npos);
  ASSERT_NE(base64.find_first_of("/"), std::string::npos);

  RtcLogInfoReporter::deliveryDict(report, 3);
  Json::Value got = NextRequest();
  EXPECT_EQ(got["method"].asString(), "GET");
  EXPECT_EQ(got["path"].asString(), "/collect");
  EXPECT_EQ(got["message"].asString(), base64);  // "+" arrived as "+", not as a space
  EXPECT_EQ(got["decoded"].asString(), "[RTC_SLI]" + text);
}

TEST_F(RtcLogInfoReporterCollectorTest, EveryTypeArrivesWithItsPrefix) {
  const std::pair<int, const char*> cases[] = {{0, "[RTC_QUALITY_CONTROL]"},
                                               {4, "[RTC_LOG]"},
                                               {5, "[RTC_ANTI_WEAK]"},
                                               {9, "[RTC_QUALITY_CONTROL]"}};
  // Types 0 and 9 expect the same prefix. The type is printed on failure to tell the cases apart.
  for (const auto& [type, prefix] : cases) {
    RtcLogInfoReporter::delivery("x", type);
    EXPECT_EQ(NextRequest()["decoded"].asString(), std::string(prefix) + "x") << type;
  }
  RtcLogInfoReporter::delivery("", 3);  // an empty text still sends the prefix
  EXPECT_EQ(NextRequest()["decoded"].asString(), "[RTC_SLI]");
}

TEST_F(RtcLogInfoReporterCollectorTest, RoomModelReportsReachTheCollector) {
  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("token"));
  data->userId = 1001;
  auto model = RtcRoomModel::init(data, std::make_shared<RTCSettingContext>());
  model->reportSLI(5, std::string("ENTER_BEGIN"), std::nullopt, std::nullopt, 120, std::nullopt);
  Json::Value got = NextRequest();
  const std::string decoded = got["decoded"].asString();
  // rfind from position 0 can match at the start alone, so this is a prefix test.
  ASSERT_EQ(decoded.rfind("[RTC_SLI]", 0), 0u) << decoded;
  // "[RTC_SLI]" is 9 characters long, and so is "[RTC_LOG]" below; the rest is the JSON envelope.
  Json::Value envelope = dictionaryWithJSONString(decoded.substr(9));
  EXPECT_EQ(envelope["version"].asString(), "v1");
  EXPECT_EQ(envelope["appId"].asString(), "app-1");
  EXPECT_EQ(envelope["userId"].asInt64(), 1001);
  // No room id has been set yet, so the key is left out. After setRoomId(42) the next envelope
  // carries it.
  EXPECT_FALSE(envelope.isMember("roomId"));
  EXPECT_EQ(envelope["message"]["sli"]["feedId"].asInt64(), 5);
  EXPECT_EQ(envelope["message"]["sli"]["e2eDelay"]["duration"].asInt64(), 120);
  EXPECT_EQ(envelope["message"]["sli"]["loginEvent"]["type"].asString(), "ENTER_BEGIN");

  model->setRoomId(42);
  model->reportErrorInfoToServer(5, 9, 555, 440, "HANG_UP", std::nullopt);
  got = NextRequest();
  ASSERT_EQ(got["decoded"].asString().rfind("[RTC_LOG]", 0), 0u);
  envelope = dictionaryWithJSONString(got["decoded"].asString().substr(9));
  // For an error report the message is the plain text, where the SLI report above has a nested
  // object.
  EXPECT_EQ(envelope["message"].asString(), "HANG_UP");
  EXPECT_EQ(envelope["roomId"].asInt64(), 42);
  EXPECT_EQ(envelope["code"].asInt64(), 440);
  model->destroy();
}

}  // namespace
