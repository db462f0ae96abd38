#include "engine/pc/udp_player_sdp.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

std::vector<std::string> SplitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class UdpPlayerSdp : public ::testing::Test {
 protected:
  void TearDown() override { field_trial::InitFieldTrialsFromString(""); }
};

TEST_F(UdpPlayerSdp, CannedOfferHasItsEightyLines) {
  auto lines = SplitCrlf(MockDescriptionForOffer());
  ASSERT_EQ(lines.size(), 80u);
  EXPECT_EQ(lines[0], "v=0");
  EXPECT_EQ(lines[26], "m=video 9 RTP/AVPF 127 97 98 99 100 101 102 103 104 105 106 35");
  EXPECT_EQ(lines[42],
            "a=fmtp:127 bframe-enabled=1;level-asymmetry-allowed=1;packetization-mode=1;"
            "profile-level-id=640c34");
  EXPECT_EQ(lines[79], "a=fmtp:103 apt=102");
}

struct HeadCase {
  const char* trials;
  size_t lines;
  const char* audio_m;
  const char* video_m;
};

TEST_F(UdpPlayerSdp, CannedAnswerHeadsFollowTheTrials) {
  const HeadCase cases[] = {
      {"", 51, "m=audio 9 RTP/AVPF 96", "m=video 9 RTP/AVPF 127 97"},
      {"MRTC.Audio.SampleRate/44100/MRTC.Video.Codec.Type/h265/", 50, "m=audio 9 RTP/AVPF 112",
       "m=video 9 RTP/AVPF 100 101"},
      {"MRTC.Video.Codec.Type/H265/", 51, "m=audio 9 RTP/AVPF 96", "m=video 9 RTP/AVPF 127 97"},
  };
  for (const auto& c : cases) {
    field_trial::InitFieldTrialsFromString(c.trials);
    std::string text = MockDescriptionForAnswer("192.0.2.7");
    auto lines = SplitCrlf(text);
    EXPECT_EQ(lines.size(), c.lines) << c.trials;
    EXPECT_EQ(lines[8], c.audio_m) << c.trials;
    EXPECT_NE(text.find(std::string("\r\n") + c.video_m + "\r\n"), std::string::npos) << c.trials;
    EXPECT_NE(text.find("a=candidate:udpcandidate 1 udp 1076302079 192.0.2.7 1052 typ host"),
              std::string::npos);
    EXPECT_EQ(lines.back(), "a=rtcp-rsize");
  }
}

TEST_F(UdpPlayerSdp, DescriptionsFollowThePlayerTrials) {
  const std::string native = "v=0\r\n";
  EXPECT_EQ(PlayerSdpForNative(SdpType::kOffer, native), native);
  EXPECT_EQ(PlayerSdpForType(SdpType::kAnswer, std::nullopt), std::nullopt);

  field_trial::InitFieldTrialsFromString("MRTC.Instance.Player/Enabled/");
  EXPECT_EQ(PlayerSdpForNative(SdpType::kOffer, native), native);
  EXPECT_EQ(PlayerSdpForType(SdpType::kAnswer, std::nullopt), MockDescriptionForAnswer());
  EXPECT_EQ(PlayerSdpForType(SdpType::kOffer, std::nullopt), std::nullopt);

  field_trial::InitFieldTrialsFromString(
      "MRTC.Instance.Player/Enabled/MRTC.Player.SingalOverUDP/Enabled/");
  EXPECT_EQ(PlayerSdpForNative(SdpType::kOffer, native), MockDescriptionForOffer());
  EXPECT_EQ(PlayerSdpForNative(SdpType::kAnswer, native), MockDescriptionForAnswer());
  EXPECT_EQ(PlayerSdpForNative(SdpType::kPrAnswer, native), std::nullopt);
}

}  // namespace
}  // namespace webrtc
