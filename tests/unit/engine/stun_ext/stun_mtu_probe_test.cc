#include <gtest/gtest.h>

#include <vector>

#include "engine/p2p/base/stun_qlv_check.h"
#include "engine/p2p/base/stun_request.h"
#include "engine/rtc_base/field_trial.h"

namespace cricket {
namespace {

struct TrialCase {
  const char* trials;
  uint32_t flags;
};

TEST(StunQlvCheck, CodecFlagsFromFieldTrials) {
  const TrialCase cases[] = {
      {"", 0},
      {"MRTC.Video.Codec.Type/h265/MRTC.Player.BFrame/Enabled/MRTC.Audio.SampleRate/44100/",
       0xE0000000u},
      {"MRTC.Video.Codec.Type/H265/", 0},
      {"MRTC.Player.BFrame/Enabled-x/", 0x40000000u},
      {"MRTC.Audio.SampleRate/48000/", 0},
  };
  for (const auto& c : cases) {
    webrtc::field_trial::InitFieldTrialsFromString(c.trials);
    EXPECT_EQ(QlvCodecFlags(), c.flags) << c.trials;
  }
  webrtc::field_trial::InitFieldTrialsFromString("");
}

TEST(StunQlvCheck, PlayAttributesOnlyTowardsModeTwo) {
  Candidate remote;
  StunMessage plain(STUN_BINDING_REQUEST);
  AddQlvPlayAttributes(remote, &plain);
  EXPECT_TRUE(plain.attributes().empty());

  remote.set_qlv_signaling_mode(2);
  remote.set_stream_url("webrtc://h/app|live|s");
  StunMessage with_url(STUN_BINDING_REQUEST);
  AddQlvPlayAttributes(remote, &with_url);
  ASSERT_NE(with_url.GetByteString(STUN_ATTR_QLV_STREAM_URL), nullptr);
  EXPECT_EQ(with_url.GetByteString(STUN_ATTR_QLV_STREAM_URL)->GetString(), "webrtc://h/app/live/s");
  EXPECT_NE(with_url.GetUInt32(STUN_ATTR_QLV_CODEC_FLAGS), nullptr);

  remote.set_stream_url("");
  StunMessage no_url(STUN_BINDING_REQUEST);
  AddQlvPlayAttributes(remote, &no_url);
  EXPECT_EQ(no_url.GetByteString(STUN_ATTR_QLV_STREAM_URL), nullptr);
  EXPECT_NE(no_url.GetUInt32(STUN_ATTR_QLV_CODEC_FLAGS), nullptr);
}

class VerdictRequest : public StunRequest {
 public:
  VerdictRequest(size_t padding, std::vector<int>* verdicts)
      : StunRequest(std::make_unique<StunMessage>(STUN_BINDING_REQUEST)), verdicts_(verdicts) {
    AddMtuPadding(padding, mutable_msg());
  }
  void OnMtuCheckResult(bool passed) override { verdicts_->push_back(passed ? 1 : 0); }

 private:
  std::vector<int>* verdicts_;
};

StunMessage ResponseTo(const StunRequest& request) {
  return StunMessage(STUN_BINDING_RESPONSE, request.id());
}

TEST(StunMtuProbe, FirstResponseDecidesOnce) {
  struct Case {
    size_t padding;
    int verdict;
  };
  for (Case c : {Case{1200, 1}, Case{0, 0}}) {
    std::vector<int> verdicts;
    std::vector<size_t> sizes;
    StunRequestManager manager([&](const uint8_t*, size_t len, StunRequest*) { sizes.push_back(len); });
    manager.SetMtuCheck(true);
    auto first = std::make_unique<VerdictRequest>(c.padding, &verdicts);
    auto second = std::make_unique<VerdictRequest>(1200, &verdicts);
    StunMessage r1 = ResponseTo(*first);
    StunMessage r2 = ResponseTo(*second);
    manager.Send(std::move(first), 0);
    manager.Send(std::move(second), 0);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0] > kMtuProbeSize, c.padding != 0);
    EXPECT_TRUE(manager.CheckResponse(r1));
    EXPECT_TRUE(manager.CheckResponse(r2));
    EXPECT_EQ(verdicts, std::vector<int>{c.verdict});
  }
}

}  // namespace
}  // namespace cricket
