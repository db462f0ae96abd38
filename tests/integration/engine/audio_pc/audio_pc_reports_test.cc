// Two of our peer connections on loopback with audio only: the receivers' periodic reports reach
// the senders' legacy statistics, and the AAC formats are offered under their fixed numbers and
// kept by our own answer.
#include <gtest/gtest.h>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCSSLAdapter.h"
#include "integration/engine/pc_media/pc_media_test_util.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"

namespace {

using namespace pc_media_test;

MCloudRTCConfiguration Loopback() {
  MCloudRTCConfiguration c;
  c.localAddresses = {"127.0.0.1"};
  return c;
}

// Blocks until the connection reports a result, so the promise captured by reference outlives the
// callback. The error is dropped: a failure shows up only as a null description, which is why
// callers assert the pointer first. There is no timeout, so a callback that never comes hangs the
// test.
std::shared_ptr<MCloudRTCSessionDescription> Create(MCloudRTCPeerConnection& pc, bool offer) {
  std::promise<std::shared_ptr<MCloudRTCSessionDescription>> p;
  auto done = [&](std::shared_ptr<MCloudRTCSessionDescription> d, std::shared_ptr<MCloudRTCError>) { p.set_value(d); };
  if (offer) {
    pc.offerForConstraints(MCloudRTCMediaConstraints(), done);
  } else {
    pc.answerForConstraints(MCloudRTCMediaConstraints(), done);
  }
  return p.get_future().get();
}

// The result is the error itself and null means success, hence the ASSERT_FALSE around each call
// below.
std::shared_ptr<MCloudRTCError> Set(MCloudRTCPeerConnection& pc, bool local, std::shared_ptr<MCloudRTCSessionDescription> d) {
  std::promise<std::shared_ptr<MCloudRTCError>> p;
  auto done = [&](std::shared_ptr<MCloudRTCError> e) { p.set_value(e); };
  if (local) {
    pc.setLocalDescription(d, done);
  } else {
    pc.setRemoteDescription(d, done);
  }
  return p.get_future().get();
}

class AudioPeerConnectionReports : public testing::Test {
 protected:
  void SetUp() override {
    // The trial string is process-wide. It has to be set before the test body builds its factory
    // and offer, and TearDown replaces it so later tests don't inherit it.
    ASSERT_TRUE(webrtc::field_trial::InitFieldTrialsFromString("MRTC.Aac.Codec/Enabled/"));
    platform::media::AudioSession::sharedInstance().resetForTesting();
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
    endpoint_ = std::make_shared<platform::media::VirtualAudioEndpoint>(
        platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, "", 48000, 1});
    // Installed before the test creates its peer connection factory, so the engine's audio runs on
    // the virtual endpoint instead of real hardware.
    platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint_));
    ASSERT_TRUE(MCloudRTCInitializeSSL());
  }
  void TearDown() override {
    endpoint_->Finish();
    platform::media::SetAudioHardwareFactory(nullptr);
    EXPECT_TRUE(MCloudRTCCleanupSSL());
    webrtc::field_trial::InitFieldTrialsFromString("");
  }
  std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint_;
};

TEST_F(AudioPeerConnectionReports, AacOfferedUnderItsNumbersAndSendersSeeTheReceiversLoss) {
  auto factory = MCloudRTCPeerConnectionFactory::init();
  auto da = std::make_shared<Delegate>(), db = std::make_shared<Delegate>();
  auto a = factory->peerConnectionWithConfiguration(Loopback(), MCloudRTCMediaConstraints(), da);
  auto b = factory->peerConnectionWithConfiguration(Loopback(), MCloudRTCMediaConstraints(), db);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->addTrack(factory->audioTrackWithSource(factory->audioSourceWithConstraints(nullptr), "a_audio"), {"a"}));
  auto offer = Create(*a, true);
  ASSERT_TRUE(offer);
  // The numbers are part of each expected line, so a format that is offered under another payload
  // type fails too; the line is printed on failure.
  for (const char* line : {"a=rtpmap:98 AMR-WB/16000", "a=rtpmap:114 MP4A-ADTS/48000/2", "a=rtpmap:115 MP4A-ADTS/44100/2",
                           "a=rtpmap:116 MP4A-LATM/48000/2", "a=rtpmap:117 MP4A-LATM/44100/2", "a=rtpmap:111 opus/48000/2"})
    EXPECT_NE(offer->sdp().find(line), std::string::npos) << line;
  ASSERT_FALSE(Set(*a, true, offer));
  ASSERT_FALSE(Set(*b, false, offer));
  // Added after the offer is applied and before the answer is created, so the answer can announce
  // b as a sender. Without this track there would be no outgoing report to find for b.
  ASSERT_TRUE(b->addTrack(factory->audioTrackWithSource(factory->audioSourceWithConstraints(nullptr), "b_audio"), {"b"}));
  auto answer = Create(*b, false);
  ASSERT_TRUE(answer);
  // Our answer keeps every AAC format it can receive, under the offer's numbers; opus leads.
  for (const char* line : {"a=rtpmap:114 MP4A-ADTS/48000/2", "a=rtpmap:117 MP4A-LATM/44100/2"})
    EXPECT_NE(answer->sdp().find(line), std::string::npos) << line;
  auto m = answer->sdp().find("m=audio ");
  ASSERT_NE(m, std::string::npos);
  // The search starts at the audio section. 111 directly after the profile makes it the first, and
  // so the preferred, format.
  EXPECT_NE(answer->sdp().find("UDP/TLS/RTP/SAVPF 111 ", m), std::string::npos);
  ASSERT_FALSE(Set(*b, true, answer));
  ASSERT_FALSE(Set(*a, false, answer));
  ASSERT_TRUE(da->WaitConnected());
  ASSERT_TRUE(db->WaitConnected());

  // Reports go out once a second: wait for both senders to have one.
  const MCloudRTCLegacyStatsReport* out_a = nullptr;
  const MCloudRTCLegacyStatsReport* out_b = nullptr;
  // Declared outside the loop because out_a and out_b point into these vectors and are used after
  // it. Each round replaces the contents, so both pointers are looked up again.
  std::vector<MCloudRTCLegacyStatsReport> ra, rb;
  for (int i = 0; i < 100; ++i) {
    ra = Stats(*a);
    rb = Stats(*b);
    out_a = FindSsrcReport(ra, "send", "audio");
    out_b = FindSsrcReport(rb, "send", "audio");
    // A send report can exist before any receiver report has arrived, so the loop waits for the
    // key and not just for the report. It gives up after 100 rounds, at least ten seconds of
    // sleeping, and the assertions below then fail.
    if (out_a && out_b && out_a->values.count("packetsLost") && out_b->values.count("packetsLost")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const auto* r : {out_a, out_b}) {
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->values.count("packetsLost"));
    ASSERT_TRUE(r->values.count("packetsLostFraction"));
    // Rules out a loss of zero that only means hardly anything was sent.
    EXPECT_GT(Value(r, "packetsSent"), 20);
    // Loopback loses nothing.
    EXPECT_EQ(Value(r, "packetsLost"), 0);
    EXPECT_EQ(Value(r, "packetsLostFraction"), 0);
  }
  a->close();
  b->close();
}

}  // namespace
