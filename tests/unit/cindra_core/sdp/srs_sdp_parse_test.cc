/*
 * Feeds short SDP texts to SrsSdp::parse and checks the status it returns and the fields it fills.
 * Most cases are rows of a table that one parameterized test runs: it puts the same session head
 * before each body, parses the result and hands the parsed object to the row's own check. Two
 * tests at the end stand apart because they look at what a failed parse leaves behind and at what
 * the parser writes to the log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

// Each line ends in CRLF, so a body appended to this starts on a fresh line. A body may repeat a
// line of the head: the rows with a second s= expect the later name to replace "-".
const char kHead[] = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

struct ParseCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters
  // and digits.
  const char* name;
  std::string body;  // after kHead
  // 0 when the text is accepted, 100 in the rows that are refused.
  int status;
  // May be null when the status is all there is to test. It also runs after a refused parse.
  std::function<void(const SrsSdp&)> check;
};

// at() throws when the section is missing, so a wrong parse fails the test instead of reading past
// the vector.
const SrsMediaDesc& M(const SrsSdp& s, size_t i = 0) { return s.media_descs.at(i); }

class SrsSdpParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SrsSdpParseTest, Case) {
  const ParseCase& c = GetParam();
  SrsSdp sdp;
  // EXPECT rather than ASSERT, so that the check below still runs; GbLineTooLong needs it to look
  // at the object after status 100.
  EXPECT_EQ(sdp.parse(kHead + c.body), c.status);
  if (c.check) c.check(sdp);
}

const ParseCase kCases[] = {
    {"ExtmapWithDirection", "m=audio 9 RTP/AVP 0\r\na=extmap:2/sendrecv urn:x\r\n", 0,
     [](const SrsSdp& s) {
       // The id ends at the slash: "2/sendrecv" is stored under key 2, with the direction in a map
       // of its own under the same key.
       EXPECT_EQ(M(s).extmaps.at(2), "urn:x");
       EXPECT_EQ(M(s).extmap_directions.at(2), "sendrecv");
     }},
    {"ExtmapKeepsFirstUriToken", "m=audio 9 RTP/AVP 0\r\na=extmap:1 urn:level vad=on\r\n", 0,
     [](const SrsSdp& s) { EXPECT_EQ(M(s).extmaps.at(1), "urn:level"); }},
    {"DuplicateExtmapId", "m=audio 9 RTP/AVP 0\r\na=extmap:1 urn:a\r\na=extmap:1 urn:b\r\n", 100, nullptr},
    {"PortCount", "m=audio 9/2 RTP/AVP 0\r\n", 0,
     [](const SrsSdp& s) {
       EXPECT_EQ(M(s).port, 9);
       EXPECT_EQ(M(s).port_count, 2);
       EXPECT_EQ(M(s).protocol, "RTP/AVP");
       // ASSERT leaves the lambda here if the list is empty, before the next line indexes it.
       ASSERT_EQ(M(s).payload_types.size(), 1u);
       EXPECT_EQ(M(s).payload_types[0].payload_type, "0");
     }},
    {"RtcpFbWildcard", "m=video 9 RTP/AVPF 96\r\na=rtpmap:96 VP8/90000\r\na=rtcp-fb:* nack pli\r\n", 0,
     [](const SrsSdp& s) {
       // Feedback for "*" belongs to no single payload type, so it is kept on the section, without
       // the "*".
       EXPECT_EQ(M(s).rtcp_fb_wildcards, (std::vector<std::string>{"nack pli"}));
     }},
    {"FmtpWithBlanks", "m=video 9 RTP/AVPF 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 a=1; b=2\r\n", 0,
     [](const SrsSdp& s) { EXPECT_EQ(M(s).payload_types[0].fmtp, "a=1; b=2"); }},
    {"RtpmapUnknownPayload", "m=audio 9 RTP/AVP 0\r\na=rtpmap:8 PCMA/8000\r\n", 100, nullptr},
    {"RtcpFbUnknownPayload", "m=audio 9 RTP/AVP 0\r\na=rtcp-fb:8 nack\r\n", 100, nullptr},
    {"FmtpUnknownPayload", "m=audio 9 RTP/AVP 0\r\na=fmtp:8 x=1\r\n", 100, nullptr},
    {"RtpmapWithoutSlash", "m=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU\r\n", 100, nullptr},
    {"RtpmapFourParts", "m=audio 9 RTP/AVP 0\r\na=rtpmap:0 X/8000/1/2\r\n", 0,
     [](const SrsSdp& s) {
       EXPECT_EQ(M(s).payload_types[0].encoding_name, "X");
       EXPECT_EQ(M(s).payload_types[0].clock_rate, 8000);
       // With four parts only the name and the rate are taken; neither "1" nor "2" ends up as the
       // encoding parameter.
       EXPECT_EQ(M(s).payload_types[0].encoding_param, "");
     }},
    {"SecondCandidateWins",
     "m=audio 9 RTP/AVP 0\r\na=candidate:1 1 udp 1 1.1.1.1 1 typ host\r\n"
     "a=candidate:2 1 udp 1 2.2.2.2 2 typ host\r\n",
     0, [](const SrsSdp& s) { EXPECT_EQ(M(s).session_info.candidate, "2 1 udp 1 2.2.2.2 2 typ host"); }},
    {"EmptyLineInTheMiddle", "\r\nm=audio 9 RTP/AVP 0\r\n", 100, nullptr},
    {"BlanksBeforeCarriageReturn", "s=name  \r\n", 0,
     [](const SrsSdp& s) { EXPECT_EQ(s.session_name, "name"); }},
    {"BlanksAfterCarriageReturn", "s=name\r  \n", 0,
     [](const SrsSdp& s) { EXPECT_EQ(s.session_name, "name\r"); }},
    {"CryptoKeepsKeyAndLifetime",
     "m=audio 9 RTP/SAVP 0\r\na=crypto:5 AES_CM_128_HMAC_SHA1_80 inline:S2V5|2^20|1:32\r\n", 0,
     [](const SrsSdp& s) {
       EXPECT_EQ(M(s).session_info.crypto_suite, "AES_CM_128_HMAC_SHA1_80");
       // Only the "inline:" prefix is cut off. The lifetime and the part after the second bar stay
       // in the key string.
       EXPECT_EQ(M(s).session_info.crypto_key, "S2V5|2^20|1:32");
     }},
    {"FirstCryptoLineIsTheOneKept",
     "m=audio 9 RTP/SAVPF 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:FIRST\r\n"
     "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:SECOND\r\n",
     0,
     [](const SrsSdp& s) {
       // A later crypto line does not overwrite the first, the reverse of candidates, where the
       // last one is kept.
       EXPECT_EQ(M(s).session_info.crypto_suite, "AES_CM_128_HMAC_SHA1_80");
       EXPECT_EQ(M(s).session_info.crypto_key, "FIRST");
     }},
    {"MsidFillsSsrcRecord", "m=audio 9 RTP/AVP 0\r\na=msid:S T\r\na=ssrc:1 cname:c\r\n", 0,
     [](const SrsSdp& s) {
       // The msid line comes first and names no SSRC; its two ids are copied into the record that
       // the later ssrc line creates, each under a new and an old field name.
       const SrsSSRCInfo& i = M(s).ssrc_infos.at(0);
       EXPECT_EQ(i.cname, "c");
       EXPECT_EQ(i.msid, "S");
       EXPECT_EQ(i.msid_appdata, "T");
       EXPECT_EQ(i.mslabel, "S");
       EXPECT_EQ(i.label, "T");
     }},
    {"SessionIceLiteAndConnection", "a=ice-lite\r\nc=IN IP4 1.2.3.4\r\nm=audio 9 RTP/AVP 0\r\n", 0,
     [](const SrsSdp& s) {
       EXPECT_EQ(s.session_info.extra_lines, (std::vector<std::string>{"a=ice-lite"}));
       EXPECT_EQ(M(s).connection, "c=IN IP4 0.0.0.0");
     }},
    {"SsrcZeroAccepted", "m=audio 9 RTP/AVP 0\r\na=ssrc:0 cname:x\r\n", 0,
     [](const SrsSdp& s) { EXPECT_EQ(M(s).ssrc_infos.at(0).ssrc, 0u); }},
    {"SsrcGroupDoubleBlank", "m=video 9 RTP/AVP 96\r\na=ssrc-group:FID 1  2\r\n", 0,
     [](const SrsSdp& s) {
       // The two blanks enclose an empty token, which is read as 0 and keeps its place between 1
       // and 2.
       EXPECT_EQ(M(s).ssrc_groups.at(0).ssrcs, (std::vector<uint32_t>{1, 0, 2}));
     }},
    {"SsrcGroupWithoutMembers", "m=video 9 RTP/AVP 96\r\na=ssrc-group:FID\r\n", 100, nullptr},
    {"SsrcWithoutAttributeDelimiter", "m=video 9 RTP/AVP 96\r\na=ssrc:1 cname\r\n", 100, nullptr},
    {"SsrcTooLarge", "m=video 9 RTP/AVP 96\r\na=ssrc:4294967296 cname:x\r\n", 100, nullptr},
    {"DataSection", "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n", 0,
     [](const SrsSdp& s) {
       ASSERT_EQ(M(s).payload_types.size(), 1u);
       // The format is kept as text, so a name that is no number fits too. Without an rtpmap line
       // the clock rate stays 0.
       EXPECT_EQ(M(s).payload_types[0].payload_type, "webrtc-datachannel");
       EXPECT_EQ(M(s).payload_types[0].clock_rate, 0);
     }},
    {"GbLineBeforeAnySection", "y=0123456789\r\n", 100, nullptr},
    {"GbLine", "m=video 9 RTP/AVP 96\r\ny=0123456789\r\n", 0,
     [](const SrsSdp& s) {
       const SrsSSRCInfo& i = M(s).ssrc_infos.at(0);
       // The digits are read as a decimal number, which loses the leading zero; cname keeps the
       // text as it was written.
       EXPECT_EQ(i.ssrc, 123456789u);
       EXPECT_EQ(i.cname, "0123456789");
       EXPECT_EQ(i.label, "gb28181");
     }},
    {"GbLineTooLong", "m=video 9 RTP/AVP 96\r\ny=" + std::string(5000, '1') + "\r\n", 100,
     [](const SrsSdp& s) { EXPECT_TRUE(M(s).session_info.extra_lines.empty()); }},
    {"MissingOriginField", "o=- 1 2 IN IP4\r\n", 100, nullptr},
    {"BadTime", "t=x 0\r\n", 100, nullptr},
    {"MediaWithoutProtocol", "m=audio 9\r\n", 100, nullptr},
    {"UnknownLinesSkipped", "b=AS:30\r\ni=info\r\nm=audio 9 RTP/AVP 0\r\na=rtcp:9 IN IP4 0.0.0.0\r\n", 0,
     [](const SrsSdp& s) { EXPECT_TRUE(M(s).session_info.extra_lines.empty()); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SrsSdpParseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed parse does not roll back. The last line names payload type 5, which the m= line does
// not list, so parsing stops there with the section and its mid already stored.
TEST(SrsSdpParse, FailedParseKeepsWhatWasRead) {
  SrsSdp sdp;
  EXPECT_EQ(sdp.parse(std::string(kHead) + "m=audio 9 RTP/AVP 0\r\na=mid:a\r\na=rtpmap:5 X/1\r\n"), 100);
  ASSERT_EQ(sdp.media_descs.size(), 1u);
  EXPECT_EQ(sdp.media_descs[0].mid, "a");
}

TEST(SrsSdpParse, SecretsStayOutOfTheLog) {
  std::vector<std::string> lines;
  // The callback holds a reference to the local vector, so it must be taken out again before the
  // test returns.
  cindra_set_log_output([&](const std::string& l) { lines.push_back(l); });
  SrsSdp sdp;
  // The status is ignored, since only the logged text matters here.
  sdp.parse("a=ice-pwd:topsecretpassword1234\r\nxa=crypto:1 S inline:KEYKEYKEY\r\n");
  cindra_set_log_output(nullptr);
  // Without any logged line the loop below would pass without having tested anything.
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    EXPECT_EQ(l.find("topsecret"), std::string::npos) << l;
    EXPECT_EQ(l.find("KEYKEY"), std::string::npos) << l;
  }
}

}  // namespace
