// Two peer connections of the platform layer on loopback, each sending an audio track (the virtual
// device's tone) and a video track (the synthetic camera) with no channel attached by hand: each
// side decodes both, and the legacy statistics show it.
#include <gtest/gtest.h>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCSSLAdapter.h"
#include "integration/engine/pc_media/pc_media_test_util.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"

namespace {

using namespace pc_media_test;

MCloudRTCConfiguration Loopback() {
  MCloudRTCConfiguration c;
  // Unified Plan gives each track a media section and a transceiver of its own, which the counts
  // and mids checked below depend on.
  c.sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
  c.localAddresses = {"127.0.0.1"};
  return c;
}

// Turns the asynchronous call into a blocking one. The lambda refers to the local promise, which
// stays alive because get() returns only after the callback has set it. A failure comes back as a
// null description, without its error.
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

// Returns null on success, so callers use ASSERT_FALSE. Waiting here also fixes the order of the
// negotiation: each description is applied before the next step begins.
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

// One end of the call. The test fills in pc before AddTracks, and camera stays null until then.
struct Side {
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  std::shared_ptr<MCloudRTCPeerConnection> pc;
  std::shared_ptr<MCloudRTCVideoSource> camera;
  std::shared_ptr<CounterRenderer> renderer = std::make_shared<CounterRenderer>();

