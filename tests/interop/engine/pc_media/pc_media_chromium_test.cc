// Headless Chromium offers its fake microphone and camera on one BUNDLE transport; our platform-layer
// peer connection answers with the virtual device's tone and the synthetic camera, with no channel
// attached by hand. Chromium receives our audio and video; we decode Chromium's audio and video.
#include <gtest/gtest.h>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCSSLAdapter.h"
#include "integration/engine/pc_media/pc_media_test_util.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"
#include "support/chromium_peer.h"

namespace {

using namespace pc_media_test;

// Turns the asynchronous setter into a blocking call. The callback captures the promise on this
// stack frame by reference, which holds because get() does not return before set_value has run. A
// null error means success, which is why the callers wrap this in ASSERT_FALSE.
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

// Blocks in the same way as Set. The error is dropped, so a caller sees a failure only as a null
// description and has to check for it before using sdp().
std::shared_ptr<MCloudRTCSessionDescription> Answer(MCloudRTCPeerConnection& pc) {
  std::promise<std::shared_ptr<MCloudRTCSessionDescription>> p;
  pc.answerForConstraints(MCloudRTCMediaConstraints(),
                          [&](std::shared_ptr<MCloudRTCSessionDescription> d, std::shared_ptr<MCloudRTCError>) {
                            p.set_value(d);
                          });
  return p.get_future().get();
}

TEST(PeerConnectionMediaChromium, BundledAudioAndVideoBothWays) {
  // Both sessions are singletons shared by the tests of this process, so state left by an earlier
  // test is cleared before any audio object is made.
  platform::media::AudioSession::sharedInstance().resetForTesting();
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  const std::string out = testing::TempDir() + "pc_media_chromium_playout.wav";
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, out, 48000, 1});
  // Installed before the peer connection factory is created and removed only after the inner block
  // has destroyed it, so the virtual endpoint is in place for as long as that factory lives.
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));
  ASSERT_TRUE(MCloudRTCInitializeSSL());
  // Declared outside the block so that Chromium's numbers outlive both peers and can be checked
  // after the teardown.
  Json::Value chromium_audio, chromium_video;
  {
    // The block sets the teardown order: peer connection, factory and browser are gone before the
    // endpoint is finished and SSL is cleaned up.
    test_support::ChromiumPeer chromium(MRTC_SOURCE_DIR "/tests/interop/engine/audio/chromium_audio_peer.py");
    ASSERT_TRUE(chromium.WaitEvent("ready", 60)) << chromium.Transcript();
    auto factory = MCloudRTCPeerConnectionFactory::init();
    auto delegate = std::make_shared<Delegate>();
    MCloudRTCConfiguration config;
    config.sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
    config.localAddresses = {"127.0.0.1"};
    auto pc = factory->peerConnectionWithConfiguration(config, MCloudRTCMediaConstraints(), delegate);
    ASSERT_TRUE(pc);

    Json::Value cmd;
    cmd["op"] = "offer";
    cmd["media"].append("audio");
    cmd["media"].append("video");
    chromium.Send(cmd);
    auto offer = chromium.WaitEvent("offer");
    ASSERT_TRUE(offer) << chromium.Transcript();
    // Pins the premise of the test: media sections 0 and 1 are offered as one group, so audio and
    // video have to share a transport.
    ASSERT_NE((*offer)["sdp"].asString().find("a=group:BUNDLE 0 1"), std::string::npos);
    // The offer is applied before our tracks are added, so that addTrack can take up the two
    // transceivers the offer created.
    ASSERT_FALSE(Set(*pc, false, MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeOffer, (*offer)["sdp"].asString())));
    auto audio = factory->audioTrackWithSource(factory->audioSourceWithConstraints(nullptr), "mic");
    auto camera = factory->videoSource();
    auto video = factory->videoTrackWithSource(camera, "cam");
    ASSERT_TRUE(pc->addTrack(audio, {"ours"}));
    ASSERT_TRUE(pc->addTrack(video, {"ours"}));
    // Two means the tracks reused the offered transceivers; if each track had made its own, there
    // would be more and the answer would not carry our media in the offered sections.
    ASSERT_EQ(pc->transceivers().size(), 2u);
    auto renderer = std::make_shared<CounterRenderer>();
    // The renderer is attached before the answer is applied, so it is already waiting when the
    // first decoded frame arrives.
    for (const auto& t : pc->transceivers()) {
      if (t->mediaType() == MCloudRTCRtpMediaTypeVideo)
        std::dynamic_pointer_cast<MCloudRTCVideoTrack>(t->receiver()->track())->addRenderer(renderer);
    }
    auto answer = Answer(*pc);
    ASSERT_TRUE(answer);
    // Our side takes its own answer first and only then hands it to Chromium.
    ASSERT_FALSE(Set(*pc, true, answer));
    Json::Value remote;
    remote["op"] = "remote_answer";
    remote["sdp"] = answer->sdp();
    chromium.Send(remote);
    ASSERT_TRUE(chromium.WaitEvent("remote_set")) << chromium.Transcript();
    ASSERT_TRUE(delegate->WaitConnected()) << chromium.Transcript();

    {
      CaptureLoop capture({camera}, 640, 360);
      // Polls for at most 1000 x 10 ms = 10 s and leaves early at 30 frames. Running out of time
      // is not reported here; the frame count check after the block does that.
      for (int i = 0; i < 1000 && renderer->frames < 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Gives both directions three more seconds of media. The tone search at the end of the test
      // looks at the last three seconds of the playout.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      Json::Value stats_cmd;
      stats_cmd["op"] = "stats";
      // Asked for while the capture loop is still running, so Chromium reports on a live stream.
      chromium.Send(stats_cmd);
      auto stats = chromium.WaitEvent("stats");
      ASSERT_TRUE(stats) << chromium.Transcript();
      chromium_audio = (*stats)["inbound"];
      chromium_video = (*stats)["inboundVideo"];
    }
    EXPECT_GE(renderer->frames.load(), 30);
    EXPECT_GT(renderer->width.load(), 0);
    auto reports = Stats(*pc);
    auto* audio_in = FindSsrcReport(reports, "recv", "audio");
    auto* video_in = FindSsrcReport(reports, "recv", "video");
    // Both lookups give pointers that are dereferenced next, so a missing report has to end the
    // test here.
    ASSERT_TRUE(audio_in && video_in);
    EXPECT_GT(Value(audio_in, "packetsReceived"), 100);
    EXPECT_GT(Value(video_in, "packetsReceived"), 30);
    pc->close();
  }
  // The playout file is read back below, so the endpoint is finished first.
  endpoint->Finish();
  platform::media::SetAudioHardwareFactory(nullptr);
  EXPECT_TRUE(MCloudRTCCleanupSSL());

  const std::string inbound = Json::FastWriter().write(chromium_audio);
  EXPECT_GT(chromium_audio["packetsReceived"].asInt(), 100) << inbound;
  // Packets alone could carry silence; the energy shows that audible sound arrived.
  EXPECT_GT(chromium_audio["totalAudioEnergy"].asDouble(), 0.01) << inbound;
  // Chromium shows our H.264 at the size we send.
  RecordProperty("chromium_video_frames_decoded", chromium_video["framesDecoded"].asInt());
  EXPECT_GT(chromium_video["framesDecoded"].asInt(), 10) << Json::FastWriter().write(chromium_video);
  EXPECT_EQ(chromium_video["frameWidth"].asInt(), 640);

  // Chromium's fake microphone beeps at 400 Hz: the loud windows of the playout carry it.
  auto wav = platform::media::ReadWavFile(out);
  ASSERT_TRUE(wav);
  const auto& s = wav->samples;
  // Also protects the loop below: with fewer than 144000 samples the unsigned subtraction s.size()
  // - 48000 * 3 would wrap round to a huge start.
  ASSERT_GT(s.size(), 48000u * 3);
  // 4800 samples at 48000 Hz are 100 ms.
  const size_t n = 4800;
  double loudest = 0;
  std::vector<std::pair<size_t, double>> windows;
  // Walks the last three seconds in 30 windows that do not overlap. With 240000 samples the starts
  // run from 96000 to 235200, and the last window ends exactly at 240000.
  for (size_t start = s.size() - 48000 * 3; start + n <= s.size(); start += n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(s[start + i]) * s[start + i];
    windows.emplace_back(start, e);
    loudest = std::max(loudest, e);
  }
  // loudest is a sum of squares, so dividing by n gives the mean square: the loudest window needs
  // an RMS above 100. A silent playout stops here instead of failing as a missing tone.
  ASSERT_GT(loudest / n, 100.0 * 100.0);
  double best = 0;
  for (const auto& [start, e] : windows) {
    // The beep is not present in every window. A quarter of the energy is half the amplitude: if
    // the loudest window has an RMS of 200, windows below 100 are skipped.
    if (e < loudest / 4) continue;
    // Tries 11 frequencies, 390 to 410 Hz in steps of 2, and keeps the best over the loud windows,
    // so one clear window is enough.
    for (double hz = 390; hz <= 410; hz += 2) best = std::max(best, Prominence(s, start, n, 48000, hz));
  }
  // The square wave's harmonics and the concealment of a loaded machine keep the margin modest.
  RecordProperty("chromium_tone_prominence", std::to_string(best));
  EXPECT_GT(best, 6);
}

