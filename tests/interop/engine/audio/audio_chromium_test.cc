// A tone from our virtual microphone reaches headless Chromium through our peer connection, and
// Chromium's fake microphone reaches our playout file.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <cmath>
#include <thread>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_media_channel.h"
#include "engine/audio/audio_transport_impl.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"
#include "support/chromium_peer.h"
#include "support/engine_peer.h"
#include "support/netns.h"

namespace webrtc {
namespace {

// The strongest frequency of a block between `lo` and `hi` Hz (2 Hz steps) and how far it stands
// out: its power over the mean power of 50..4000 Hz.
std::pair<double, double> PeakTone(const std::vector<int16_t>& s, size_t start, size_t n, int rate, double lo,
                                   double hi) {
  // Correlates the block with a cosine and a sine, so the phase of the tone does not matter. The
  // scaling makes a pure tone of amplitude A, over whole cycles, give A*A*n/2, which is its total
  // energy.
  auto power = [&](double hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      re += s[start + i] * std::cos(2 * M_PI * hz * i / rate);
      im += s[start + i] * std::sin(2 * M_PI * hz * i / rate);
    }
    return 2 * (re * re + im * im) / n;
  };
  double total = 0;
  int count = 0;
  // Probes 396 frequencies, 10 Hz apart. For the 100 ms blocks used here, 10 Hz is also the
  // spacing at which whole-cycle tones do not leak into one another.
  for (double hz = 50; hz <= 4000; hz += 10, ++count) total += power(hz);
  double best_hz = 0, best = 0;
  for (double hz = lo; hz <= hi; hz += 2) {
    double p = power(hz);
    if (p > best) {
      best = p;
      best_hz = hz;
    }
  }
  // A silent block has no power at all and returns a prominence of 0 instead of dividing by zero.
  return {best_hz, total > 0 ? best / (total / count) : 0};
}

using testing_support::OnlyLoopback;

// What a call leaves behind for the checks: the browser's statistics, taken while audio was still
// running, our own, taken after the device stopped, and the recorded playout.
struct CallResult {
  Json::Value chromium_inbound;
  AudioReceiveStreamStats ours;
  std::vector<int16_t> playout;
};

// One call: Chromium offers audio, we answer; `loss_percent` of UDP on loopback is dropped once
// the call is up (nftables in the test's own namespace).
void RunCall(int loss_percent, CallResult* result) {
  // The audio sessions are shared instances and outlive a call, so each call starts by resetting
  // them.
  platform::media::AudioSession::sharedInstance().resetForTesting();
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  std::string out = testing::TempDir() + "audio_chromium_playout.wav";
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, out, 48000, 1});
  // Installed before the device module is created further down, and cleared again at the end of
  // the call.
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));

  auto factory = PeerConnectionFactory::Create();
  test_support::ChromiumPeer chromium(MRTC_SOURCE_DIR "/tests/interop/engine/audio/chromium_audio_peer.py");
  ASSERT_TRUE(chromium.WaitEvent("ready", 60)) << chromium.Transcript();
  auto engine = std::make_unique<test_support::EnginePeer>(factory);

  auto mixer = std::make_shared<AudioMixer>();
  AudioTransportImpl audio_transport(mixer);
  AudioMediaChannel::Dependencies deps;
  deps.encoder_factory = CreateBuiltinAudioEncoderFactory();
  deps.decoder_factory = CreateBuiltinAudioDecoderFactory();
  deps.mixer = mixer;
  deps.audio_transport = &audio_transport;
  // The lambda holds its own reference to the factory, so the network thread it posts to stays
  // available for as long as the channel may send.
  deps.post_to_network = [factory](std::function<void()> f) { factory->network_thread()->PostTask(std::move(f)); };
  auto channel = std::make_shared<AudioMediaChannel>(deps);

  Json::Value cmd;
  cmd["op"] = "offer";
  cmd["media"].append("audio");
  chromium.Send(cmd);
  auto offer = chromium.WaitEvent("offer");
  ASSERT_TRUE(offer) << chromium.Transcript();
  ASSERT_TRUE(engine->SetRemote(SdpType::kOffer, (*offer)["sdp"].asString())) << engine->error;
  std::shared_ptr<RtpTransceiver> audio;
  // The audio transceiver exists only once the remote offer has been applied. Its track, direction
  // and channel are then set before MakeLocal(), so that the answer describes a stream in both
  // directions.
  for (const auto& t : engine->pc().GetTransceivers()) {
    if (t->media_type() == "audio") audio = t;
  }
  ASSERT_TRUE(audio);
  audio->sender()->SetTrack(factory->CreateAudioTrack("mic", std::make_shared<AudioSourceInterface>()));
  audio->SetDirection(RtpTransceiverDirection::kSendRecv);
  audio->SetMediaChannel(channel);
  std::string answer = engine->MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << engine->error;
  Json::Value remote;
  remote["op"] = "remote_answer";
  remote["sdp"] = answer;
  chromium.Send(remote);
  ASSERT_TRUE(chromium.WaitEvent("remote_set")) << chromium.Transcript();
  ASSERT_TRUE(engine->WaitConnected()) << chromium.Transcript();
  // Loss begins only after the connection is up, so ICE and DTLS set-up are not disturbed.
  if (loss_percent > 0) {
    // Draws a number from 0 to 99 for each UDP packet and drops it when it is below loss_percent,
    // so 10 drops about one in ten. Both peers receive over loopback, so one input rule covers
    // both directions. The quotes keep the shell from reading < as a redirection.
    std::string rule = "nft add table inet audio_loss && nft add chain inet audio_loss in "
                       "'{ type filter hook input priority 0; }' && nft add rule inet audio_loss in "
                       "meta l4proto udp numgen random mod 100 '<' " + std::to_string(loss_percent) + " drop";
    ASSERT_EQ(std::system(rule.c_str()), 0);
  }

  {
    // The device module holds a pointer to audio_transport; this scope destroys it before the
    // transport and the channel go away.
    AudioDeviceModuleIOS adm;
    adm.RegisterAudioCallback(&audio_transport);
    ASSERT_EQ(adm.Init(), 0);
    ASSERT_EQ(adm.InitRecording(), 0);
    ASSERT_EQ(adm.InitPlayout(), 0);
    ASSERT_EQ(adm.StartRecording(), 0);
    ASSERT_EQ(adm.StartPlayout(), 0);
    // Five seconds of audio, which leaves room for start-up before the three seconds of playout
    // that the tone test examines.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    Json::Value stats_cmd;
    stats_cmd["op"] = "stats";
    // Asked for before recording and playout stop, so the browser reports on a live stream.
    chromium.Send(stats_cmd);
    auto stats = chromium.WaitEvent("stats");
    ASSERT_TRUE(stats) << chromium.Transcript();
    result->chromium_inbound = (*stats)["inbound"];
    ASSERT_TRUE(result->chromium_inbound.isObject()) << Json::FastWriter().write(*stats) << chromium.Transcript();
    adm.StopRecording();
    adm.StopPlayout();
  }
  if (loss_percent > 0) std::system("nft delete table inet audio_loss");
  ASSERT_TRUE(channel->receive_stream());
  // Copied out now because the channel that owns the receive stream is released just below.
  result->ours = channel->receive_stream()->GetStats();
  engine.reset();
  channel.reset();
  endpoint->Finish();
  platform::media::SetAudioHardwareFactory(nullptr);

  auto wav = platform::media::ReadWavFile(out);
  ASSERT_TRUE(wav);
  result->playout = std::move(wav->samples);
}

