/*
 * Checks the SDP text that CindraCore writes by reading it back through SrsSdp and comparing
 * fields. Most tests first hand a browser description from the fixture directory to a parse call,
 * which leaves a summary inside the core object, and then ask that same object to synthesise the
 * matching description from transport parameters. The order matters: payload numbers and extension
 * ids come from the summary, so a fresh core can only produce the data section. A new CindraCore
 * is built per scenario so that no summary leaks from one case to the next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/core/sdp_templates.h"
#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

// Read in binary mode because later steps search for "\r\n" and count both characters. A file that
// cannot be opened gives an empty string here, so the failure shows up in the parse assertion of
// the calling test.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR "/sdp/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One set of transport values for the tests that play the server side. The last argument serves
// twice: in dtls mode it comes back as the fingerprint, in sdes mode as the crypto key.
const SyntheSdpParams kServer("127.0.0.1", 40000, "srvU", "server-password-0123456789", "passive",
                              "11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:"
                              "CC:DD:EE:FF:00");

// Uses EXPECT instead of ASSERT because gtest's fatal assertions need a function returning void.
// With no text, the test is marked failed and the caller goes on with an empty description.
SrsSdp Parse(const std::optional<std::string>& text) {
  SrsSdp sdp;
  EXPECT_TRUE(text.has_value());
  if (text) EXPECT_EQ(sdp.parse(*text), 0);
  return sdp;
}

// Flattens the sections to "type:mid" in document order, so one comparison covers kind, numbering
// and order, for example "video:1".
std::vector<std::string> Mids(const SrsSdp& sdp) {
  std::vector<std::string> out;
  for (const auto& d : sdp.media_descs) out.push_back(d.type + ":" + d.mid);
  return out;
}

// Applies to the data section as well as audio and video. Any mode other than "dtls", including
// "none", must leave setup and fingerprint empty in every section.
void ExpectTransport(const SrsSdp& sdp, const std::string& mode) {
  EXPECT_EQ(sdp.unicast_address, "127.0.0.1");
  for (const auto& d : sdp.media_descs) {
    SCOPED_TRACE(d.type + d.mid);
    EXPECT_EQ(d.connection, "c=IN IP4 127.0.0.1");
    EXPECT_EQ(d.session_info.ice_ufrag, kServer.iceUfrag);
    EXPECT_EQ(d.session_info.ice_pwd, kServer.icePwd);
    // A section may leave the candidate out; if it has one, it must carry the address and port of
    // kServer.
    if (!d.session_info.candidate.empty()) {
      EXPECT_EQ(d.session_info.candidate, "1 1 udp 2013266431 127.0.0.1 40000 typ host");
    }
    if (mode == "dtls") {
      EXPECT_EQ(d.session_info.setup, "passive");
      EXPECT_EQ(d.session_info.fingerprint, kServer.fingerprint);
      EXPECT_EQ(d.session_info.fingerprint_algo, "sha-256");
    } else {
      EXPECT_EQ(d.session_info.setup, "");
      EXPECT_EQ(d.session_info.fingerprint, "");
    }
    if (mode == "sdes") {
      EXPECT_EQ(d.session_info.crypto_suite, "AES_CM_128_HMAC_SHA1_80");
      EXPECT_EQ(d.session_info.crypto_key, kServer.fingerprint);
    }
  }
}

// The answer has to list its sections by the mids of the offer, whichever kind comes first. The
// last flag of mockPublisherAnswerSdp adds a second video payload: one entry with false, two with
// true, the second being flexfec-03.
TEST(CindraCoreSynthesis, PublisherAnswerFollowsLocalOrder) {
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parsePublisherOfferSdp(Fixture("chromium_offer_av_data.sdp"), "h264", "opus"));
  SrsSdp answer = Parse(core.mockPublisherAnswerSdp(kServer, true, true, false));
  EXPECT_EQ(answer.groups, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Mids(answer), (std::vector<std::string>{"audio:0", "video:1", "application:2"}));
  EXPECT_EQ(answer.media_descs[0].protocol, "UDP/TLS/RTP/SAVPF");
  EXPECT_EQ(answer.media_descs[2].protocol, "UDP/DTLS/SCTP");
  EXPECT_EQ(answer.media_descs[1].payload_types.size(), 1u);
  ExpectTransport(answer, "dtls");

  // Exchanges mids 0 and 1 by way of the temporary X. Renaming 0 to 1 directly would leave two
  // sections with the same mid, and the next find could no longer tell them apart. Each pattern
  // and its replacement are 7 characters long, so the text keeps its length.
  std::string swapped = Fixture("chromium_offer_av_data.sdp");
  for (auto [from, to] : {std::pair{"a=mid:0", "a=mid:X"}, {"a=mid:1", "a=mid:0"}, {"a=mid:X", "a=mid:1"}}) {
    swapped.replace(swapped.find(from), 7, to);
  }
  CindraCore video_first("dtls", false);
  ASSERT_TRUE(video_first.parsePublisherOfferSdp(swapped, "h264", "opus"));
  SrsSdp answer2 = Parse(video_first.mockPublisherAnswerSdp(kServer, true, true, true));
  EXPECT_EQ(Mids(answer2), (std::vector<std::string>{"video:0", "audio:1", "application:2"}));
  EXPECT_EQ(answer2.media_descs[0].payload_types.size(), 2u);
  EXPECT_EQ(answer2.media_descs[0].payload_types[1].encoding_name, "flexfec-03");
}

// Offerers refuse an answer that moves an extension to another id; the offer's ids are kept.
TEST(CindraCoreSynthesis, PublisherAnswerUsesTheOfferedExtensionIds) {
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parsePublisherOfferSdp(Fixture("chromium_offer_av_data.sdp"), "h264", "opus"));
  SrsSdp answer = Parse(core.mockPublisherAnswerSdp(kServer, true, true, false));
  const std::string twcc = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
  // Keys are extension ids. The audio level entry is expected in the audio section only, while ids
  // 3 and 4 appear in both.
  EXPECT_EQ(answer.media_descs[0].extmaps, (std::map<int32_t, std::string>{
                                               {1, "urn:ietf:params:rtp-hdrext:ssrc-audio-level"},
                                               {3, twcc},
                                               {4, "urn:ietf:params:rtp-hdrext:sdes:mid"}}));
  EXPECT_EQ(answer.media_descs[1].extmaps,
            (std::map<int32_t, std::string>{{3, twcc}, {4, "urn:ietf:params:rtp-hdrext:sdes:mid"}}));

  // An offer without extensions: nothing may be answered.
  std::string bare = Fixture("chromium_offer_av_data.sdp");
  // The search restarts from the beginning after each erase, so the line disappears from all
  // sections. 48 is the length of the pattern: 46 visible characters plus CR and LF.
  for (size_t at; (at = bare.find("a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n")) != std::string::npos;) {
    bare.erase(at, 48);
  }
  CindraCore other("dtls", false);
  ASSERT_TRUE(other.parsePublisherOfferSdp(bare, "h264", "opus"));
  SrsSdp answer2 = Parse(other.mockPublisherAnswerSdp(kServer, true, true, false));
  // Only the mid extension was taken out of the offer, so id 3 remains and id 4 must not come back
  // in the answer.
  EXPECT_EQ(answer2.media_descs[1].extmaps, (std::map<int32_t, std::string>{{3, twcc}}));
}

TEST(CindraCoreSynthesis, PublisherAnswerSdesAndNone) {
  for (const std::string mode : {"sdes", "none"}) {
    SCOPED_TRACE(mode);
    CindraCore core(mode, false);
    ASSERT_TRUE(core.parsePublisherOfferSdp(Fixture("chromium_offer_av_data.sdp"), "h264", "opus"));
    // The raw text is kept next to the parsed form because the checks below must also catch a
    // fingerprint or setup line outside the media sections.
    std::optional<std::string> text = core.mockPublisherAnswerSdp(kServer, true, true, false);
    SrsSdp answer = Parse(text);
    ExpectTransport(answer, mode);
    // Without DTLS the protocol names lose their "UDP/TLS" and "UDP/DTLS" parts, and the data
    // section is plain SCTP.
    EXPECT_EQ(answer.media_descs[0].protocol, mode == "sdes" ? "RTP/SAVPF" : "RTP/AVPF");
    EXPECT_EQ(answer.media_descs[2].protocol, "SCTP");
    EXPECT_EQ(text->find("a=fingerprint"), std::string::npos);
    EXPECT_EQ(text->find("a=setup"), std::string::npos);
    if (mode == "sdes") EXPECT_NE(text->find("a=crypto:0 AES_CM_128_HMAC_SHA1_80 inline:11:22"), std::string::npos);
  }
}

// The first stream takes mids 0 and 1 and the data section takes 2. Every further stream appends
// an audio and a video section, so three streams give 3 * 2 + 1 = 7 sections.
TEST(CindraCoreSynthesis, SubscriberOfferForThreeStreams) {
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parseSubscriberAnswerSdp(Fixture("chromium_offer_recvonly.sdp"), "h264", "opus"));
  SrsSdp offer = Parse(core.mockSubscriberAnswerSdp(kServer, {1, 2, 3}, {11, 12, 13}, {21, 22, 23}, true, true, true, 3));
  EXPECT_EQ(Mids(offer), (std::vector<std::string>{"audio:0", "video:1", "application:2", "audio:3", "video:4",
                                                   "audio:5", "video:6"}));
  EXPECT_EQ(offer.groups.size(), 7u);
  ExpectTransport(offer, "dtls");
  // Follows the video SSRC expected in the next video section. The three lists are used by
  // position, so 11, 12 and 13 pair with the FEC SSRCs 21, 22 and 23, which is why the partner is
  // next_video + 10.
  uint32_t next_video = 11;
  for (const auto& d : offer.media_descs) {
    if (d.type == "application") {
      EXPECT_EQ(d.protocol, "UDP/DTLS/SCTP");
      continue;
    }
    EXPECT_EQ(d.protocol, "RTP/SAVPF");
    if (d.type != "video") continue;
    ASSERT_EQ(d.payload_types.size(), 2u);
    EXPECT_EQ(d.payload_types[0].payload_type, "96");
    EXPECT_EQ(d.payload_types[1].payload_type, "35");
    ASSERT_EQ(d.ssrc_groups.size(), 1u);
    EXPECT_EQ(d.ssrc_groups[0].semantic, "FEC-FR");
    EXPECT_EQ(d.ssrc_groups[0].ssrcs, (std::vector<uint32_t>{next_video, next_video + 10}));
    // Moves on before the track id is checked, hence the offset of 12 there: after the first video
    // section next_video is 12 and the id ends in 0.
    ++next_video;
    // One track id per remote stream.
    EXPECT_EQ(d.ssrc_infos[0].msid_appdata, "janusv" + std::to_string(next_video - 12));
  }
}

// Placeholder SSRCs must not repeat inside one BUNDLE when the server sends fewer SSRCs than streams.
TEST(CindraCoreSynthesis, ShortSsrcListsLeaveNoDuplicates) {
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parseSubscriberAnswerSdp(Fixture("chromium_offer_recvonly.sdp"), "h264", "opus"));
  SrsSdp offer = Parse(core.mockSubscriberAnswerSdp(kServer, {1}, {11, 12}, {21}, true, true, true, 3));
  // A multiset keeps repeats, so an SSRC used by two sections would make the final comparison
  // fail. The set inside the loop first folds repeated entries within a single section.
  std::multiset<uint32_t> ssrcs;
  for (const auto& d : offer.media_descs) {
    std::set<uint32_t> in_section;
    for (const auto& i : d.ssrc_infos) in_section.insert(i.ssrc);
    ssrcs.insert(in_section.begin(), in_section.end());
    // Each SSRC named in a group must also be declared in the same section.
    for (const auto& g : d.ssrc_groups) {
      for (uint32_t s : g.ssrcs) EXPECT_TRUE(in_section.count(s)) << s;
    }
  }
  // The second stream has a video SSRC but no audio or FEC one, and the third has none at all. The
  // gaps add nothing, which leaves exactly the four supplied numbers.
  EXPECT_EQ(ssrcs, (std::multiset<uint32_t>{1, 11, 21, 12}));
}

// Works without a prior parse because no audio or video section, and so no payload number, is
// needed. The data section then takes mid 0.
TEST(CindraCoreSynthesis, ZeroStreamsGiveTheDataSectionAlone) {
  CindraCore core("dtls", false);
  for (auto text : {core.mockSubscriberAnswerSdp(kServer, {}, {}, {}, true, true, false, 0),
                    core.mockSubscriberOfferSdp(kServer, true, true, false, 0)}) {
    SrsSdp sdp = Parse(text);
    EXPECT_EQ(Mids(sdp), (std::vector<std::string>{"application:0"}));
    EXPECT_EQ(sdp.groups, (std::vector<std::string>{"0"}));
  }
}

TEST(CindraCoreSynthesis, FailedWriteIsNoDescription) {
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parseSubscriberAnswerSdp(Fixture("chromium_offer_recvonly.sdp"), "h264", "opus"));
  // The control case: the call below differs only in its audio SSRC, so the zero alone must be
  // what makes it return no text.
  EXPECT_TRUE(core.mockSubscriberAnswerSdp(kServer, {1}, {11}, {}, true, true, false, 1));
  EXPECT_FALSE(core.mockSubscriberAnswerSdp(kServer, {0}, {11}, {}, true, true, false, 1));
}

// Payload numbers are known only after a summary; before it no description can be made.
TEST(CindraCoreSynthesis, NothingBeforeTheFirstSummary) {
  CindraCore core("dtls", false);
  EXPECT_FALSE(core.mockPublisherAnswerSdp(kServer, true, true, false));
  EXPECT_FALSE(core.mockSubscriberOfferSdp(kServer, true, true, false, 1));
}

// Here the core describes its own receiving side, so the parameters come from subSdp() after the
// parse and not from kServer. A receiver sends no media, so no section may announce an SSRC.
TEST(CindraCoreSynthesis, SubscriberAnswerIsActiveAndReceiveOnly) {
  CindraCore core("dtls", false);
  auto summary = core.parseSubscriberAnswerSdp(Fixture("chromium_offer_recvonly.sdp"), "h264", "opus");
  ASSERT_TRUE(summary);
  SdpInfo own = core.subSdp();
  SyntheSdpParams params("0.0.0.0", 9, own.audio_iceUfrag, own.audio_icePwd, "active", own.audio_hash);
  SrsSdp answer = Parse(core.mockSubscriberOfferSdp(params, true, true, false, 2));
  EXPECT_EQ(Mids(answer), (std::vector<std::string>{"audio:0", "video:1", "application:2", "audio:3", "video:4"}));
  for (const auto& d : answer.media_descs) {
    EXPECT_EQ(d.session_info.setup, "active");
    EXPECT_EQ(d.session_info.fingerprint, own.audio_hash);
    if (d.type != "application") EXPECT_TRUE(d.recvonly);
    EXPECT_TRUE(d.ssrc_infos.empty());
  }
}

TEST(CindraCoreSynthesis, HighProfileSwitchPicksTheLevel) {
  // The replacement below touches only the first matching H264 entry. Both strings are 23
  // characters long.
  std::string offer = Fixture("chromium_offer_av_data.sdp");
  // Local levels 42e01f and 640c1f.
  offer.replace(offer.find("profile-level-id=42001f"), 23, "profile-level-id=640c1f");
  for (bool high : {false, true}) {
    CindraCore core("dtls", high);
    ASSERT_TRUE(core.parsePublisherOfferSdp(offer, "h264", "opus"));
    auto text = core.mockPublisherAnswerSdp(kServer, true, true, false);
    ASSERT_TRUE(text);
    const std::string expected = high ? "profile-level-id=42001f" : "profile-level-id=640c1f";
    EXPECT_NE(text->find("a=fmtp:96 level-asymmetry-allowed=1;" + expected + ";packetization-mode=1"),
              std::string::npos)
        << high;
  }
  // The high level stands first in both lists, so it is the flag that decides and not the
  // position. An empty list gives an empty string.
  EXPECT_EQ(select_h264_level({"640c1f", "42e01f"}, true), "640c1f");
  EXPECT_EQ(select_h264_level({"640c1f", "42e01f"}, false), "42e01f");
  EXPECT_EQ(select_h264_level({}, true), "");
}

TEST(CindraCoreSynthesis, CodecBlocks) {
  // `present` must occur in the answer and `absent` must not occur anywhere in it. The m= patterns
  // end in "\r\n", so an extra payload number on that line would break the match. In the aac row,
  // 111 is listed but has no rtpmap line.
  struct Row {
    const char* video;
    const char* audio;
    const char* present;
    const char* absent;
  } rows[] = {{"vp8", "opus", "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n", "H264"},
              {"h265", "pcma", "a=rtpmap:102 H265/90000\r\na=rtcp-fb:102 transport-cc", "H264"},
              {"jpeg", "g722", "a=rtpmap:9 G722/8000\r\na=rtcp-fb:9 nack\r\n", "opus"},
              {"h263", "amr-wb", "m=audio 9 UDP/TLS/RTP/SAVPF 98\r\n", "opus"},
              {"h264", "aac", "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n", "a=rtpmap:111"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.video);
    CindraCore core("dtls", false);
    ASSERT_TRUE(core.parsePublisherOfferSdp(Fixture("chromium_offer_av_data.sdp"), row.video, row.audio));
    auto text = core.mockPublisherAnswerSdp(kServer, true, true, false);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(row.present), std::string::npos);
    EXPECT_EQ(text->find(row.absent), std::string::npos);
  }
}

}  // namespace