// We offer; Chromium answers and only receives: our bundled audio and video reach it and it shows
// the video.
TEST(PeerConnectionMediaChromium, OurOfferReachesChromium) {
  platform::media::AudioSession::sharedInstance().resetForTesting();
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, "", 48000, 1});
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));
  ASSERT_TRUE(MCloudRTCInitializeSSL());
  Json::Value chromium_audio, chromium_video;
  {
    test_support::ChromiumPeer chromium(MRTC_SOURCE_DIR "/tests/interop/engine/audio/chromium_audio_peer.py");
    ASSERT_TRUE(chromium.WaitEvent("ready", 60)) << chromium.Transcript();
    auto factory = MCloudRTCPeerConnectionFactory::init();
    auto delegate = std::make_shared<Delegate>();
    MCloudRTCConfiguration config;
    config.sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
    config.localAddresses = {"127.0.0.1"};
    auto pc = factory->peerConnectionWithConfiguration(config, MCloudRTCMediaConstraints(), delegate);
    ASSERT_TRUE(pc);
    auto camera = factory->videoSource();
    // Here the tracks come before the description, because our own offer has to announce them.
    ASSERT_TRUE(pc->addTrack(factory->audioTrackWithSource(factory->audioSourceWithConstraints(nullptr), "mic"), {"ours"}));
    ASSERT_TRUE(pc->addTrack(factory->videoTrackWithSource(camera, "cam"), {"ours"}));
    std::promise<std::shared_ptr<MCloudRTCSessionDescription>> made;
    pc->offerForConstraints(MCloudRTCMediaConstraints(),
                            [&](std::shared_ptr<MCloudRTCSessionDescription> d, std::shared_ptr<MCloudRTCError>) {
                              made.set_value(d);
                            });
    // Waits for the callback, which keeps the captured promise alive until it has been set; a null
    // offer is caught next.
    auto offer = made.get_future().get();
    ASSERT_TRUE(offer);
    // The local offer must be in place before the answer is applied as the remote description
    // below.
    ASSERT_FALSE(Set(*pc, true, offer));
    Json::Value cmd;
    cmd["op"] = "answer";
    cmd["sdp"] = offer->sdp();
    chromium.Send(cmd);
    auto answer = chromium.WaitEvent("answer");
    ASSERT_TRUE(answer) << chromium.Transcript();
    ASSERT_FALSE(Set(*pc, false, MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeAnswer, (*answer)["sdp"].asString())));
    ASSERT_TRUE(delegate->WaitConnected()) << chromium.Transcript();
    {
      CaptureLoop capture({camera}, 640, 360);
      // Chromium sends no media in this test, so there is no incoming frame count to poll; a fixed
      // four seconds lets the packets build up.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      Json::Value stats_cmd;
      stats_cmd["op"] = "stats";
      chromium.Send(stats_cmd);
      auto stats = chromium.WaitEvent("stats");
      ASSERT_TRUE(stats) << chromium.Transcript();
      chromium_audio = (*stats)["inbound"];
      chromium_video = (*stats)["inboundVideo"];
    }
    auto reports = Stats(*pc);
    // Only the sending direction is looked up, since nothing is received from Chromium.
    auto* video_out = FindSsrcReport(reports, "send", "video");
    ASSERT_TRUE(video_out);
    EXPECT_GT(Value(video_out, "packetsSent"), 30);
    pc->close();
  }
  endpoint->Finish();
  platform::media::SetAudioHardwareFactory(nullptr);
  EXPECT_TRUE(MCloudRTCCleanupSSL());
  const std::string inbound = Json::FastWriter().write(chromium_audio);
  EXPECT_GT(chromium_audio["packetsReceived"].asInt(), 100) << inbound;
  EXPECT_GT(chromium_audio["totalAudioEnergy"].asDouble(), 0.01) << inbound;
  RecordProperty("chromium_video_frames_decoded", chromium_video["framesDecoded"].asInt());
  EXPECT_GT(chromium_video["framesDecoded"].asInt(), 10) << Json::FastWriter().write(chromium_video);
  // The width matches what the capture loop was given, so a stream scaled down on the way would
  // fail.
  EXPECT_EQ(chromium_video["frameWidth"].asInt(), 640);
}

}  // namespace