TEST(AudioChromium, ToneBothWaysThroughThePeerConnection) {
  CallResult r;
  // ASSERT macros return only from the function they are in. This wrapper stops the test too, so
  // it never judges a half-filled result.
  ASSERT_NO_FATAL_FAILURE(RunCall(0, &r));
  const Json::Value& in = r.chromium_inbound;
  EXPECT_GT(in["packetsReceived"].asInt(), 100) << Json::FastWriter().write(in);
  EXPECT_GT(in["totalAudioEnergy"].asDouble(), 0.01) << Json::FastWriter().write(in);
  double received = in["totalSamplesReceived"].asDouble();
  EXPECT_GT(received, 48000) << Json::FastWriter().write(in);
  // Without added loss, at most one sample in twenty may have been made up by the browser's
  // concealment.
  EXPECT_LT(in["concealedSamples"].asDouble(), 0.05 * received) << Json::FastWriter().write(in);
  EXPECT_GT(r.ours.packets_received, 100u);
  const auto& playout = r.playout;
  // Also guards the loop below, whose start index would wrap around if the playout were shorter
  // than three seconds.
  ASSERT_GT(playout.size(), 48000u * 3);
  // Chromium's fake microphone beeps a 400 Hz square wave: in the loud 100 ms windows of the last
  // three seconds (the beeps) its fundamental stands far above the rest of the spectrum. A window
  // that a beep only starts or ends in, or that concealment touched, can blur it: the best one counts.
  const size_t n = 4800;
  std::vector<std::pair<size_t, double>> windows;
  double loudest_energy = 0;
  // Three seconds in steps of 4800 samples are 30 windows of 100 ms. Their energies are gathered
  // first because the loudest one sets the threshold for the rest.
  for (size_t start = playout.size() - 48000 * 3; start + n <= playout.size(); start += n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(playout[start + i]) * playout[start + i];
    windows.emplace_back(start, e);
    loudest_energy = std::max(loudest_energy, e);
  }
  // Compares mean power with the square of 100, so the loudest window needs an RMS level above 100
  // on the 16-bit scale.
  ASSERT_GT(loudest_energy / n, 100.0 * 100.0);  // well above silence
  double best_hz = 0, best_prominence = 0;
  for (const auto& [start, e] : windows) {
    // A quarter of the energy is half the amplitude, so the pauses between beeps are skipped.
    if (e < loudest_energy / 4) continue;
    auto [hz, prominence] = PeakTone(playout, start, n, 48000, 380, 420);
    if (prominence > best_prominence) {
      best_prominence = prominence;
      best_hz = hz;
    }
  }
  // A steady 400 Hz square wave would score in the hundreds, as nearly all its power falls on a
  // handful of the 396 probed frequencies. Evenly spread noise would score near 1.
  EXPECT_GT(best_prominence, 20) << "peak at " << best_hz << " Hz";
  RecordProperty("fake_source_tone_hz", std::to_string(best_hz));
}

