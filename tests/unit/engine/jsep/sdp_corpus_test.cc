/*
 * Tests SDP parsing, writing and answering on captured offers and on small literal strings. The
 * corpus test sends every fixture through parse, write and parse again, which shows that nothing
 * in the model is lost on the way out. Spot checks on three named offers then show that the first
 * parse picked up the right values. The remaining tests build an answer from a parsed offer,
 * compare H.264 codec parameters and feed the parser malformed lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/pc/media_session.h"
#include "engine/pc/webrtc_sdp.h"

namespace {

using cricket::SessionDescription;

// Binary mode keeps the CRLF line ends as they are in the fixture. A file that cannot be opened
// gives an empty string, which the parser rejects, so the calling test fails at its first ASSERT.
std::string Read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Collects the .sdp files directly inside the two fixture directories, without descending further.
// A missing directory throws.
std::vector<std::filesystem::path> Corpus() {
  std::vector<std::filesystem::path> out;
  for (const char* dir : {"/sdp", "/jsep"})
    for (const auto& e : std::filesystem::directory_iterator(std::string(MRTC_FIXTURES_DIR) + dir))
      if (e.path().extension() == ".sdp") out.push_back(e.path());
  // Directory iteration has no defined order; sorting makes runs and failure output repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SdpCorpus, EveryFixtureParsesAndRewritesToAnEqualModel) {
  auto files = Corpus();
  // Keeps the test from passing on an empty or half-copied fixture directory.
  ASSERT_GE(files.size(), 9u);
  for (const auto& f : files) {
    std::string text = Read(f);
    webrtc::SdpParseError err;
    auto parsed = webrtc::SdpDeserialize(text, &err);
    ASSERT_TRUE(parsed) << f << ": " << err.description << " at " << err.line;
    // The rewritten text may differ from the fixture. What must hold is that it parses to an equal
    // model, and that writing that model again gives the same text.
    std::string written = webrtc::SdpSerialize(*parsed);
    auto again = webrtc::SdpDeserialize(written);
    ASSERT_TRUE(again) << f;
    EXPECT_TRUE(*parsed == *again) << f << "\n" << written;
    EXPECT_EQ(webrtc::SdpSerialize(*again), written) << f;
    EXPECT_FALSE(parsed->sections.empty()) << f;
  }
}

TEST(SdpCorpus, TheModelHoldsWhatTheBrowsersWrote) {
  auto chromium = webrtc::SdpDeserialize(Read(MRTC_FIXTURES_DIR "/jsep/chromium_offer_max_bundle.sdp"));
  ASSERT_TRUE(chromium);
  EXPECT_TRUE(chromium->extmap_allow_mixed);
  // Checked fatally first, because the next line dereferences the group.
  ASSERT_TRUE(chromium->GetGroup("BUNDLE"));
  EXPECT_EQ(chromium->GetGroup("BUNDLE")->mids, (std::vector<std::string>{"0", "1", "2"}));
  const auto& audio = chromium->sections[0];
  EXPECT_TRUE(audio.rtcp_mux && audio.rtcp_rsize);
  EXPECT_EQ(audio.transport.setup, "actpass");
  EXPECT_EQ(audio.transport.fingerprint_algorithm, "sha-256");
  ASSERT_TRUE(audio.FindCodec(111));
  EXPECT_EQ(audio.FindCodec(111)->name, "opus");
  EXPECT_EQ(audio.FindCodec(111)->channels, 2);
  EXPECT_EQ(audio.FindCodec(111)->GetParam("useinbandfec"), "1");
  EXPECT_FALSE(audio.candidates.empty());
  EXPECT_EQ(audio.candidates[0].address, "127.0.0.1");
  EXPECT_FALSE(audio.msids.empty());
  const auto& video = chromium->sections[1];
  // An FID group ties a media SSRC to its retransmission SSRC, and the cname is looked up through
  // the first of them.
  ASSERT_EQ(video.ssrc_groups.size(), 1u);
  EXPECT_EQ(video.ssrc_groups[0].semantics, "FID");
  EXPECT_TRUE(video.SsrcAttribute(video.ssrc_groups[0].ssrcs[0], "cname"));
  EXPECT_FALSE(video.extensions.empty());
  const auto& data = chromium->sections[2];
  EXPECT_EQ(data.sctp_port, 5000);
  EXPECT_EQ(data.max_message_size, 262144);

  auto strings = webrtc::SdpDeserialize(Read(MRTC_FIXTURES_DIR "/jsep/string_mids_offer.sdp"));
  ASSERT_TRUE(strings);
  EXPECT_EQ(strings->sections[1].mid, "video");
  // Bundle-only sections are offered with port 0, which otherwise means refused, so the two states
  // have to be told apart.
  EXPECT_TRUE(strings->sections[1].bundle_only);
  EXPECT_FALSE(strings->sections[1].rejected());

  auto aiortc = webrtc::SdpDeserialize(Read(MRTC_FIXTURES_DIR "/jsep/aiortc_offer_av_data.sdp"));
  ASSERT_TRUE(aiortc);
  // The older data channel form: the protocol has no UDP or TCP prefix, and the port is described
  // by a sctpmap line instead of sctp-port.
  EXPECT_EQ(aiortc->sections[2].protocol, "DTLS/SCTP");
  EXPECT_FALSE(aiortc->sections[2].sctpmap.empty());
}

// Mirrors the offer: one section for each offered one, in the same order and with the same media
// and mid, because an answer is matched to its offer by position. All are receive-only.
webrtc::MediaSessionOptions AnswerOptions(const SessionDescription& offer) {
  webrtc::MediaSessionOptions o;
  o.transport = {"ufrg", "a-password-of-24-chars!!", {}, "sha-256", "AB:CD", ""};
  for (const auto& m : offer.sections) {
    webrtc::MediaDescriptionOptions d;
    d.media = m.media;
    d.mid = m.mid;
    d.direction = cricket::MediaDirection::kRecvOnly;
    o.sections.push_back(d);
  }
  return o;
}

TEST(JsepAnswer, AcceptsBundleOnlyStringMidsAndKeepsOfferedNumbers) {
  auto offer = webrtc::SdpDeserialize(Read(MRTC_FIXTURES_DIR "/jsep/string_mids_offer.sdp"));
  ASSERT_TRUE(offer);
  std::string error;
  auto answer = webrtc::MediaSessionDescriptionFactory::CreateAnswer(*offer, AnswerOptions(*offer), &error);
  ASSERT_TRUE(answer) << error;
  ASSERT_TRUE(answer->GetGroup("BUNDLE"));
  EXPECT_EQ(answer->GetGroup("BUNDLE")->mids, (std::vector<std::string>{"audio", "video", "data"}));
  // A zero port in an answer would mean the section was refused, including the bundle-only one.
  for (const auto& m : answer->sections) EXPECT_NE(m.port, 0) << m.mid;
  // Active means the answering side starts the DTLS handshake.
  EXPECT_EQ(answer->sections[0].transport.setup, "active");
  EXPECT_EQ(answer->sections[0].direction, cricket::MediaDirection::kRecvOnly);
  EXPECT_EQ(answer->sections[0].codecs[0].id, 111);
  // H.264: only the offered types whose profile and packetization-mode we have, with their RTX.
  for (const auto& c : answer->sections[1].codecs) {
    // An answer reuses the offer's payload numbers, so each H.264 entry is looked up by id and
    // must carry the very same profile string.
    if (!c.Is("H264")) continue;
    auto offered = offer->sections[1].FindCodec(c.id);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->GetParam("profile-level-id"), c.GetParam("profile-level-id"));
  }
  EXPECT_TRUE(answer->sections[2].sctp_port);
}

TEST(JsepCodecs, H264MatchesByProfileAndPacketizationMode) {
  // A null argument leaves the parameter out altogether, which lets the table test the defaults.
  auto h264 = [](const char* plid, const char* mode) {
    cricket::Codec c;
    c.name = "H264";
    c.clockrate = 90000;
    if (plid) c.SetParam("profile-level-id", plid);
    if (mode) c.SetParam("packetization-mode", mode);
    return c;
  };
  // The six hex digits are profile, constraint flags and level, two each. Only the first four
  // decide a match: 42e01f and 42e034 agree, 42e01f and 42001f do not. An absent profile counts as
  // 42 00, plain baseline, as in the last row.
  struct Case {
    cricket::Codec a, b;
    bool match;
  } cases[] = {
      {h264("42e01f", "1"), h264("42e01f", "1"), true},
      {h264("42e01f", "1"), h264("42e034", "1"), true},   // levels differ only
      {h264("42e01f", "1"), h264("4d001f", "1"), false},  // main
      {h264("42e01f", "1"), h264("42001f", "1"), false},  // constrained baseline vs baseline
      {h264("42e01f", "1"), h264("42e01f", "0"), false},
      {h264("42e01f", nullptr), h264("42e01f", "0"), true},  // absent mode is 0
      {h264("640c1f", "1"), h264("64001f", "1"), false},  // constrained high vs high
      {h264(nullptr, "1"), h264("42000a", "1"), true},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(webrtc::H264CodecsMatch(c.a, c.b), c.match) << i++;
}

TEST(SdpParser, RejectsMalformedLinesAndMasksSecretsInErrors) {
  // Apart from the empty and garbage inputs, each row has one bad value, such as payload type 300
  // (the field has seven bits), port 99999 (above 65535), extmap id 0 or a crypto tag that is not
  // a number.
  struct Case {
    const char* sdp;
  } cases[] = {
      {""},
      {"v=1\r\n"},
      {"v=0\r\nm=audio x RTP/AVP 0\r\n"},
      {"v=0\r\nm=audio 9 RTP/AVP 300\r\n"},
      {"v=0\r\nm=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/zero\r\n"},
      {"v=0\r\nm=audio 9 RTP/AVP 0\r\na=candidate:1 1 udp 5 1.2.3.4 99999 typ host\r\n"},
      {"v=0\r\nm=audio 9 RTP/AVP 0\r\na=extmap:0 urn:x\r\n"},
      {"v=0\r\nm=audio 9 RTP/AVP 0\r\na=setup:sideways\r\n"},
      {"v=0\r\nm=audio 9 RTP/AVP 0\r\na=crypto:x AES_CM_128_HMAC_SHA1_80 inline:c2VjcmV0\r\n"},
      {"garbage"},
  };
  for (const auto& c : cases) {
    webrtc::SdpParseError e;
    EXPECT_FALSE(webrtc::SdpDeserialize(c.sdp, &e)) << c.sdp;
    // Matters for the crypto row, the one that contains this key text: the reported line must not
    // repeat it.
    EXPECT_EQ(e.line.find("c2VjcmV0"), std::string::npos);
  }
  std::string masked = webrtc::MaskSdpSecrets("a=ice-pwd:topsecret\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:c2VjcmV0\r\n");
  EXPECT_EQ(masked.find("topsecret"), std::string::npos);
  EXPECT_EQ(masked.find("c2VjcmV0"), std::string::npos);
}

}  // namespace
