#include "engine/p2p/base/stun_qlv_check.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace cricket {

namespace {
constexpr int kQlvPlayMode = 2;
constexpr uint32_t kFlagH265 = 1u << 31;
constexpr uint32_t kFlagBFrame = 1u << 30;
constexpr uint32_t kFlag44100 = 1u << 29;
}  // namespace

uint32_t QlvCodecFlags() {
  uint32_t flags = 0;
  if (webrtc::field_trial::FindFullName("MRTC.Video.Codec.Type") == "h265") flags |= kFlagH265;
  if (webrtc::field_trial::IsEnabled("MRTC.Player.BFrame")) flags |= kFlagBFrame;
  if (webrtc::field_trial::FindFullName("MRTC.Audio.SampleRate") == "44100") flags |= kFlag44100;
  return flags;
}

void AddQlvPlayAttributes(const Candidate& remote, StunMessage* msg) {
  if (remote.qlv_signaling_mode() != kQlvPlayMode) return;
  const std::string& url = remote.stream_url();
  if (!url.empty()) {
    std::string sent = url;
    std::replace(sent.begin(), sent.end(), '|', '/');
    msg->AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_QLV_STREAM_URL, sent));
  }
  const uint32_t flags = QlvCodecFlags();
  msg->AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_QLV_CODEC_FLAGS, flags));
  RTC_LOG(LS_INFO) << "udp signalling play stream url: " << url
                   << " vcodec:" << ((flags & kFlagH265) ? 1 : 0)
                   << " bframe:" << ((flags & kFlagBFrame) ? 1 : 0)
                   << " asamplerate:" << ((flags & kFlag44100) ? 1 : 0);
}

void AddMtuPadding(size_t padding, StunMessage* msg) {
  if (padding == 0) return;
  RTC_LOG(LS_INFO) << "Add mtu detect attribute with padding size " << padding;
  msg->AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_MTU_PADDING,
                                                              rtc::CreateRandomString(padding)));
}

}  // namespace cricket
