#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cindra_core/source/sdp/srs_h264_fmtp.h"
#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

const char kHead[] = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

std::string RoundTrip(const std::string& body, int expect_status = 0) {
  SrsSdp sdp;
  EXPECT_EQ(sdp.parse(kHead + body), 0);
  std::ostringstream os;
  EXPECT_EQ(sdp.encode(os), expect_status);
  return os.str();
}

TEST(SrsSdpEncode, FixedOrder) {
  std::string out = RoundTrip(
      "a=msid-semantic: WMS s\r\na=group:BUNDLE 0\r\na=ice-lite\r\n"
      "m=audio 9/2 RTP/SAVPF 111 0\r\na=rtcp-mux\r\na=sendrecv\r\na=rtpmap:111 opus/48000/2\r\n"
      "a=rtcp-fb:* nack\r\na=ssrc:7 cname:c\r\na=mid:0\r\na=extmap:3 urn:c\r\na=extmap:1/recvonly urn:a\r\n"
      "a=crypto:5 AES_CM_128_HMAC_SHA1_80 inline:KEY\r\na=setup:actpass\r\na=ice-ufrag:u\r\n"
      "a=rtpmap:0 PCMU/0\r\na=fmtp:111 minptime=10; useinbandfec=1\r\n");
  EXPECT_EQ(out,
            "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
            "a=group:BUNDLE 0\r\na=msid-semantic: WMS s\r\na=ice-lite\r\n"
            "m=audio 9/2 RTP/SAVPF 111 0\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:u\r\n"
            "a=crypto:0 AES_CM_128_HMAC_SHA1_80 inline:KEY\r\na=setup:actpass\r\na=mid:0\r\n"
            "a=extmap:1/recvonly urn:a\r\na=extmap:3 urn:c\r\na=sendrecv\r\na=rtcp-mux\r\n"
            "a=rtcp-fb:* nack\r\na=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10; useinbandfec=1\r\n"
            "a=rtpmap:0 PCMU/0\r\na=ssrc:7 cname:c\r\n");
}

TEST(SrsSdpEncode, PayloadWithoutRtpmapIsSkipped) {
  std::string out = RoundTrip("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nm=audio 9 RTP/AVP 5\r\n");
  EXPECT_NE(out.find("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"), std::string::npos);
  EXPECT_NE(out.find("m=audio 9 RTP/AVP 5\r\n"), std::string::npos);
  EXPECT_EQ(out.find("a=rtpmap"), std::string::npos);
}

TEST(SrsSdpEncode, SsrcZeroFailsAfterEarlierSections) {
  std::string out = RoundTrip("m=audio 9 RTP/AVP 0\r\na=ssrc:1 cname:a\r\nm=video 9 RTP/AVP 96\r\na=ssrc:0 cname:b\r\n",
                              100);
  EXPECT_NE(out.find("a=ssrc:1 cname:a\r\n"), std::string::npos);
  EXPECT_EQ(out.find("a=ssrc:0"), std::string::npos);
}

TEST(SrsSdpEncode, InvalidGroupFails) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(std::string(kHead) + "m=video 9 RTP/AVP 96\r\n"), 0);
  sdp.media_descs[0].ssrc_groups.emplace_back("FID", std::vector<uint32_t>{});
  std::ostringstream os;
  EXPECT_EQ(sdp.encode(os), 100);
  sdp.media_descs[0].ssrc_groups[0] = SrsSSRCGroup("", {1});
  std::ostringstream os2;
  EXPECT_EQ(sdp.encode(os2), 100);
}

TEST(SrsSdpEncode, GbSsrcIsOneYLine) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(std::string(kHead) + "m=video 9 RTP/AVP 96\r\ny=0100000001\r\n"), 0);
  std::ostringstream os;
  ASSERT_EQ(sdp.encode(os), 0);
  EXPECT_NE(os.str().find("y=0100000001\r\n"), std::string::npos);
  EXPECT_EQ(os.str().find("a=ssrc"), std::string::npos);
  sdp.media_descs[0].ssrc_infos[0].cname.clear();
  std::ostringstream os2;
  ASSERT_EQ(sdp.encode(os2), 0);
  EXPECT_NE(os2.str().find("y=100000001\r\n"), std::string::npos);
}