  void AddTracks(MCloudRTCPeerConnectionFactory& f, const std::string& name) {
    auto audio = f.audioTrackWithSource(f.audioSourceWithConstraints(nullptr), name + "_audio");
    camera = f.videoSource();
    auto video = f.videoTrackWithSource(camera, name + "_video");
    // A failed ASSERT only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test as well.
    ASSERT_TRUE(pc->addTrack(audio, {name}));
    ASSERT_TRUE(pc->addTrack(video, {name}));
  }
  // The renderer goes on the remote video track, as the session does once receiving starts.
  void AttachRenderer() {
    for (const auto& t : pc->transceivers()) {
      // Audio transceivers have no video track to render and are passed over.
      if (t->mediaType() != MCloudRTCRtpMediaTypeVideo) continue;
      auto track = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(t->receiver()->track());
      ASSERT_TRUE(track);
      track->addRenderer(renderer);
    }
  }
};

TEST(PeerConnectionMedia, AudioAndVideoBothWaysWithoutHandWiring) {
  platform::media::AudioSession::sharedInstance().resetForTesting();
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  // The virtual device writes what the engine plays into this file, which is read back at the end.
  const std::string out = testing::TempDir() + "pc_media_loopback_playout.wav";
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, out, 48000, 1});
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));
  ASSERT_TRUE(MCloudRTCInitializeSSL());
  {
    // The inner block releases the factory and both connections before the endpoint is finished
    // and SSL is cleaned up.
    auto factory = MCloudRTCPeerConnectionFactory::init();
    ASSERT_TRUE(factory->getAudioDeviceModule());
    Side a, b;
    a.pc = factory->peerConnectionWithConfiguration(Loopback(), MCloudRTCMediaConstraints(), a.delegate);
    b.pc = factory->peerConnectionWithConfiguration(Loopback(), MCloudRTCMediaConstraints(), b.delegate);
    ASSERT_TRUE(a.pc && b.pc);
    // Only a has tracks at this point, so the offer's sections come from a alone.
    ASSERT_NO_FATAL_FAILURE(a.AddTracks(*factory, "a"));

    auto offer = Create(*a.pc, true);
    ASSERT_TRUE(offer);
    ASSERT_FALSE(Set(*a.pc, true, offer));
    ASSERT_FALSE(Set(*b.pc, false, offer));
    // The answerer's tracks take the transceivers the offer made: one audio and one video section.
    ASSERT_NO_FATAL_FAILURE(b.AddTracks(*factory, "b"));
    // Two and not four: b's audio and video tracks reuse the transceivers created by applying the
    // offer.
    EXPECT_EQ(b.pc->transceivers().size(), 2u);
    auto answer = Create(*b.pc, false);
    ASSERT_TRUE(answer);
    // b's tracks had to be added before the answer; otherwise it could only agree to receive.
    EXPECT_NE(answer->sdp().find("a=sendrecv"), std::string::npos);
    ASSERT_FALSE(Set(*b.pc, true, answer));
    ASSERT_FALSE(Set(*a.pc, false, answer));
    ASSERT_TRUE(a.delegate->WaitConnected());
    ASSERT_TRUE(b.delegate->WaitConnected());
    // The answerer's ICE starts with its answer: signalling is stable before ICE checks.
    int stable = b.delegate->IndexOf("signaling:" + std::to_string(MCloudRTCSignalingStateStable));
    int checking = b.delegate->IndexOf("ice:" + std::to_string(MCloudRTCIceConnectionStateChecking));
    EXPECT_GE(stable, 0);
    EXPECT_LT(stable, checking);
    for (Side* s : {&a, &b}) {
      EXPECT_GE(s->delegate->IndexOf("receiving:audio"), 0);
      EXPECT_GE(s->delegate->IndexOf("receiving:video"), 0);
      ASSERT_NO_FATAL_FAILURE(s->AttachRenderer());
    }

    {
      CaptureLoop capture({a.camera, b.camera}, 640, 360);
      // Ends as soon as both renderers have 30 frames, and otherwise after 1000 waits of 10 ms,
      // about ten seconds. The checks below then report which side fell short.
      for (int i = 0; i < 1000 && (a.renderer->frames < 30 || b.renderer->frames < 30); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // At least three seconds of audio.
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    for (Side* s : {&a, &b}) {
      EXPECT_GE(s->renderer->frames.load(), 30);
      EXPECT_GT(s->renderer->last_counter.load(), 0u);
      EXPECT_EQ(s->renderer->width.load(), 640);
      // Taken while the connections are still open. The report pointers below point into this
      // vector, so it must outlive them.
      auto reports = Stats(*s->pc);
      auto* audio_in = FindSsrcReport(reports, "recv", "audio");
      auto* audio_out = FindSsrcReport(reports, "send", "audio");
      auto* video_in = FindSsrcReport(reports, "recv", "video");
      auto* video_out = FindSsrcReport(reports, "send", "video");
      ASSERT_TRUE(audio_in && audio_out && video_in && video_out);
      // At 20 ms a packet, 100 packets are two seconds of audio, which the wait above leaves time
      // for.
      EXPECT_GT(Value(audio_in, "packetsReceived"), 100);
      EXPECT_GT(Value(audio_in, "audioOutputLevel"), 0);
      EXPECT_GT(Value(audio_out, "packetsSent"), 100);
      EXPECT_GT(Value(audio_out, "audioInputLevel"), 0);
      EXPECT_GT(Value(video_in, "packetsReceived"), 30);
      EXPECT_GT(Value(video_in, "bytesReceived"), 0);
      // The lambda runs only when the check fails and then prints all the values of the report.
      EXPECT_GT(Value(video_out, "bytesSent"), 0) << [&] { std::string t; for (auto& [k, v] : video_out->values) t += k + "=" + v + " "; return t; }();
      EXPECT_TRUE(video_out->values.count("googFrameRateSent"));
      bool bwe = false;
      // The bandwidth estimate is a report of its own and not part of an ssrc report, so the whole
      // list is searched.
      for (const auto& r : reports) bwe = bwe || r.type == "VideoBwe";
      EXPECT_TRUE(bwe);
    }
    a.pc->close();
    b.pc->close();
  }
  // Done before the file is read, so that the recording is complete.
  endpoint->Finish();
  platform::media::SetAudioHardwareFactory(nullptr);
  EXPECT_TRUE(MCloudRTCCleanupSSL());

  // Both receive streams play out the other side's 440 Hz tone.
  auto wav = platform::media::ReadWavFile(out);
  ASSERT_TRUE(wav);
  const auto& s = wav->samples;
  // Two seconds are 96000 samples. Requiring more than that also keeps the start of the loop below
  // from wrapping around, as size_t has no negative values.
  ASSERT_GT(s.size(), 48000u * 2);
  // 4800 samples are 100 ms, which is 44 whole periods of 440 Hz.
  const size_t n = 4800;
  double best = 0;
  // Goes through the last two seconds in 20 windows and keeps the best, so a dropout or the
  // silence after closing doesn't fail the test as long as one window holds the tone.
  for (size_t start = s.size() - 48000 * 2; start + n <= s.size(); start += n)
    best = std::max(best, Prominence(s, start, n, 48000, 440));
  RecordProperty("tone_prominence", std::to_string(best));
  EXPECT_GT(best, 10);
}

}  // namespace

