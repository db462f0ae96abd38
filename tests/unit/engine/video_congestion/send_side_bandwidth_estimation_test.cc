#include "engine/modules/congestion_controller/goog_cc/send_side_bandwidth_estimation.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

// 80 packets a second, fed back every 100 ms in messages of eight; every `lose_every`-th packet
// is lost (0: none). Arrivals keep a constant offset from the send times: no delay trend.
uint32_t RunSeconds(SendSideBandwidthEstimation& bwe, int seconds, int lose_every) {
  uint16_t seq = 0;
  for (int64_t t = 0; t < seconds * 1000; t += 100) {
    rtcp::TransportFeedback fb;
    const uint16_t base = seq;
    for (int i = 0; i < 8; ++i, ++seq) bwe.OnPacketSent(seq, 1000, t + i * 10);
    bool based = false;
    for (uint16_t s = base; s != seq; ++s) {
      if (lose_every && s % lose_every == 0) continue;
      const int64_t arrival_us = (t + (s - base) * 10 + 20) * 1000;
      if (!based) fb.SetBase(base, arrival_us);
      based = true;
      fb.AddReceivedPacket(s, arrival_us);
    }
    bwe.OnTransportFeedback(fb, t + 120);
  }
  return bwe.target_bps();
}

TEST(SendSideBandwidthEstimation, FollowsTheLossOfTheWindowNotOfEachMessage) {
  struct Case {
    int lose_every;
    const char* expect;
  } cases[] = {{0, "grows"}, {20, "holds"}, {4, "falls"}};
  for (const auto& c : cases) {
    SendSideBandwidthEstimation bwe(800000, 100000, 2500000);
    const uint32_t after = RunSeconds(bwe, 8, c.lose_every);
    SCOPED_TRACE(c.expect);
    if (std::string(c.expect) == "grows") EXPECT_GT(after, 1000000u);
    // 5% loss: many messages show 12.5%, yet the window's 5% neither cuts nor grows.
    if (std::string(c.expect) == "holds") EXPECT_EQ(after, 800000u);
    if (std::string(c.expect) == "falls") EXPECT_LT(after, 400000u);
  }
}

TEST(SendSideBandwidthEstimation, LossCutsWaitTheDecreaseIntervalPlusTheRoundTrip) {
  SendSideBandwidthEstimation quick(800000, 50000, 2500000);
  SendSideBandwidthEstimation far(800000, 50000, 2500000);
  far.SetRtt(2000);
  const uint32_t quick_after = RunSeconds(quick, 8, 4);
  const uint32_t far_after = RunSeconds(far, 8, 4);
  EXPECT_LT(quick_after, 200000u);
  EXPECT_GT(far_after, quick_after * 3 / 2);
}

TEST(SendSideBandwidthEstimation, RoundTripBackOffWhileSendingWithoutFeedback) {
  for (bool sending : {true, false}) {
    SendSideBandwidthEstimation bwe(800000, 50000, 2500000);
    bwe.SetRtt(100);
    RunSeconds(bwe, 1, 0);  // feedback until 1 s
    const uint32_t before = bwe.target_bps();
    uint16_t seq = 1000;
    for (int64_t t = 1000; t <= 6000; t += 100) {
      if (sending) bwe.OnPacketSent(seq++, 1000, t);
      bwe.Process(t);
    }
    if (!sending) {
      EXPECT_EQ(bwe.target_bps(), before);  // nothing sent: the silence says nothing
      continue;
    }
    EXPECT_GT(bwe.CorrectedRtt(6000), SendSideBandwidthEstimation::kRttLimitMs);
    // Back-offs once the corrected round trip passed 3 s (from about 4 s on), one a second.
    EXPECT_LE(bwe.target_bps(), static_cast<uint32_t>(before * 0.8 * 0.8) + 1);
    EXPECT_GE(bwe.target_bps(), static_cast<uint32_t>(before * 0.8 * 0.8 * 0.8) - 1);
  }
}

}  // namespace
}  // namespace webrtc