TEST(SrsSdpUpdate, IpPort) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(std::string(kHead) +
                      "m=audio 9 RTP/AVP 0\r\na=candidate:1 1 udp 5 10.0.0.1 8610 typ host\r\n"
                      "m=video 9 RTP/AVP 96\r\nc=IN IP4 10.0.0.1/127\r\n"
                      "a=candidate:1 1 udp 5 10.0.0.1 8610 typ host generation 0\r\n"),
            0);
  EXPECT_EQ(sdp.update_ip_port("127.0.0.1", 4000), 0);
  EXPECT_EQ(sdp.unicast_address, "127.0.0.1");
  EXPECT_EQ(sdp.media_descs[0].session_info.candidate, "1 1 udp 5 127.0.0.1 4000 typ host");
  EXPECT_EQ(sdp.media_descs[0].connection, "c=IN IP4 127.0.0.1");
  EXPECT_EQ(sdp.media_descs[1].session_info.candidate, "1 1 udp 5 10.0.0.1 8610 typ host generation 0");
  EXPECT_EQ(sdp.media_descs[1].connection, "c=IN IP4 127.0.0.1");

  sdp.media_descs[0].connection = "c=IN IP4";
  sdp.unicast_address = "x";
  EXPECT_EQ(sdp.update_ip_port("127.0.0.2", 1), -1);
  EXPECT_EQ(sdp.unicast_address, "x");
  EXPECT_EQ(sdp.media_descs[1].connection, "c=IN IP4 127.0.0.1");
}

TEST(SrsSdpUpdate, SsrcsAndFlexfec) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(std::string(kHead) +
                      "m=video 9 RTP/AVP 96\r\na=ssrc-group:FEC-FR 1 2\r\na=ssrc-group:FID 1 3\r\n"
                      "a=ssrc:1 cname:c\r\na=ssrc:2 cname:c\r\nm=video 9 RTP/AVP 96\r\na=ssrc:5 cname:d\r\n"),
            0);
  SrsMediaDesc& v = sdp.media_descs[0];
  v.update_flexfec_ssrc(10, 20);
  EXPECT_EQ(v.ssrc_groups[0].ssrcs, (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(v.ssrc_groups[1].ssrcs, (std::vector<uint32_t>{1, 3}));
  v.set_ssrc_pair(10, 20);
  EXPECT_EQ(v.ssrc_infos[0].ssrc, 10u);
  EXPECT_EQ(v.ssrc_infos[1].ssrc, 20u);
  v.set_ssrc_all(7);
  EXPECT_EQ(v.ssrc_infos[1].ssrc, 7u);
  EXPECT_EQ(v.ssrc_infos[1].cname, "c");
  SrsMediaDesc& one = sdp.media_descs[1];
  one.set_ssrc_pair(8, 9);
  ASSERT_EQ(one.ssrc_infos.size(), 1u);
  EXPECT_EQ(one.ssrc_infos[0].ssrc, 8u);
}

TEST(SrsSdpLookup, PayloadsByName) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(std::string(kHead) +
                      "m=audio 9 RTP/AVP 1 2 3\r\na=rtpmap:1 opus/48000\r\na=rtpmap:2 OPUS/48000\r\n"
                      "a=rtpmap:3 Opus/48000\r\n"),
            0);
  auto found = sdp.media_descs[0].find_payloads_by_name("opus");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].payload_type, "1");
  EXPECT_EQ(found[1].payload_type, "2");
  EXPECT_EQ(sdp.media_descs[0].find_payloads_by_name("H264").size(), 0u);
}

TEST(SrsSdpLookup, H264Fmtp) {
  H264Fmtp f;
  read_h264_fmtp("level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c34", &f);
  EXPECT_EQ(f.level_asymmetry_allowed, "1");
  EXPECT_EQ(f.packetization_mode, "1");
  EXPECT_EQ(f.profile_level_id, "640c34");
  H264Fmtp g;
  g.packetization_mode = "0";
  read_h264_fmtp("packetization-mode=1; profile-level-id=42e01f;x;a=b=c", &g);
  EXPECT_EQ(g.profile_level_id, "42e01f");
  EXPECT_EQ(g.packetization_mode, "1");
  EXPECT_EQ(g.level_asymmetry_allowed, "");
}

}  // namespace
