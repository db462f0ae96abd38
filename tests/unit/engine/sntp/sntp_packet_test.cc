/*
 * Covers the SNTP packet code from bytes to clock offset, together with the process-wide native
 * settings. Requests are built and replies parsed as 48-byte big-endian packets, a reply is
 * accepted only if it answers the request sent, and its time is compared with the local times
 * around the exchange. The settings tests follow the clear list for video transports through both
 * the native singleton and its platform face. Singleton and server address outlast each test, so
 * entries are used up and the default server is put back.
 */
#include "engine/rtc_base/sntp_packet.h"

#include <gtest/gtest.h>

#include "engine/rtc_base/native_setting.h"
#include "engine/sdk/MCloudMRTCSetting.h"

namespace webrtc {
namespace {

TEST(SntpPacket, RequestIsAVersion3ClientPacketCarryingItsTransmitTime) {
  auto request = BuildSntpRequest({0x01020304, 0x05060708});
  // 0x1B is 00 011 011 in bits: leap 0, version 3, mode 3 (client).
  EXPECT_EQ(request[0], 0x1B);
  for (size_t i = 1; i < 40; ++i) EXPECT_EQ(request[i], 0) << i;
  const uint8_t transmit[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(std::equal(std::begin(transmit), std::end(transmit), request.begin() + 40));
}

TEST(SntpPacket, ParsesAServerReplyAndRejectsShortInput) {
  std::array<uint8_t, 48> reply{};
  reply[0] = 0x24;  // LI 0, version 4, mode 4
  reply[1] = 10;
  // Byte 24 is the top byte of the originate seconds, and byte 47 the lowest of the transmit
  // fraction; the two together pin offsets and byte order.
  reply[24] = 0xAA;
  reply[47] = 0x01;
  auto p = SntpPacket::Parse(reply);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->version, 4);
  EXPECT_EQ(p->mode, 4);
  EXPECT_EQ(p->stratum, 10);
  EXPECT_EQ(p->originate.seconds, 0xAA000000u);
  EXPECT_EQ(p->transmit.fraction, 1u);
  EXPECT_FALSE(SntpPacket::Parse(std::span<const uint8_t>(reply.data(), 47)));
  EXPECT_FALSE(SntpPacket::Parse({}));
}

TEST(SntpPacket, TimestampsAndOffsets) {
  // 2026-01-01T00:00:00.500Z: the fraction 2^31 is half a second.
  EXPECT_EQ(NtpTimestampToUnixMs({3976214400u, 0x80000000u}), 1767225600500);
  // 0.123 s has no exact binary fraction, so the conversions have to round: truncating both ways
  // would come back as 122.
  EXPECT_EQ(NtpTimestampToUnixMs(UnixMsToNtpTimestamp(1767225600123)), 1767225600123);
  struct Case {
    // The offset is the server time less the midpoint of `t0` and `t1`. For 500, 1000 and 1002 the
    // midpoint is 1001, giving -501; for 0 and -3 it truncates to -1, giving 5001.
    int64_t server, t0, t1, offset;
  };
  const Case cases[] = {
      {1000, 0, 3, 999},      // the halving truncates toward zero
      {1000, 1000, 1000, 0},  // same clock, instant exchange
      {500, 1000, 1002, -501},
      {5000, 0, -3, 5001},  // a clock step backwards during the exchange
  };
  for (const auto& c : cases) EXPECT_EQ(ComputeSntpOffsetMs(c.server, c.t0, c.t1), c.offset);
}

TEST(SntpPacket, AcceptsOnlyServerRepliesToThisRequest) {
  const NtpTimestamp sent{100, 200};
  SntpPacket good;
  good.mode = 4;
  good.stratum = 2;
  good.originate = sent;
  good.transmit = {300, 1};
  // The unspoiled reply has to pass first, so that each refusal below is due to its one changed
  // field.
  EXPECT_TRUE(IsAcceptableSntpReply(good, sent));
  struct Case {
    const char* name;
    void (*spoil)(SntpPacket&);
  };
  const Case cases[] = {
      {"other originate",
       [](SntpPacket& p) {
         // Off by one in the lowest fraction bit: the echoed time must match the request in full.
         p.originate = {100, 201};
       }},
      {"client mode", [](SntpPacket& p) { p.mode = 3; }},
      {"kiss of death", [](SntpPacket& p) { p.stratum = 0; }},
      {"stratum 16", [](SntpPacket& p) { p.stratum = 16; }},
      {"unsynchronised", [](SntpPacket& p) { p.leap = 3; }},
      {"no transmit time", [](SntpPacket& p) { p.transmit = {}; }},
  };
  for (const auto& c : cases) {
    SntpPacket p = good;
    c.spoil(p);
    EXPECT_FALSE(IsAcceptableSntpReply(p, sent)) << c.name;
  }
}

TEST(NativeSetting, ClearListReportsEachAdditionOnce) {
  NativeSetting* setting = NativeSetting::GetInstance();
  EXPECT_EQ(setting, NativeSetting::GetInstance());
  setting->ClearVideoTransport(7);
  setting->ClearVideoTransport(9);
  setting->ClearVideoTransport(7);
  // Additions are counted, not merged: 7 was added twice, so it can be taken twice and then no
  // more.
  EXPECT_TRUE(setting->TakeClearVideoTransport(7));
  EXPECT_TRUE(setting->TakeClearVideoTransport(7));
  EXPECT_FALSE(setting->TakeClearVideoTransport(7));
  EXPECT_FALSE(setting->TakeClearVideoTransport(8));
  // Drops every pending entry; 9 was added above but never taken.
  setting->DestroyVideoTransport();
  EXPECT_FALSE(setting->TakeClearVideoTransport(9));
  // The high half holds 5 and is cut off, leaving 11.
  MCloudMRTCSetting::clearVideoTransport((int64_t{5} << 32) | 11);  // low 32 bits only
  EXPECT_TRUE(setting->TakeClearVideoTransport(11));
  MCloudMRTCSetting::clearVideoTransport(12);
  MCloudMRTCSetting::destroyVideoTransport();
  EXPECT_FALSE(setting->TakeClearVideoTransport(12));
}

TEST(NativeSetting, PlatformFaceFeaturesAndVersion) {
  EXPECT_EQ(MCloudMRTCSetting::getFeatureList(),
            (std::vector<std::string>{"HAVE_AUDIO_OPUS_CODEC", "HAVE_H264_CODEC", "HAVE_H263_CODEC",
                                      "HAVE_G711_CODEC"}));
  EXPECT_EQ(MCloudMRTCSetting::getGitVersion(), NativeSetting::GetGitVersion());
}

TEST(NativeSetting, OffsetIsUnknownBeforeAnExchangeAndAMissingHostFailsAtOnce) {
  ResetNtpTimeOffsetForTesting();
  // -1 stands for an unknown offset, and a failed sync leaves it that way.
  EXPECT_EQ(GetNtpTimeOffsetMs(), -1);
  SetNtpServer("", 123);
  EXPECT_EQ(SyncNtpTimeOffset(), -1);
  EXPECT_EQ(GetNtpTimeOffsetMs(), -1);
  SetNtpServer(kDefaultNtpServerHost, kDefaultNtpServerPort);
}

}  // namespace
}  // namespace webrtc