// Ten percent of the packets lost both ways: both ends conceal, ours never fades to silence.
TEST(AudioChromium, TenPercentLossIsConcealedBothWays) {
  // The drop rule hits all UDP input of the network namespace, so it must not run in one shared
  // with anything else.
  if (!OnlyLoopback()) GTEST_SKIP() << "needs its own loopback-only network namespace";
  CallResult r;
  ASSERT_NO_FATAL_FAILURE(RunCall(10, &r));
  const Json::Value& in = r.chromium_inbound;
  // The lossless call expects more than 100 packets; a tenth of that is about 10, so 5 leaves room
  // for the randomness of the drops.
  EXPECT_GT(in["packetsLost"].asInt(), 5) << Json::FastWriter().write(in);
  EXPECT_GT(in["totalAudioEnergy"].asDouble(), 0.01) << Json::FastWriter().write(in);
  double received = in["totalSamplesReceived"].asDouble();
  EXPECT_LT(in["concealedSamples"].asDouble(), 0.3 * received) << Json::FastWriter().write(in);
  EXPECT_GT(r.ours.packets_lost, 5);
  EXPECT_GT(r.ours.concealment_events, 0u);
  EXPECT_LT(double(r.ours.concealed_samples), 0.3 * double(r.ours.total_samples_received));
  // Concealed audio must still carry sound: not one concealed sample may be counted as silent.
  EXPECT_EQ(r.ours.silent_concealed_samples, 0u);
}

}  // namespace
}  // namespace webrtc
