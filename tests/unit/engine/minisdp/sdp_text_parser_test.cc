/*
 * Pins down how SDP text becomes a session model, and what is reported when it does not. Small
 * splitting helpers are tested first, then whole browser-style fixtures, then tables of bad and
 * odd input. Parsing goes through ParseExact, so a successful case is judged by the model and a
 * failed one by its code and message. The last tests cover what survives a failure and input cut
 * off at arbitrary points.
 */
#include "engine/pc/minisdp/sdp_text_parser.h"

#include <gtest/gtest.h>

#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::FixtureNames;
using minisdp_test::ParseExact;
using minisdp_test::ReadFixture;

// A run of separators counts as one. Leading separators give a single empty first token, trailing
// ones give nothing, so " " yields one empty token and "   a" yields an empty token and "a".
TEST(SdpTextParserTest, SplitStringRules) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {
      {"", {}},
      {"a b", {"a", "b"}},
      {"a   b", {"a", "b"}},
      {" a", {"", "a"}},
      {"   a", {"", "a"}},
      {"a ", {"a"}},
      {" ", {""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (auto t : SplitString(c.in, ' '))
      got.emplace_back(t);
    EXPECT_EQ(got, c.out) << "'" << c.in << "'";
  }
  // Splits at the first separator and reports where the rest begins: the colon of "name:value:x"
  // is at index 4, so the rest starts at 5 and keeps its own colon. With no separator the whole
  // text comes back and the second result tests as false.
  auto [before, after] = SplitOnce("name:value:x", 12, ':');
  EXPECT_EQ(before, "name");
  EXPECT_EQ(after, 5u);
  auto [whole, none] = SplitOnce("plain", 5, ':');
  EXPECT_EQ(whole, "plain");
  EXPECT_FALSE(none);
}

TEST(SdpTextParserTest, ChromiumFixturesParse) {
  for (const auto& name : FixtureNames()) {
    auto r = ParseExact(ReadFixture(name));
    ASSERT_TRUE(r.ok) << name << ": " << r.text;
    EXPECT_EQ(r.session->media.size(), 3u) << name;
    EXPECT_EQ(r.session->bundle_mids, (std::vector<std::string>{"0", "1", "2"})) << name;
  }
  auto r = ParseExact(ReadFixture("chromium_sendrecv_offer.sdp"));
  const SdpSession& s = *r.session;
  EXPECT_EQ(s.user_name, "-");
  EXPECT_EQ(s.session_version, "2");
  EXPECT_EQ(s.ipv6, 0);
  // An attribute without a colon is stored with an empty value, so its presence is told by the
  // key.
  EXPECT_EQ(s.attributes.at("extmap-allow-mixed"), "");
  // The value keeps the space that follows the colon; trimming it would change what the writer
  // tests compare after a round trip.
  EXPECT_EQ(s.attributes.at("msid-semantic").substr(0, 5), " WMS ");
  const SdpMedia& audio = *s.media.at("0");
  EXPECT_EQ(audio.kind, kSdpAudio);
  EXPECT_EQ(audio.protocol, "UDP/TLS/RTP/SAVPF");
  EXPECT_EQ(audio.direction, kSdpSendRecv);
  EXPECT_EQ(audio.setup, kSdpActpass);
  EXPECT_EQ(audio.fingerprint_algorithm, "sha-256");
  ASSERT_EQ(audio.candidates.size(), 2u);
  EXPECT_EQ(audio.candidates[0].address, "127.0.0.1");
  // Transport is a number: 0 for udp, 1 for tcp.
  EXPECT_EQ(audio.candidates[0].transport, 0);
  EXPECT_EQ(audio.candidates[1].transport, 1);
  EXPECT_EQ(audio.codecs.at(111)->name, "opus");
  EXPECT_EQ(audio.codecs.at(111)->channels, 2);
  EXPECT_EQ(audio.codecs.at(111)->GetFmtp("useinbandfec", ""), "1");
  // An fmtp item without "=" becomes a key with an empty value, as with this payload list.
  EXPECT_EQ(audio.codecs.at(63)->fmtp.at("111/111"), "");
  const SdpMedia& video = *s.media.at("1");
  ASSERT_EQ(video.ssrcs.size(), 1u);
  EXPECT_NE(video.ssrcs[0]->fid_ssrc, 0u);
  EXPECT_EQ(video.ssrcs[0]->GetAttribute("cname").empty(), false);
  EXPECT_TRUE(video.codecs.at(96)->rtcp_fbs.count("nack pli"));
  // RTX codecs are linked to the codecs they repair.
  EXPECT_EQ(video.codecs.at(97)->apt, 96);
  EXPECT_EQ(video.codecs.at(96)->rtx_payload_type, 97);
  const SdpMedia& data = *s.media.at("2");
  EXPECT_EQ(data.kind, kSdpApplication);
  EXPECT_EQ(data.app_format, "webrtc-datachannel");
  EXPECT_EQ(data.attributes.at("sctp-port"), "5000");
}

TEST(SdpTextParserTest, ErrorsNameCodeMessageAndLine) {
  // Several rows sit one past a limit: payload type 256, SSRC 4294967296 (2^32) and candidate port
  // 65536. The rtcp-fb row names payload type 111, which no rtpmap in its section declares.
  struct Case {
    const char* text;
    // 1 is a format error, 3 an unknown line, and 2 a bad value, which includes the address
    // conflict and the unsupported media type.
    int code;
    const char* message;
  } cases[] = {
      {"\r\nv=0\r\n", 3, "unknown line, line 1"},
      {"v=0\r\n\r\n\r\no=- 1 2 IN IP4\r\nx=1\r\n", 1, "format error, line 2"},
      {"v=0\r\n\r\n\r\no=- 1 2 IN IP4 1.2.3.4\r\nx=1\r\n", 3, "unknown line, line 3"},
      {"o=- 1 2 IN IP5 1.2.3.4\r\n", 2, "param error, line 1"},
      {"o=- 1 2 IN IP4 1.2.3.4\r\nc=IN IP6 ::1\r\n", 2, "addr type conflict, line 2"},
      {"c=IN\r\n", 2, "param error, line 1"},
      {"m=text 9 RTP/AVP 0\r\n", 2, "media type not supported, line 1"},
      {"m=audio 9 RTP/AVP\r\n", 1, "format error, line 1"},
      {"v=0\no=- 1 2 IN IP4 1.2.3.4\ns=-\nt=0 0\nm=audio 9 RTP/AVP 0\na=mid:0\na=setup:both\n", 2,
       "a=setup:both: param error, line 7"},
      {"m=audio 9 RTP/AVP 0\r\na=rtcp-fb:111 nack\r\n", 2, "a=rtcp-fb:111 nack: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=fmtp:0 a=1; b=2\r\n", 2,
       "a=fmtp:0 a=1; b=2: param error, line 3"},
      {"m=audio 9 RTP/AVP 0\r\na=rtpmap:256 X/8000\r\n", 2, "a=rtpmap:256 X/8000: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU\r\n", 2, "a=rtpmap:0 PCMU: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=extmap:300 urn:x\r\n", 2, "a=extmap:300 urn:x: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=ssrc:4294967296 cname:x\r\n", 2,
       "a=ssrc:4294967296 cname:x: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=candidate:1 1 udp 1 1.2.3.4 65536 typ host\r\n", 2,
       "a=candidate:1 1 udp 1 1.2.3.4 65536 typ host: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=msid:only\r\n", 2, "a=msid:only: param error, line 2"},
      {"m=audio 9 RTP/AVP 0\r\na=ssrc-group:FID 1\r\n", 2, "a=ssrc-group:FID 1: param error, line 2"},
      {"v=0\r\n=x\r\n", 3, "unknown line, line 2"},
      {"V=0\r\n", 3, "unknown line, line 1"},
  };
  for (const auto& c : cases) {
    auto r = ParseExact(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.text, c.message) << c.text;
  }
}

TEST(SdpTextParserTest, EdgeCases) {
  auto empty = ParseExact("");
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.session->media.empty());
  // No error leaves the code at -1, so 0 is not the success value.
  EXPECT_EQ(empty.code, -1);

  auto r = ParseExact(
      "m=audio 70000 RTP/AVP 0\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:0 OTHER/16000\r\n"
      "a=rtcp-fb:* nack\r\n"
      "a=rtcp-fb:0 nack pli\r\n"
      "a=fmtp:0 flag;k=v\r\n"
      "a=ssrc-group:FID 10 11\r\n"
      "a=ssrc:10 msid:stream track\r\n"
      "a=ssrc:11 cname:partner\r\n"
      "a=extmap:3/sendonly urn:x\r\n"
      "a=extmap:3 urn:y\r\n"
      "a=candidate:1 1 UDP 1 1.2.3.4 5 typ host\r\n"
      "a=sendonly:ignored\r\n"
      "i=info after media\r\n"
      "m=video 9 RTP/AVP 96\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
      "a=mid:0\r\n");
  ASSERT_TRUE(r.ok) << r.text;
  const SdpSession& s = *r.session;
  EXPECT_EQ(s.session_info, "info after media");
  ASSERT_EQ(s.media.size(), 3u);
  // Sections without a mid take "0" and "1"; the third's mid "0" is taken, so it is filed as "2".
  EXPECT_EQ(s.media.at("0")->kind, kSdpAudio);
  EXPECT_EQ(s.media.at("1")->kind, kSdpVideo);
  EXPECT_EQ(s.media.at("2")->kind, kSdpApplication);
  EXPECT_EQ(s.media.at("2")->mid, "0");
  const SdpMedia& a = *s.media.at("0");
  // Unlike a candidate port, an oversized m= port is not rejected but cut to 16 bits: 70000 -
  // 65536 = 4464.
  EXPECT_EQ(a.port, 70000 & 0xFFFF);
  // The first rtpmap for a payload type wins; the later OTHER/16000 line is accepted but changes
  // nothing.
  EXPECT_EQ(a.codecs.at(0)->name, "PCMU");
  // The wildcard "*" feedback line is accepted and leaves no entry on the codec.
  EXPECT_EQ(a.codecs.at(0)->rtcp_fbs, (std::set<std::string>{"nack pli"}));
  EXPECT_EQ(a.codecs.at(0)->fmtp, (std::map<std::string, std::string>{{"flag", ""}, {"k", "v"}}));
  // SSRC 11 is the FID partner of 10, so it gets no entry of its own. Its cname line is dropped
  // and is not moved to SSRC 10, whose cname stays empty.
  ASSERT_EQ(a.ssrcs.size(), 1u);
  EXPECT_EQ(a.ssrcs[0]->fid_ssrc, 11u);
  // The SSRC attribute value ends at the first space, so "stream track" is kept as "stream".
  EXPECT_EQ(a.ssrcs[0]->GetAttribute("msid"), "stream");
  EXPECT_EQ(a.ssrcs[0]->GetAttribute("cname"), "");
  // "3/sendonly" is filed under id 3 without its direction, and the first line for an id wins over
  // the later urn:y.
  EXPECT_EQ(a.extmaps.at(3), "urn:x");
  ASSERT_EQ(a.candidates.size(), 1u);
  EXPECT_EQ(a.candidates[0].transport, 2);  // Only exactly "udp" and "tcp" are known.
  EXPECT_EQ(a.direction, kSdpSendOnly);

  // The group's semantics word is not checked: the mids of the LS and BUNDLE lines are appended to
  // one list in line order.
  auto group = ParseExact("a=group:LS a b\r\na=group:BUNDLE c\r\n");
  ASSERT_TRUE(group.ok);
  EXPECT_EQ(group.session->bundle_mids, (std::vector<std::string>{"a", "b", "c"}));
}

// A section reaches the media map only once it is complete. The unknown q= line stops the parse
// while the audio section is still open, so that section is lost although its mid was read,
// whereas the session name set earlier remains.
TEST(SdpTextParserTest, FailedParseKeepsEarlierLinesAndDropsOpenSection) {
  auto r = ParseExact("s=name\r\nm=audio 9 RTP/AVP 0\r\na=mid:0\r\nq=1\r\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.session->session_name, "name");
  EXPECT_TRUE(r.session->media.empty());
}

// Cuts the text at each length from 0 to the full size, so lines, numbers and "\r\n" pairs get
// split in the middle. Some prefixes are valid SDP, so success is allowed; a failure must still
// name its line.
TEST(SdpTextParserTest, EveryPrefixOfTheFixturesIsReadSafely) {
  for (const auto& name : FixtureNames()) {
    const std::string text = ReadFixture(name);
    for (size_t n = 0; n <= text.size(); ++n) {
      auto r = ParseExact(text.substr(0, n));
      if (!r.ok) {
        EXPECT_NE(r.text.find(", line "), std::string::npos) << name << " " << n;
      }
    }
  }
}

}  // namespace
}  // namespace webrtc
