/*
 * Tests how CindraCore turns an SDP text into a JSON summary and what it remembers from it.
 * Publisher offers and subscriber answers have separate parse calls and separate stored results,
 * but share one codec choice, which the first successful parse fixes. Input comes from recorded
 * Chromium fixtures or is put together from kHead and Section(). The static payload type tables
 * and the log threshold are checked as well.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

std::string Fixture(const std::string& name) {
  // Binary mode keeps the CRLF line ends as they are. A file that cannot be opened gives an empty
  // string, which then fails in the parse assertion of the caller.
  std::ifstream in(std::string(MRTC_FIXTURES_DIR "/sdp/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream is(text);
  // A parse error marks the test as failed but does not stop it, so the caller goes on with
  // whatever value was filled in.
  EXPECT_TRUE(Json::parseFromStream(b, is, &v, &errs)) << errs;
  return v;
}

// Session lines only; without a media section added this is not enough for a summary.
const char kHead[] = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

// Builds one media section. User fragment and password are derived from the type, as in "uaudio"
// and "paudio", so values taken from the wrong section would be visible. The extra text goes last
// and has to bring its own line ends.
std::string Section(const std::string& type, const std::string& mid, const std::string& extra = "") {
  std::string pts = type == "audio" ? "111" : type == "video" ? "96 35" : "webrtc-datachannel";
  std::string proto = type == "application" ? "UDP/DTLS/SCTP" : "UDP/TLS/RTP/SAVPF";
  std::string s = "m=" + type + " 9 " + proto + " " + pts + "\r\na=mid:" + mid +
                  "\r\na=ice-ufrag:u" + type + "\r\na=ice-pwd:p" + type +
                  "\r\na=fingerprint:sha-256 AB:CD\r\na=setup:actpass\r\n";
  if (type == "audio") s += "a=rtpmap:111 opus/48000/2\r\na=ssrc:10 cname:c\r\n";
  if (type == "video") {
    s += "a=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=42e01f\r\na=rtpmap:35 flexfec-03/90000\r\n"
         "a=ssrc:20 cname:c\r\n";
  }
  return s + extra;
}

TEST(CindraCoreSummary, ChromiumFixturesGivePythonReadableJson) {
  const char* names[] = {"chromium_offer_av_data.sdp", "chromium_offer_flexfec.sdp",
                         "chromium_offer_simulcast.sdp", "chromium_offer_recvonly.sdp",
                         "chromium_answer_av_data.sdp"};
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "cindra_summary_XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable copy; the resulting
  // name is assigned back to dir below.
  std::string tmpl = dir.string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir = tmpl;
  std::string args;
  int i = 0;
  for (const char* name : names) {
    // A new core for each fixture, so that the codec choice and results of one do not carry over
    // to the next.
    CindraCore core("dtls", false);
    auto pub = core.parsePublisherOfferSdp(Fixture(name), "h264", "opus");
    auto sub = core.parseSubscriberAnswerSdp(Fixture(name), "h264", "opus");
    ASSERT_TRUE(pub && sub) << name;
    for (const auto* text : {&*pub, &*sub}) {
      std::filesystem::path p = dir / (std::to_string(i++) + ".json");
      // The temporary stream is closed at the end of this statement, so the text is on disk before
      // the script reads it. Five fixtures with two summaries each give 0.json to 9.json.
      std::ofstream(p) << *text;
      args += " " + p.string();
    }
  }
  std::string cmd = "/usr/bin/python3 " MRTC_SOURCE_DIR "/tests/unit/cindra_core/core/check_summary_json.py" + args;
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512] = {};
  std::string out;
  while (fgets(buf, sizeof(buf), f)) out += buf;
  // pclose waits for the script and returns its status, which is 0 only for a normal exit with
  // code 0; the script's output is shown otherwise.
  EXPECT_EQ(pclose(f), 0) << out;
  EXPECT_EQ(out, "ok\n");
  std::filesystem::remove_all(dir);
}

TEST(CindraCoreSummary, PublisherOfferValues) {
  CindraCore core("dtls", false);
  auto text = core.parsePublisherOfferSdp(Fixture("chromium_offer_flexfec.sdp"), "h264", "opus");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->back(), '\n');
  Json::Value v = ParseJson(*text);
  EXPECT_EQ(v["audio_mid"].asString(), "0");
  EXPECT_EQ(v["video_mid"].asString(), "1");
  EXPECT_EQ(v["audio_algo"].asString(), "sha-256");
  EXPECT_EQ(v["audio_pt"].asInt(), 111);
  // The summary takes the payload type from the codec name, h264 giving 96, whereas pubSdp() below
  // reports 102 from the offer itself.
  EXPECT_EQ(v["video_pt"].asInt(), 96);
  // Read as unsigned, because an SSRC uses all 32 bits and this one is above the largest signed
  // value, 2147483647.
  EXPECT_EQ(v["audio_ssrc"].asUInt(), 3770379376u);
  EXPECT_EQ(v["video_ssrc"].asUInt(), 1537647389u);
  EXPECT_EQ(v["video_flexfec_ssrc"].asUInt(), 20602160u);
  EXPECT_EQ(v["video_flexfec_pt"].asUInt(), 49u);
  EXPECT_EQ(v["video_flexfec_clock_rate"].asInt(), 90000);
  EXPECT_EQ(v["audio_iceUfrag"].asString(), "Ps36");
  // The slots stand for video, audio and data, and each holds the index of its section: here audio
  // is section 0, video 1 and data 2. A kind that is absent leaves -1.
  EXPECT_EQ(core.pubOrder(), (std::vector<int32_t>{1, 0, 2}));
  SdpInfo info = core.pubSdp();
  EXPECT_EQ(info.level_ids[0], "42001f");
  EXPECT_EQ(info.level_ids[1], "42001f");
  EXPECT_EQ(info.level_ids[2], "42e01f");
  EXPECT_EQ(info.video_pts[0], 102);
  EXPECT_EQ(info.audio_pt, 111);
  EXPECT_EQ(info.data_mid, "2");
  EXPECT_EQ(info.video_extmaps.at(4), "urn:ietf:params:rtp-hdrext:sdes:mid");
  // The summary is written compactly, without a single space.
  EXPECT_EQ(text->find(' '), std::string::npos);
}

TEST(CindraCoreSummary, FlexfecKeysOnlyForPublisherWithGroup) {
  CindraCore core("dtls", false);
  // The same offer that gave FlexFEC keys as a publisher must give none as a subscriber; the
  // second half shows a publisher whose offer has no such group.
  auto sub = core.parseSubscriberAnswerSdp(Fixture("chromium_offer_flexfec.sdp"), "h264", "opus");
  ASSERT_TRUE(sub);
  EXPECT_FALSE(ParseJson(*sub).isMember("video_flexfec_pt"));
  auto pub = core.parsePublisherOfferSdp(Fixture("chromium_offer_av_data.sdp"), "h264", "opus");
  ASSERT_TRUE(pub);
  EXPECT_FALSE(ParseJson(*pub).isMember("video_flexfec_ssrc"));
}

TEST(CindraCoreSummary, CodecLatchAndTables) {
  CindraCore core("dtls", true);
  ASSERT_TRUE(core.parsePublisherOfferSdp(Fixture("chromium_offer_av_data.sdp"), "h265", "aac"));
  // Asks for h264, but the first parse already settled on h265, so the result still carries 102
  // and not 96.
  auto sub = core.parseSubscriberAnswerSdp(Fixture("chromium_offer_recvonly.sdp"), "h264", "opus");
  ASSERT_TRUE(sub);
  EXPECT_EQ(core.videoCodec(), "h265");
  EXPECT_EQ(core.videoPt(), 102);
  EXPECT_EQ(ParseJson(*sub)["video_pt"].asInt(), 102);
  EXPECT_EQ(ParseJson(*sub)["audio_pt"].asInt(), 111);

  struct {
    const char* name;
    int audio, video;
  } table[] = {{"opus", 111, 96}, {"pcmu", 0, 96}, {"pcma", 8, 96}, {"g722", 9, 96}, {"amr-wb", 98, 96},
               {"h264", 111, 96}, {"h265", 111, 102}, {"jpeg", 111, 26}, {"vp8", 111, 96}, {"OPUS", 111, 96}};
  for (const auto& row : table) {
    EXPECT_EQ(CindraCore::parseAudioPT(row.name), row.audio) << row.name;
    EXPECT_EQ(CindraCore::parseVideoPT(row.name), row.video) << row.name;
  }
  EXPECT_EQ(CindraCore::parseVideoPT("h263"), 98);
}

TEST(CindraCoreSummary, FailedSummaryLeavesLatchAlone) {
  CindraCore core("dtls", false);
  EXPECT_FALSE(core.parsePublisherOfferSdp("", "h265", "pcmu"));
  EXPECT_FALSE(core.parsePublisherOfferSdp("garbage", "h265", "pcmu"));
  EXPECT_FALSE(core.parsePublisherOfferSdp(std::string(kHead), "h265", "pcmu"));
  // A data section alone does not make a summary either; audio or video is needed.
  EXPECT_FALSE(core.parsePublisherOfferSdp(kHead + Section("application", "0"), "h265", "pcmu"));
  // The same core went through all four failures, so neither a codec name nor a section index may
  // have been stored along the way.
  EXPECT_EQ(core.audioCodec(), "");
  EXPECT_EQ(core.pubOrder(), (std::vector<int32_t>{-1, -1, -1}));
}

TEST(CindraCoreSummary, SdesKeyWhenNoFingerprint) {
  CindraCore core("sdes", false);
  std::string sdp = std::string(kHead) +
                    "m=audio 9 RTP/SAVPF 111\r\na=mid:a0\r\na=rtpmap:111 opus/48000/2\r\n"
                    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:c2VjcmV0a2V5\r\n";
  auto text = core.parsePublisherOfferSdp(sdp, "h264", "opus");
  ASSERT_TRUE(text);
  Json::Value v = ParseJson(*text);
  EXPECT_EQ(v["audio_hash"].asString(), "c2VjcmV0a2V5");
  EXPECT_EQ(v["audio_algo"].asString(), "AES_CM_128_HMAC_SHA1_80");
  EXPECT_EQ(core.pubSdp().audio_crypto, "sdes");
  EXPECT_EQ(core.pubOrder(), (std::vector<int32_t>{-1, 0, -1}));
}

TEST(CindraCoreSummary, StopsOnceAllThreeKindsAreSeen) {
  CindraCore core("dtls", false);
  // Audio, video and data are complete after the third section, so the fourth is not read and the
  // audio mid stays "0" instead of becoming "3".
  std::string sdp = kHead + Section("audio", "0") + Section("video", "1") + Section("application", "2") +
                    Section("audio", "3", "a=ssrc:99 cname:late\r\n");
  ASSERT_TRUE(core.parseSubscriberAnswerSdp(sdp, "h264", "opus"));
  EXPECT_EQ(core.subSdp().audio_mid, "0");
  // Without a data section every section is read; the later one overwrites.
  CindraCore other("dtls", false);
  ASSERT_TRUE(other.parseSubscriberAnswerSdp(kHead + Section("audio", "0") + Section("audio", "3"), "h264", "opus"));
  EXPECT_EQ(other.subSdp().audio_mid, "3");
}

TEST(CindraCoreSummary, ConcurrentSummariesShareTheLatch) {
  CindraCore core("dtls", false);
  const std::string pub = Fixture("chromium_offer_av_data.sdp");
  const std::string sub = Fixture("chromium_offer_recvonly.sdp");
  // Both threads work on one core and ask for the same codecs, so the expected payload type does
  // not depend on which of them parses first.
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(core.parsePublisherOfferSdp(pub, "h264", "opus"));
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(core.parseSubscriberAnswerSdp(sub, "h264", "opus"));
  });
  // Both threads must have ended before the result is read and before core and the fixture strings
  // go out of scope.
  a.join();
  b.join();
  EXPECT_EQ(core.videoPt(), 96);
}

TEST(CindraCoreSummary, SetLogLevelShiftsTheThreshold) {
  CindraCore::setLogLevel(4);
  // The threshold is 1 shifted left by the level modulo 32: level 4 gives 16, and 33 counts as 1
  // and gives 2.
  EXPECT_EQ(cindra_log_threshold(), 16);
  CindraCore::setLogLevel(5);
  EXPECT_EQ(cindra_log_threshold(), 32);
  CindraCore::setLogLevel(33);
  EXPECT_EQ(cindra_log_threshold(), 2);
  // 31 (and -1, its residue) silence everything instead of wrapping to a negative threshold.
  for (int level : {31, -1}) {
    CindraCore::setLogLevel(level);
    EXPECT_GT(cindra_log_threshold(), 16) << level;
  }
  // The lowest level gives 1 << 0 = 1 and also replaces the silencing value set by the loop.
  CindraCore::setLogLevel(0);
  EXPECT_EQ(cindra_log_threshold(), 1);
  EXPECT_FALSE(CindraCore::gitCommitId().empty());
}

}  // namespace
