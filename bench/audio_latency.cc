// Mouth-to-ear latency on loopback, by tone bursts: our engine (virtual microphone, capture, Opus,
// RTP, our peer connection) to headless Chromium (its jitter buffer and playout, onset detected by
// an analyser in the page), beside Chromium to Chromium inside one page. Prints the figures.
// Run it in a loopback-only namespace: tests/netns_exec build/default/bench/bench_audio_latency
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_media_channel.h"
#include "engine/audio/audio_transport_impl.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/virtual_audio_device.h"
#include "tests/support/chromium_peer.h"
#include "tests/support/engine_peer.h"
#include "tests/support/netns.h"

namespace {

using testing_support::OnlyLoopback;

void Print(const char* label, std::vector<double> ms) {
  // Negative values mark bursts with no matching onset; dropping them keeps a miss from pulling
  // down the median and the minimum.
  std::erase_if(ms, [](double v) { return v < 0; });
  if (ms.empty()) {
    std::printf("%-28s no bursts detected\n", label);
    return;
  }
  std::sort(ms.begin(), ms.end());
  // With an even count this takes the upper of the two middle values: for 8 bursts it prints
  // ms[4], the fifth smallest.
  std::printf("%-28s median %6.1f ms  min %6.1f  max %6.1f  (%zu bursts)\n", label, ms[ms.size() / 2], ms.front(),
              ms.back(), ms.size());
}

}  // namespace

int main() {
  if (!OnlyLoopback()) {
    std::fprintf(stderr, "run inside a loopback-only network namespace (tests/netns_exec)\n");
    return 1;
  }
  using namespace webrtc;
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.5, "", 48000, 1, 200, 1000});
  // Installed before the audio device module below is created and initialised, so that capture
  // comes from the virtual microphone instead of real hardware.
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));
  auto factory = PeerConnectionFactory::Create();
  test_support::ChromiumPeer chromium(MRTC_BENCH_SOURCE_DIR "/tests/interop/engine/audio/chromium_audio_peer.py");
  if (!chromium.WaitEvent("ready", 60)) return 1;
  auto engine = std::make_unique<test_support::EnginePeer>(factory);
  auto mixer = std::make_shared<AudioMixer>();
  AudioTransportImpl audio_transport(mixer);
  AudioMediaChannel::Dependencies deps;
  deps.encoder_factory = CreateBuiltinAudioEncoderFactory();
  deps.decoder_factory = CreateBuiltinAudioDecoderFactory();
  deps.mixer = mixer;
  // A raw pointer: audio_transport has to outlive every holder of the channel, which is why main
  // resets the engine and the channel explicitly at the end.
  deps.audio_transport = &audio_transport;
  deps.enable_audio_processing = false;  // the burst must not be shaped by gain control
  // The lambda keeps its own copy of the factory handle, so the network thread stays reachable for
  // as long as the channel can post to it.
  deps.post_to_network = [factory](std::function<void()> f) { factory->network_thread()->PostTask(std::move(f)); };
  auto channel = std::make_shared<AudioMediaChannel>(deps);

  Json::Value cmd;
  cmd["op"] = "offer";
  cmd["media"].append("audio");
  chromium.Send(cmd);
  auto offer = chromium.WaitEvent("offer");
  if (!offer || !engine->SetRemote(SdpType::kOffer, (*offer)["sdp"].asString())) return 1;
  // Chromium offers and our side answers. The track, direction and channel are set on the audio
  // transceiver before MakeLocal, so the answer already describes a stream in both directions.
  for (const auto& t : engine->pc().GetTransceivers()) {
    if (t->media_type() != "audio") continue;
    t->sender()->SetTrack(factory->CreateAudioTrack("mic", std::make_shared<AudioSourceInterface>()));
    t->SetDirection(RtpTransceiverDirection::kSendRecv);
    t->SetMediaChannel(channel);
  }
  Json::Value remote;
  remote["op"] = "remote_answer";
  remote["sdp"] = engine->MakeLocal(false);
  chromium.Send(remote);
  if (!chromium.WaitEvent("remote_set") || !engine->WaitConnected()) return 1;

  // The device module lives only in this block, so capture and playout are stopped and the module
  // destroyed before the results are read.
  std::vector<double> ours;
  {
    AudioDeviceModuleIOS adm;
    adm.RegisterAudioCallback(&audio_transport);
    adm.Init();
    adm.InitRecording();
    adm.InitPlayout();
    adm.StartRecording();
    adm.StartPlayout();
    // The audio flows without this thread. At one burst a second, nine seconds give about nine
    // samples.
    std::this_thread::sleep_for(std::chrono::seconds(9));
    adm.StopRecording();
    adm.StopPlayout();
  }
  std::vector<double> onsets;
  // Used to walk through the events, not to count them: the callback collects the onset times and
  // returns false for each event.
  chromium.Count([&](const Json::Value& e) {
    if (e["event"] == "onset") onsets.push_back(e["ms"].asDouble());
    return false;
  });
  // Pairs each burst with the first listed onset in the 800 ms after its start. A burst at 5000 ms
  // with an onset at 5040 gives 40; with none before 5800 it stays -1. The window closes before
  // the next burst at 6000, so that burst's onset is not credited to this one.
  for (int64_t start_ns : endpoint->burst_starts()) {
    double start = double(start_ns) / 1e6;
    double latency = -1;
    for (double o : onsets) {
      if (o >= start && o < start + 800) {
        latency = o - start;
        break;
      }
    }
    ours.push_back(latency);
  }
  Json::Value c2c;
  c2c["op"] = "c2c_latency";
  c2c["bursts"] = 8;
  chromium.Send(c2c);
  auto theirs = chromium.WaitEvent("c2c", 60);
  std::vector<double> chromium_ms;
  if (theirs) {
    // A null entry becomes -1, the same mark for a missed burst as on our side, and Print drops
    // it.
    for (const auto& v : (*theirs)["ms"]) chromium_ms.push_back(v.isNull() ? -1 : v.asDouble());
  }
  chromium.Count([](const Json::Value& e) {
    if (e["event"] == "analyser" || e["event"] == "error") std::fprintf(stderr, "%s", Json::FastWriter().write(e).c_str());
    return false;
  });
  std::printf("Mouth-to-ear latency on loopback, Opus 20 ms, tone bursts of 200 ms every second\n");
  Print("our engine -> Chromium", ours);
  Print("Chromium -> Chromium", chromium_ms);
  std::printf("(our side: from the virtual microphone's capture read; Chromium side: from the gain\n"
              " switch; both ends detected by the same analyser in the page)\n");
  // The engine goes first because its transceiver was given the channel, and the channel was given
  // a raw pointer to audio_transport. Left to scope exit, the engine would be destroyed after
  // audio_transport.
  engine.reset();
  channel.reset();
  platform::media::SetAudioHardwareFactory(nullptr);
  return 0;
}
