#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::filesystem::path> Fixtures() {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(MRTC_FIXTURES_DIR "/sdp")) {
    if (e.path().extension() == ".sdp") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Encode(const SrsSdp& sdp) {
  std::ostringstream os;
  EXPECT_EQ(sdp.encode(os), 0);
  return os.str();
}

// Real engine output: parse, write, read back to the same model; writing is idempotent.
TEST(SrsSdpFixture, ChromiumDescriptionsRoundTrip) {
  auto fixtures = Fixtures();
  ASSERT_GE(fixtures.size(), 5u);
  for (const auto& path : fixtures) {
    SCOPED_TRACE(path.filename().string());
    SrsSdp first;
    ASSERT_EQ(first.parse(ReadFile(path)), 0);
    ASSERT_GE(first.media_descs.size(), 2u);
    std::string text = Encode(first);
    SrsSdp second;
    ASSERT_EQ(second.parse(text), 0);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(Encode(second), text);
  }
}

TEST(SrsSdpFixture, ChromiumOfferModel) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(ReadFile(MRTC_FIXTURES_DIR "/sdp/chromium_offer_flexfec.sdp")), 0);
  EXPECT_EQ(sdp.group_semantics, "BUNDLE");
  EXPECT_EQ(sdp.groups, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(sdp.msid_semantic, "WMS");
  EXPECT_EQ(sdp.session_info.extra_lines, (std::vector<std::string>{"a=extmap-allow-mixed"}));
  ASSERT_EQ(sdp.media_descs.size(), 3u);
  const SrsMediaDesc& audio = sdp.media_descs[0];
  EXPECT_EQ(audio.type, "audio");
  EXPECT_EQ(audio.mid, "0");
  EXPECT_TRUE(audio.rtcp_mux && audio.rtcp_rsize && audio.sendrecv);
  EXPECT_EQ(audio.session_info.fingerprint_algo, "sha-256");
  EXPECT_EQ(audio.session_info.setup, "actpass");
  EXPECT_EQ(audio.session_info.ice_options, "trickle");
  ASSERT_EQ(audio.ssrc_infos.size(), 1u);
  EXPECT_FALSE(audio.ssrc_infos[0].cname.empty());
  EXPECT_EQ(audio.ssrc_infos[0].msid, audio.msid);
  auto opus = audio.find_payloads_by_name("opus");
  ASSERT_EQ(opus.size(), 1u);
  EXPECT_EQ(opus[0].payload_type, "111");
  EXPECT_EQ(opus[0].clock_rate, 48000);
  EXPECT_EQ(opus[0].encoding_param, "2");
  EXPECT_EQ(opus[0].fmtp, "minptime=10;useinbandfec=1");

  const SrsMediaDesc& video = sdp.media_descs[1];
  ASSERT_EQ(video.ssrc_groups.size(), 2u);
  EXPECT_EQ(video.ssrc_groups[0].semantic, "FID");
  EXPECT_EQ(video.ssrc_groups[1].semantic, "FEC-FR");
  EXPECT_EQ(video.ssrc_infos.size(), 3u);
  EXPECT_EQ(video.find_payloads_by_name("flexfec-03").size(), 1u);
  EXPECT_GE(video.find_payloads_by_name("h264").size(), 4u);

  const SrsMediaDesc& data = sdp.media_descs[2];
  EXPECT_EQ(data.protocol, "UDP/DTLS/SCTP");
  ASSERT_EQ(data.payload_types.size(), 1u);
  EXPECT_EQ(data.payload_types[0].payload_type, "webrtc-datachannel");
  EXPECT_EQ(data.session_info.extra_lines,
            (std::vector<std::string>{"a=sctp-port:5000", "a=max-message-size:262144"}));
}

TEST(SrsSdpFixture, SimulcastLinesAreKept) {
  SrsSdp sdp;
  ASSERT_EQ(sdp.parse(ReadFile(MRTC_FIXTURES_DIR "/sdp/chromium_offer_simulcast.sdp")), 0);
  std::string text = Encode(sdp);
  for (const char* line : {"a=rid:h send\r\n", "a=rid:l send\r\n", "a=simulcast:send h;m;l\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
