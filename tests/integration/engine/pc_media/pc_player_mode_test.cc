// A receive-only player of the platform layer ("MRTC.Instance.Player" with the offer carried over
// UDP signalling): the canned descriptions stand in for the negotiated ones, the audio session
// plays back only, and the connectivity checks towards the canned answer's candidate carry the
// stream URL and the codec flags.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/pc/udp_player_sdp.h"
#include "engine/p2p/base/stun_constants.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/MCloudRTCSSLAdapter.h"
#include "integration/engine/pc_media/pc_media_test_util.h"

namespace {

using namespace pc_media_test;

// The value of the first attribute of `type` in a STUN message, if any.
std::optional<std::string> Attribute(const uint8_t* p, size_t n, uint16_t type) {
  for (size_t at = 20; at + 4 <= n;) {
    const uint16_t t = static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
    const size_t len = static_cast<size_t>(p[at + 2] << 8 | p[at + 3]);
    if (at + 4 + len > n) break;
    if (t == type) return std::string(reinterpret_cast<const char*>(p + at + 4), len);
    at += 4 + ((len + 3) & ~size_t{3});
  }
  return std::nullopt;
}

TEST(PeerConnectionPlayerMode, ChecksTowardsTheCannedAnswerCarryTheStreamUrlAndCodecFlags) {
  // The canned answer's media server: its port is fixed (1052) by the canned text.
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(1052);
  if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(server);
    GTEST_SKIP() << "port 1052 on loopback is taken";
  }
  timeval tv{10, 0};
  setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

  webrtc::field_trial::InitFieldTrialsFromString(
      "MRTC.Instance.Player/Enabled/MRTC.Player.SingalOverUDP/Enabled/MRTC.Video.Codec.Type/h265/");
  EXPECT_EQ(MCloudRTCAudioSessionConfiguration().category, "Playback");
  EXPECT_EQ(MCloudRTCAudioSessionConfiguration().mode, "Default");
  ASSERT_TRUE(MCloudRTCInitializeSSL());
  {
    auto factory = MCloudRTCPeerConnectionFactory::init();
    // The canned descriptions are plain RTP (RTP/AVPF, no fingerprint).
    MCloudRTCPeerConnectionFactoryOptions options;
    options.disableEncryption = true;
    factory->setOptions(options);
    MCloudRTCConfiguration config;
    config.sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
    config.localAddresses = {"127.0.0.1"};
    config.qlv_signaling_mode = 2;
    auto delegate = std::make_shared<Delegate>();
    auto pc = factory->peerConnectionWithConfiguration(config, MCloudRTCMediaConstraints(), delegate);
    ASSERT_TRUE(pc);
    pc->setStreamUrl("rtmp://live.example/app|stream");
    MCloudRTCRtpTransceiverInit recv;
    recv.direction = MCloudRTCRtpTransceiverDirectionRecvOnly;
    pc->addTransceiverOfType(MCloudRTCRtpMediaTypeAudio, recv);
    pc->addTransceiverOfType(MCloudRTCRtpMediaTypeVideo, recv);

    // Whatever the engine offers, the description it hands out is the canned offer.
    std::promise<std::shared_ptr<MCloudRTCSessionDescription>> made;
    pc->offerForConstraints(MCloudRTCMediaConstraints(),
                            [&](std::shared_ptr<MCloudRTCSessionDescription> d, std::shared_ptr<MCloudRTCError>) {
                              made.set_value(d);
                            });
    auto offer = made.get_future().get();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->sdp(), webrtc::MockDescriptionForOffer());
    std::promise<std::shared_ptr<MCloudRTCError>> local;
    pc->setLocalDescription(offer, [&](std::shared_ptr<MCloudRTCError> e) { local.set_value(e); });
    EXPECT_FALSE(local.get_future().get());
    // An answer made without SDP is the canned one, whose candidate is the server above.
    auto answer = MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeAnswer, std::nullopt);
    EXPECT_EQ(answer->sdp(), webrtc::MockDescriptionForAnswer());
    std::promise<std::shared_ptr<MCloudRTCError>> remote;
    pc->setRemoteDescription(answer, [&](std::shared_ptr<MCloudRTCError> e) { remote.set_value(e); });
    auto remote_error = remote.get_future().get();
    EXPECT_FALSE(remote_error) << (remote_error ? remote_error->message : "");

    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    const ssize_t n = recvfrom(server, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    ASSERT_GT(n, 20) << "no connectivity check reached the canned candidate";
    EXPECT_EQ(buf[0] << 8 | buf[1], 0x0001);  // binding request
    auto user = Attribute(buf, static_cast<size_t>(n), cricket::STUN_ATTR_USERNAME);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->rfind("efdea911d6b64cb78bcdf970eef3ae71:", 0), 0u) << *user;
    auto url = Attribute(buf, static_cast<size_t>(n), cricket::STUN_ATTR_QLV_STREAM_URL);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "rtmp://live.example/app/stream");
    auto flags = Attribute(buf, static_cast<size_t>(n), cricket::STUN_ATTR_QLV_CODEC_FLAGS);
    ASSERT_TRUE(flags);
    ASSERT_EQ(flags->size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>((*flags)[0]) & 0x80, 0x80) << "H.265 flag";
    pc->close();
  }
  close(server);
  webrtc::field_trial::InitFieldTrialsFromString("");
  EXPECT_EQ(MCloudRTCAudioSessionConfiguration().category, "PlayAndRecord");
}

}  // namespace
