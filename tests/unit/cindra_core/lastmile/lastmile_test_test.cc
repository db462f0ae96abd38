#include "cindra_core/source/lastmile/LastmileTest.h"

#include <gtest/gtest.h>

#include "cindra_core/source/lastmile/lastmile_reply.h"

namespace {

TEST(LastmileTest, ScheduleFollowsTheClampedUplink) {
  struct Case {
    uint32_t uplink, clamped, per_tick, total, payload;
  } cases[] = {
      {50, 100, 2, 200, 19},     {1000, 1000, 2, 200, 1144}, {1001, 1001, 20, 2000, 19},
      {6000, 5000, 20, 2000, 519},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uplink);
    LastmileTest t(nullptr, c.uplink, 0, 1, nullptr);
    EXPECT_EQ(t.uplink_kbps(), c.clamped);
    EXPECT_EQ(t.packets_per_tick(), c.per_tick);
    EXPECT_EQ(t.total_packets(), c.total);
    EXPECT_EQ(t.payload_size(), c.payload);
  }
  EXPECT_EQ(LastmileTest(nullptr, 100, 1000, 1, nullptr).expected_downlink(), 200u);
  EXPECT_EQ(LastmileTest(nullptr, 100, 1001, 1, nullptr).expected_downlink(), 2000u);
  EXPECT_EQ(LastmileTest(nullptr, 100, 0, 1, nullptr).expected_downlink(), 200u);
}

TEST(LastmileTest, GradeTable) {
  struct Case {
    uint32_t avg, jitter, quality;
  } cases[] = {{55, 0, 5}, {25, 0, 3}, {10, 0, 1}, {11, 0, 2}, {31, 0, 4},
               {5, 700, 3}, {5, 1500, 4}, {5, 2500, 5}, {35, 700, 4}};
  for (const auto& c : cases) EXPECT_EQ(LastmileTest::grade(c.avg, c.jitter), c.quality) << c.avg << "/" << c.jitter;
}

TEST(LastmileTest, RttAndJitterFromSamples) {
  uint32_t up = 7, down = 7;
  LastmileTest::jitters({{1000, 50000, 1030}}, &up, &down);
  EXPECT_EQ(up, 0u);
  EXPECT_EQ(down, 0u);
  // Second probe acknowledged 100 ms late by the server clock: uplink variation 100.
  std::vector<LastmileTest::Sample> s = {{1000, 5000, 1020}, {1020, 5120, 1160}};
  EXPECT_EQ(LastmileTest::mean_rtt(s), (20u + 140u) / 2);
  LastmileTest::jitters(s, &up, &down);
  EXPECT_EQ(up, 100u);
  EXPECT_EQ(down, 20u);
}

TEST(LastmileReply, ParsesTheListedFieldsAndRefusesShortDatagrams) {
  uint8_t d[40] = {0};
  d[13] = 1;
  d[16] = 3;
  d[19] = 7;
  d[21] = 6;
  d[24] = 0x01, d[27] = 0x02;
  d[31] = 9;
  d[32] = 127, d[35] = 1;
  d[36] = 0x12, d[37] = 0x34;
  auto r = LastmileReply::Parse(d, sizeof d);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, 1);
  EXPECT_EQ(r->type, 3);
  EXPECT_EQ(r->prob, 7);
  EXPECT_EQ(r->ack_seq, 6);
  EXPECT_EQ(r->ackts, 0x01000002u);
  EXPECT_EQ(r->sendts, 9u);
  EXPECT_EQ(r->address, 0x7f000001u);
  EXPECT_EQ(r->port, 0x1234);
  EXPECT_FALSE(LastmileReply::Parse(d, 39));
}

TEST(LastmileReply, ProbeHeaderLayout) {
  uint8_t h[64];
  LastmileProbeHeader::Write(h, 0x0102030405060708ull, 0x0a0b, 2, 0x11223344, 100, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "MRTC");
  EXPECT_EQ(h[4], 1);
  EXPECT_EQ(h[11], 8);
  EXPECT_EQ(h[13], 1);
  EXPECT_EQ(h[14], 0x0a);
  EXPECT_EQ(h[15], 0x0b);
  EXPECT_EQ(h[17], 2);
  EXPECT_EQ(h[20], 0x11);
  EXPECT_EQ(h[27], 100);
  EXPECT_EQ((h[30] << 8) | h[31], 1000);
}

}  // namespace