namespace {

// Two video sections and an audio one on one BUNDLE transport, both videos with the same payload
// types: each remote track renders its own source (told apart by size), and stopping a transceiver
// takes its channel away at once.
TEST(PeerConnectionMedia, TwoVideoSectionsOnOneBundleRenderTheirOwnSources) {
  ASSERT_TRUE(MCloudRTCInitializeSSL());
  {
    auto factory = MCloudRTCPeerConnectionFactory::init();
    auto da = std::make_shared<Delegate>(), db = std::make_shared<Delegate>();
    auto a = factory->peerConnectionWithConfiguration(Loopback(), MCloudRTCMediaConstraints(), da);
    auto b = factory->peerConnectionWithConfiguration(Loopback(), MCloudRTCMediaConstraints(), db);
    ASSERT_TRUE(a && b);
    auto camera = factory->videoSource(), screen = factory->videoSource();
    ASSERT_TRUE(a->addTrack(factory->audioTrackWithSource(factory->audioSourceWithConstraints(nullptr), "mic"), {"s"}));
    ASSERT_TRUE(a->addTrack(factory->videoTrackWithSource(camera, "camera"), {"s"}));
    // Adds a section of its own for the second video. The transceiver is kept because the end of
    // the test stops it.
    auto screen_transceiver = a->addTransceiverWithTrack(factory->videoTrackWithSource(screen, "screen"));
    ASSERT_TRUE(screen_transceiver);

    auto offer = Create(*a, true);
    ASSERT_TRUE(offer);
    // The mids follow the order of adding: 0 is the microphone, 1 the camera, 2 the screen. The
    // renderer lookups below rely on these numbers.
    ASSERT_NE(offer->sdp().find("a=group:BUNDLE 0 1 2"), std::string::npos);
    ASSERT_FALSE(Set(*a, true, offer));
    ASSERT_FALSE(Set(*b, false, offer));
    // b has added no tracks, so media flows only from a to b here.
    auto answer = Create(*b, false);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(Set(*b, true, answer));
    ASSERT_FALSE(Set(*a, false, answer));
    ASSERT_TRUE(da->WaitConnected());
    ASSERT_TRUE(db->WaitConnected());

    std::map<std::string, std::shared_ptr<CounterRenderer>> renderers;  // by mid
    for (const auto& t : b->transceivers()) {
      if (t->mediaType() != MCloudRTCRtpMediaTypeVideo) continue;
      renderers[t->mid()] = std::make_shared<CounterRenderer>();
      // Each remote track gets its own renderer, so frames that reach the wrong section show up
      // under the wrong mid.
      std::dynamic_pointer_cast<MCloudRTCVideoTrack>(t->receiver()->track())->addRenderer(renderers[t->mid()]);
    }
    ASSERT_EQ(renderers.size(), 2u);
    {
      CaptureLoop cameras({camera}, 640, 360);
      // The sizes differ on purpose: with shared payload types, width is what tells the sources
      // apart. If the streams were swapped, mid 1 would show 800 and mid 2 would show 640.
      CaptureLoop screens({screen}, 800, 450);
      for (int i = 0; i < 1000 && (renderers["1"]->frames < 20 || renderers["2"]->frames < 20); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(renderers["1"]->frames.load(), 20);
    EXPECT_GE(renderers["2"]->frames.load(), 20);
    EXPECT_EQ(renderers["1"]->width.load(), 640);
    EXPECT_EQ(renderers["2"]->width.load(), 800);
    int video_in = 0;
    for (const auto& r : Stats(*b))
      if (r.type == "ssrc" && r.reportId.find("recv") != std::string::npos && r.values.count("googFrameRateReceived"))
        ++video_in;
    EXPECT_EQ(video_in, 2);

    // Checked first, as the channel's disappearance below proves something only if there was one.
    ASSERT_TRUE(screen_transceiver->nativeRtpTransceiver()->media_channel());
    screen_transceiver->stopInternal();
    bool gone = false;
    // Polls for up to two seconds, 200 waits of 10 ms, so the removal need not be finished when
    // stopInternal returns.
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = !screen_transceiver->nativeRtpTransceiver()->media_channel();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    a->close();
    b->close();
  }
  EXPECT_TRUE(MCloudRTCCleanupSSL());
}

}  // namespace
