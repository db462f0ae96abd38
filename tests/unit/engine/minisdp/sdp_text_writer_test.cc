/*
 * Checks the exact SDP text written for a session, a media section, an SSRC and a codec. Most
 * cases build a small model by hand and compare the whole string, so line order and default lines
 * are part of what is tested. The final test joins writer and parser: fixtures are parsed,
 * written, parsed again and compared through Equal.
 */
#include "engine/pc/minisdp/sdp_text_writer.h"

#include <gtest/gtest.h>

#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::Equal;
using minisdp_test::FixtureNames;
using minisdp_test::ParseExact;
using minisdp_test::ReadFixture;

// Direction, setup, address family and port stay at the model's defaults, which give no direction
// or setup line, IPv4 and port 9.
std::shared_ptr<SdpMedia> Media(int32_t kind, const std::string& mid) {
  auto m = std::make_shared<SdpMedia>();
  m->kind = kind;
  m->mid = mid;
  m->protocol = "UDP/TLS/RTP/SAVPF";
  return m;
}

std::shared_ptr<SdpCodec> Codec(uint8_t pt, const std::string& name, int32_t clock) {
  auto c = std::make_shared<SdpCodec>();
  c->payload_type = pt;
  c->name = name;
  c->clock_rate = clock;
  return c;
}

// The group and msid-semantic lines are written even when there is nothing to list, the latter
// with its trailing space.
TEST(SdpTextWriterTest, EmptySessionIsSixLines) {
  EXPECT_EQ(SdpTextWriter::WriteSession(SdpSession()),
            "v=0\r\n"
            "o=- 0 0 IN IP4 127.0.0.1\r\n"
            "s=-\r\n"
            "t=0 0\r\n"
            "a=group:BUNDLE\r\n"
            "a=msid-semantic: WMS \r\n");
}

TEST(SdpTextWriterTest, SectionsFollowBundleOrderThenKeyOrder) {
  SdpSession s;
  // These name keys of the media map, not the sections' mid fields: "1" finds the section whose
  // mid is "v". Key "2" is not listed, so its section follows the bundled ones.
  s.bundle_mids = {"1", "0"};
  s.media["0"] = Media(kSdpAudio, "a");
  s.media["1"] = Media(kSdpVideo, "v");
  s.media["2"] = Media(kSdpApplication, "d");
  // At session level an empty value prints as a bare "a=flag"; a media section keeps the colon, as
  // "a=empty-attr:" in the next test shows.
  s.SetAttribute("flag", "");
  s.SetAttribute("key", "value");
  std::string text = SdpTextWriter::WriteSession(s);
  size_t v = text.find("a=mid:v"), a = text.find("a=mid:a"), d = text.find("a=mid:d");
  // Checking the last position is enough: npos is the largest size_t, so if another mid were
  // missing, one of the two comparisons below would fail.
  ASSERT_NE(d, std::string::npos);
  EXPECT_LT(v, a);
  EXPECT_LT(a, d);
  EXPECT_NE(text.find("\r\na=flag\r\na=key:value\r\n"), std::string::npos);
}

TEST(SdpTextWriterTest, VideoCodecWithRtx) {
  auto m = Media(kSdpVideo, "1");
  auto vp8 = Codec(96, "H264", 90000);
  // Feedback entries come out in sorted order, so goog-remb precedes nack. The fmtp parameters are
  // sorted too, and an empty value keeps its "=".
  vp8->rtcp_fbs = {"nack", "goog-remb"};
  vp8->fmtp = {{"packetization-mode", "1"}, {"empty", ""}};
  vp8->rtx_payload_type = 97;
  m->codecs[96] = vp8;
  auto rtx = Codec(97, "rtx", 90000);
  // The codec's fmtp map stays empty; the "apt=96" line is written from this field.
  rtx->apt = 96;
  m->codecs[97] = rtx;
  m->codecs[100] = Codec(100, "VP9", 90000);
  m->extmaps[3] = "urn:x";
  m->SetAttribute("empty-attr", "");
  std::string text = SdpTextWriter::WriteMedia(*m);
  EXPECT_EQ(text,
            "m=video 9 UDP/TLS/RTP/SAVPF 96 97 100\r\n"
            "c=IN IP4 0.0.0.0\r\n"
            "a=rtcp:9 IN IP4 0.0.0.0\r\n"
            "a=mid:1\r\n"
            "a=rtcp-mux\r\n"
            "a=rtcp-rsize\r\n"
            "a=extmap:3 urn:x\r\n"
            "a=empty-attr:\r\n"
            "a=rtpmap:96 H264/90000\r\n"
            "a=rtcp-fb:96 goog-remb\r\n"
            "a=rtcp-fb:96 nack\r\n"
            "a=fmtp:96 empty=;packetization-mode=1\r\n"
            "a=rtpmap:97 rtx/90000\r\n"
            "a=fmtp:97 apt=96\r\n"
            "a=rtpmap:100 VP9/90000\r\n");
}

