#include "sdk/util/RTCRoomUtils.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/dispatch/simulated_clock.h"
#include "sdk/util/RTCBitrateTracker.h"

namespace {

using namespace std::chrono_literals;

TEST(RTCRoomUtils, KeyExchangeMethodNames) {
  EXPECT_EQ(RTCRoomUtils::keyExchangeMethodToString(3), "none");
  EXPECT_EQ(RTCRoomUtils::keyExchangeMethodToString(2), "sdes");
  for (int64_t other : {0, 1, 4, -1})
    EXPECT_EQ(RTCRoomUtils::keyExchangeMethodToString(other), "dtls");
}

TEST(RTCRoomUtils, MediaTypeCodes) {
  EXPECT_EQ(RTCRoomUtils::getMediaType("video"), 1);
  EXPECT_EQ(RTCRoomUtils::getMediaType("audio"), 2);
  EXPECT_EQ(RTCRoomUtils::getMediaType("data"), 3);
  EXPECT_EQ(RTCRoomUtils::getMediaType("screen"), 1);
  EXPECT_EQ(RTCRoomUtils::getMediaType(""), 0);
  EXPECT_EQ(RTCRoomUtils::getMediaType(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(RTCRoomUtils::getMediaType(Json::Value()), 0);
  EXPECT_EQ(RTCRoomUtils::getMediaType(Json::Value(2)), 0);
  EXPECT_EQ(RTCRoomUtils::getMediaType(Json::Value("audio")), 2);
}

TEST(RTCRoomUtils, CurrentTimeIsWallClockMilliseconds) {
  uint64_t now = RTCRoomUtils::currentTime();
  uint64_t system = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  EXPECT_LE(system - now, 1000u);
  auto clock = std::make_shared<platform::dispatch::SimulatedClock>(1h, 1000);
  platform::dispatch::ScopedClock scoped(clock);
  clock->AdvanceBy(1500ms);
  EXPECT_EQ(RTCRoomUtils::currentTime(), 2500u);
}

TEST(RTCBitrateTracker, RatesFromCountersOnTheMediaClock) {
  auto clock = std::make_shared<platform::dispatch::SimulatedClock>();
  platform::dispatch::ScopedClock scoped(clock);
  RTCBitrateTracker tracker;
  EXPECT_EQ(tracker.bitrate(), 0);
  tracker.updateBitrateWithCurrentByteCount("a", 1000);
  clock->AdvanceBy(2s);
  tracker.updateBitrateWithCurrentByteCount("a", 3000);
  EXPECT_EQ(tracker.mutableDicts().at("a")._bitrateCur, 8000);
  clock->AdvanceBy(2s);
  tracker.updateBitrateWithCurrentByteCount("a", 3000);  // no growth: the stream stopped
  EXPECT_EQ(tracker.mutableDicts().at("a")._bitrateCur, 0);
  clock->AdvanceBy(1s);
  tracker.updateBitrateWithCurrentByteCount("a", 2000);  // went back: a counter started again
  EXPECT_EQ(tracker.mutableDicts().at("a")._prevByteCount, 2000);
  EXPECT_EQ(tracker.mutableDicts().at("a")._bitrateCur, 0);
  clock->AdvanceBy(1s);
  tracker.updateBitrateWithCurrentByteCount("a", 3000);  // and counts on from there
  EXPECT_EQ(tracker.mutableDicts().at("a")._bitrateCur, 8000);
  tracker.updateBitrateWithCurrentByteCount("b", 0);
  clock->AdvanceBy(4s);
  tracker.updateBitrateWithCurrentByteCount("b", 1000);  // 8000 bits in 4 s
  tracker.updateBitrateWithCurrentByteCount("b", 5000);  // same instant: ignored, no infinity
  EXPECT_EQ(tracker.mutableDicts().at("b")._bitrateCur, 2000);
  EXPECT_EQ(tracker.bitrateString(), "10Kbps");
  EXPECT_EQ(tracker.bitrate(), 10000);
}

TEST(RTCBitrateTracker, TextBothWays) {
  EXPECT_EQ(RTCBitrateTracker::bitrateStringForBitrate(1000000), "1000Kbps");
  EXPECT_EQ(RTCBitrateTracker::bitrateStringForBitrate(1000), "1000bps");
  EXPECT_EQ(RTCBitrateTracker::bitrateStringForBitrate(1500000), "1.50Mbps");
  EXPECT_EQ(RTCBitrateTracker::bitrateStringForBitrate(0), "0bps");
  EXPECT_EQ(RTCBitrateTracker::bitrateStringToInt("1.50Mbps"), 1500000);
  EXPECT_EQ(RTCBitrateTracker::bitrateStringToInt("800Kbps"), 800000);
  EXPECT_EQ(RTCBitrateTracker::bitrateStringToInt("640bps"), 640);
  EXPECT_EQ(RTCBitrateTracker::bitrateStringToInt(std::nullopt), std::nullopt);
  EXPECT_EQ(RTCBitrateTracker::bitrateStringToInt("junk"), 0);
  for (double rate : {0.0, 640.0, 1000.0, 1001.0, 800000.0, 1000000.0, 2345678.0}) {
    auto back =
        RTCBitrateTracker::bitrateStringToInt(RTCBitrateTracker::bitrateStringForBitrate(rate));
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(static_cast<double>(*back), rate, rate * 0.005 + 1) << rate;
  }
}

}  // namespace
