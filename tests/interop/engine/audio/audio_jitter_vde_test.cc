// Audio between two of our peer connections, each in its own network namespace, across a vde hub
// whose wirefilter drops 10% of the packets and delays each by 25 +- 25 ms both ways.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_media_channel.h"
#include "engine/audio/audio_transport_impl.h"
#include "engine/modules/audio_coding/neteq/expand.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "support/engine_peer.h"
#include "support/netns.h"

namespace webrtc {
namespace {

using testing_support::OnlyLoopback;

// The two namespaces and the vde processes between them; torn down on every way out.
class JitterLink {
 public:
  // The process id in the tag keeps two runs on one machine from claiming the same namespace
  // names. up_ turns true only when the directory was made and the script exited with 0, so a
  // caller has to check up() before it uses ns().
  JitterLink(const std::string& delay, int loss_percent) {
    tag_ = "mj" + std::to_string(getpid());
    std::string tmpl = testing::TempDir() + "mrtc_jitter_XXXXXX";
    // mkdtemp replaces the X's inside tmpl itself, so tmpl holds the final name afterwards. On
    // failure dir_ stays empty, which skips the script here and the rm in the destructor.
    dir_ = mkdtemp(tmpl.data()) ? tmpl : "";
    std::string cmd = Script() + " up " + tag_ + " " + dir_ + " " + delay + " " + std::to_string(loss_percent);
    up_ = !dir_.empty() && std::system(cmd.c_str()) == 0;
  }
  ~JitterLink() {
    // Runs even when "up" failed, so that a half-built link is taken down too. The script is
    // handed the directory, so the directory is removed only after it returns.
    std::system((Script() + " down " + tag_ + " " + dir_).c_str());
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  bool up() const { return up_; }
  std::string ns(char side) const { return "/run/netns/" + tag_ + "_" + side; }

 private:
  static std::string Script() { return "sh " MRTC_SOURCE_DIR "/tests/interop/engine/audio/jitter_link.sh"; }
  std::string tag_, dir_;
  bool up_ = false;
};

// Moves the factory's network thread, where every socket is made, into the namespace.
bool EnterNamespace(PeerConnectionFactory& factory, const std::string& path) {
  // setns moves just the calling thread, hence the BlockingCall: called directly it would move the
  // test thread and leave the sockets where they were. Sockets that are already open keep their
  // old namespace. The descriptor can be closed afterwards, because a thread's membership keeps
  // the namespace alive.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  factory.network_thread()->BlockingCall([&] { ok = setns(fd, CLONE_NEWNET) == 0; });
  close(fd);
  return ok;
}

std::shared_ptr<AudioMediaChannel> MakeChannel(const std::shared_ptr<PeerConnectionFactory>& factory,
                                               const std::shared_ptr<AudioMixer>& mixer,
                                               AudioTransportImpl* transport) {
  AudioMediaChannel::Dependencies deps;
  deps.encoder_factory = CreateBuiltinAudioEncoderFactory();
  deps.decoder_factory = CreateBuiltinAudioDecoderFactory();
  deps.mixer = mixer;
  deps.audio_transport = transport;
  // The lambda holds its own reference to the factory, so the network thread it posts to lives as
  // long as the channel keeps this function.
  deps.post_to_network = [factory](std::function<void()> f) { factory->network_thread()->PostTask(std::move(f)); };
  return std::make_shared<AudioMediaChannel>(deps);
}

TEST(AudioJitterVde, TenPercentLossAndFiftyMsJitterAreConcealedAndTheDelaySettles) {
  if (!OnlyLoopback()) GTEST_SKIP() << "needs its own loopback-only network namespace";
  // A delay of 25+25 spreads packets between 0 and 50 ms, so packets sent close together can
  // overtake each other.
  JitterLink link("25+25", 10);
  ASSERT_TRUE(link.up()) << "vde_switch/wirefilter link could not be set up";

  // Both sessions are process-wide singletons; resetting them keeps state from an earlier test out
  // of this one.
  platform::media::AudioSession::sharedInstance().resetForTesting();
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, "", 48000, 1});
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));

  auto factory_a = PeerConnectionFactory::Create();
  auto factory_b = PeerConnectionFactory::Create();
  // Has to come before the peers are built: they bind to 10.77.0.x, addresses that belong to the
  // namespaces, and a socket stays in the namespace it was created in.
  ASSERT_TRUE(EnterNamespace(*factory_a, link.ns('a')));
  ASSERT_TRUE(EnterNamespace(*factory_b, link.ns('b')));
  auto sender = std::make_unique<test_support::EnginePeer>(factory_a, true, false, "10.77.0.1:0");
  auto receiver = std::make_unique<test_support::EnginePeer>(factory_b, true, false, "10.77.0.2:0");

  auto mixer_a = std::make_shared<AudioMixer>();
  AudioTransportImpl transport_a(mixer_a);
  auto mixer_b = std::make_shared<AudioMixer>();
  AudioTransportImpl transport_b(mixer_b);
  auto channel_a = MakeChannel(factory_a, mixer_a, &transport_a);
  auto channel_b = MakeChannel(factory_b, mixer_b, &transport_b);

  auto ta = sender->pc().AddTransceiver("audio");
  ASSERT_TRUE(ta);
  ta->sender()->SetTrack(factory_a->CreateAudioTrack("mic", std::make_shared<AudioSourceInterface>()));
  ta->SetMediaChannel(channel_a);
  std::string offer = sender->MakeLocal(true);
  ASSERT_FALSE(offer.empty()) << sender->error;
  ASSERT_TRUE(receiver->SetRemote(SdpType::kOffer, offer)) << receiver->error;
  // The receiver gets its audio transceiver from the offer, so the channel can be attached only
  // after SetRemote, and it is attached before the answer is made.
  for (auto& t : receiver->pc().GetTransceivers()) {
    if (t->media_type() == "audio") t->SetMediaChannel(channel_b);
  }
  std::string answer = receiver->MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << receiver->error;
  ASSERT_TRUE(sender->SetRemote(SdpType::kAnswer, answer)) << sender->error;
  ASSERT_TRUE(sender->WaitConnected());
  ASSERT_TRUE(receiver->WaitConnected());

  // Only the sender's transport is driven by the device; the receiving side is pulled by hand in
  // the loop below. Being declared after transport_a, the module is destroyed before it when an
  // ASSERT returns early, so its callback pointer does not dangle.
  AudioDeviceModuleIOS adm;
  adm.RegisterAudioCallback(&transport_a);
  ASSERT_EQ(adm.Init(), 0);
  ASSERT_EQ(adm.InitRecording(), 0);
  ASSERT_EQ(adm.StartRecording(), 0);
  ASSERT_TRUE(receiver->Wait([&] { return channel_b->receive_stream() != nullptr; }));
  auto stream = channel_b->receive_stream();

  // Playout: 10 ms frames pulled on a steady clock for 15 s, as the device would.
  constexpr int kSeconds = 15, kSettledFrom = 10;
  int frames = 0, plc_run = 0, longest_plc_ms = 0, silent_frames = 0;
  // The minimum starts far above any plausible target, so the first settled sample replaces it.
  int min_target = 1 << 30, max_target = 0;
  double level_sum = 0, level_sq = 0;
  int level_n = 0;
  std::vector<int> targets;
  AudioFrame frame;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < kSeconds * 100; ++i) {
    // The deadline advances from the previous deadline and not from the current time. A late
    // wake-up is caught up by the next pulls, and the 1500 pulls still span 15 s.
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    // A failed pull adds no frame, no target and no level sample; the frame count checked at the
    // end limits how many of these are accepted.
    if (stream->GetAudioFrameWithInfo(48000, &frame) == AudioMixer::Source::AudioFrameInfo::kError) continue;
    ++frames;
    if (frame.speech_type_ == AudioFrame::kPLC) {
      // Adds up consecutive concealed frames: three in a row make 30 ms, and the first frame of
      // another type starts again from 0.
      plc_run += 10;
      longest_plc_ms = std::max(longest_plc_ms, plc_run);
    } else {
      plc_run = 0;
    }
    // The first 100 pulls, one second, may be silent while the stream starts up.
    if (i >= 100 && frame.IsSilent()) ++silent_frames;
    auto s = stream->GetStats();
    targets.push_back(s.jitter_buffer_preferred_ms);
    // Pulls 1000 to 1499, the last 5 s, make up the settled window.
    if (i >= kSettledFrom * 100) {
      min_target = std::min(min_target, s.jitter_buffer_preferred_ms);
      max_target = std::max(max_target, s.jitter_buffer_preferred_ms);
      level_sum += s.jitter_buffer_ms;
      level_sq += double(s.jitter_buffer_ms) * s.jitter_buffer_ms;
      ++level_n;
    }
  }
  adm.StopRecording();
  auto stats = stream->GetStats();
  const double mean = level_sum / level_n;
  // Standard deviation as the mean of the squares minus the square of the mean. Levels 80 and 120
  // give 10400 - 10000 = 400, so a spread of 20. Rounding can push a tiny variance below zero, and
  // the clamp keeps sqrt from returning NaN.
  const double spread = std::sqrt(std::max(0.0, level_sq / level_n - mean * mean));
  // Settled from the last frame whose target was more than 20 ms off the final one.
  int settled_ms = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    // Later outliers overwrite earlier ones. If the last target more than 20 ms off is at index
    // 299, the result is 3000 ms; with no outlier it stays 0.
    if (std::abs(targets[i] - targets.back()) > 20) settled_ms = int(i + 1) * 10;
  }
  RecordProperty("target_settled_after_ms", settled_ms);
  RecordProperty("longest_concealment_ms", longest_plc_ms);
  RecordProperty("target_delay_ms", stats.jitter_buffer_preferred_ms);
  RecordProperty("late_buffer_mean_ms", int(mean));
  std::cout << "longest concealment " << longest_plc_ms << " ms, packets lost " << stats.packets_lost << " of "
            << stats.packets_lost + int64_t(stats.packets_received) << ", interarrival jitter " << stats.jitter_ms
            << " ms, concealed " << stats.concealed_samples << " of " << stats.total_samples_received
            << " samples; target settled after " << settled_ms << " ms; last " << (kSeconds - kSettledFrom) << " s: target " << min_target << ".." << max_target
            << " ms, buffer mean " << mean << " ms spread " << spread << " ms\n";

  // More than 1350 of the 1500 pulls must have delivered a frame.
  EXPECT_GT(frames, kSeconds * 100 * 9 / 10);
  // With 1500 packets received, more than 50 must be lost. That is well under the nominal 10%,
  // which leaves room for chance.
  EXPECT_GT(stats.packets_lost, int64_t(stats.packets_received / 30));  // the wirefilter really drops
  EXPECT_GT(stats.jitter_ms, 5.0);                                         // and really jitters
  EXPECT_GT(stats.concealment_events, 0u);
  // Every gap is bridged before concealment fades out.
  EXPECT_LT(longest_plc_ms, Expand::kMuteAfterMs);
  EXPECT_EQ(silent_frames, 0);
  EXPECT_EQ(stats.silent_concealed_samples, 0u);
  // The limit lies well above the 10% drop rate, since packets that arrive too late for playout
  // need concealment as well.
  EXPECT_LT(double(stats.concealed_samples), 0.3 * double(stats.total_samples_received));
  // The delay holds the jitter, then settles: a steady target, a buffer near it.
  EXPECT_LT(settled_ms, kSettledFrom * 1000);
  EXPECT_GE(min_target, 40);
  EXPECT_LE(max_target, 200);
  EXPECT_LE(max_target - min_target, 60);
  EXPECT_LE(mean, max_target + 60);
  EXPECT_LT(spread, 50);

  // The peers go before the channels they use, and the endpoint is finished before the hardware
  // factory is cleared. Clearing it keeps later tests in this process from getting this endpoint.
  sender.reset();
  receiver.reset();
  channel_a.reset();
  channel_b.reset();
  endpoint->Finish();
  platform::media::SetAudioHardwareFactory(nullptr);
}

}  // namespace
}  // namespace webrtc