TEST(SdpTextWriterTest, DataSectionAndCandidates) {
  auto m = Media(kSdpApplication, "2");
  m->protocol = "UDP/DTLS/SCTP";
  m->app_format = "webrtc-datachannel";
  m->ipv6 = 1;
  // No a=candidate line is written for this one, since the section carries data. The RTCP lines
  // are left out as well.
  m->candidates.push_back({"::1", 5000, 0});
  m->setup = kSdpActive;
  EXPECT_EQ(SdpTextWriter::WriteMedia(*m),
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
            "c=IN IP6 ::\r\n"
            "a=setup:active\r\n"
            "a=mid:2\r\n"
            "a=sctp-port:5000\r\n"
            "a=max-message-size:262144\r\n");
  // An empty mid gives no a=mid line, and without codecs the m= line ends after the protocol.
  auto audio = Media(kSdpAudio, "");
  audio->ipv6 = 2;  // Neither family: no c= and no a=rtcp line.
  // The address and port are written twice, the second time as raddr and rport.
  audio->candidates.push_back({"1.2.3.4", 7, 1});
  audio->direction = kSdpRecvOnly;
  EXPECT_EQ(SdpTextWriter::WriteMedia(*audio),
            "m=audio 9 UDP/TLS/RTP/SAVPF\r\n"
            "a=candidate:foundation 1 tcp 100 1.2.3.4 7 typ srflx raddr 1.2.3.4 rport 7 "
            "generation 0\r\n"
            "a=recvonly\r\n"
            "a=rtcp-mux\r\n");
}

// An attribute set once on the primary SSRC is written for the primary, then the FEC partner, then
// the FID partner. The parser folds a FID partner back into its primary, so the repeated lines do
// not add SSRC entries there.
TEST(SdpTextWriterTest, SsrcPartnersCopyAttributes) {
  SdpSsrc r;
  r.ssrc = 1;
  r.fid_ssrc = 2;
  r.fec_ssrc = 3;
  r.SetAttribute("cname", "c");
  EXPECT_EQ(SdpTextWriter::WriteSsrc(r),
            "a=ssrc-group:FEC-FR 1 3\r\n"
            "a=ssrc-group:FID 1 2\r\n"
            "a=ssrc:1 cname:c\r\n"
            "a=ssrc:3 cname:c\r\n"
            "a=ssrc:2 cname:c\r\n");
  SdpCodec c;
  c.name = "opus";
  c.payload_type = 111;
  c.clock_rate = 48000;
  c.channels = 2;
  // The key becomes the attribute name and the payload type is put before the value: "a=x-attr:111
  // v".
  c.extra_attributes["x-attr"] = "v";
  EXPECT_EQ(SdpTextWriter::WriteCodec(c), "a=rtpmap:111 opus/48000/2\r\na=x-attr:111 v\r\n");
}

TEST(SdpTextWriterTest, ChromiumFixturesReparseToEqualModels) {
  for (const auto& name : FixtureNames()) {
    auto first = ParseExact(ReadFixture(name));
    ASSERT_TRUE(first.ok) << name;
    // A data section rides on the bundled transport: the writer prints no candidates for it.
    for (auto& [key, media] : first.session->media) {
      // Equal compares candidate counts, so leaving these in would make the reparsed model differ.
      if (media->kind == kSdpApplication)
        media->candidates.clear();
    }
    std::string text = SdpTextWriter::WriteSession(*first.session);
    auto second = ParseExact(text);
    ASSERT_TRUE(second.ok) << name << ": " << second.text;
    EXPECT_TRUE(Equal(*first.session, *second.session)) << name << "\n" << text;
    // The written text must be a fixed point: parsing it and writing it again gives the same
    // bytes. The fixture's own text is not compared.
    EXPECT_EQ(SdpTextWriter::WriteSession(*second.session), text) << name;
  }
}

}  // namespace
}  // namespace webrtc
