// CPU cost of one 10 ms audio cycle: capture processing, encode, RTP, NetEq, decode, mix.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_receive_stream.h"
#include "engine/audio/audio_send_stream.h"
#include "engine/modules/audio_mixer/audio_mixer.h"

namespace {

// Sender and receiver are joined directly: the transport callback hands each packet to the receive
// stream within the same iteration, so no socket or network thread is in the figure. Both sides
// must agree on SSRC 1 and on the payload type, which is also the key of the decoder map.
void BM_AudioCycle10ms(benchmark::State& state, webrtc::SdpAudioFormat format, int pt, bool apm) {
  auto mixer = std::make_shared<webrtc::AudioMixer>();
  webrtc::AudioReceiveStream::Config rconfig;
  rconfig.remote_ssrc = 1;
  rconfig.decoder_map[pt] = format;
  auto receive = std::make_shared<webrtc::AudioReceiveStream>(rconfig, webrtc::CreateBuiltinAudioDecoderFactory());
  mixer->AddSource(receive);
  int64_t now = 0;
  webrtc::AudioSendStream::Config sconfig;
  sconfig.ssrc = 1;
  sconfig.payload_type = pt;
  sconfig.format = format;
  sconfig.enable_audio_processing = apm;
  // Captures now by reference, so each packet arrives stamped with the current cycle's time.
  sconfig.send_transport = [&](std::vector<uint8_t> wire) { receive->DeliverRtp(wire, now); };
  webrtc::AudioSendStream send(sconfig, webrtc::CreateBuiltinAudioEncoderFactory());
  webrtc::AudioFrame capture, playout;
  capture.sample_rate_hz_ = 48000;
  capture.samples_per_channel_ = 480;
  // Kept across iterations so that the tone runs on without a jump: 480 samples at 48 kHz hold 4.4
  // periods of 440 Hz.
  double phase = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < 480; ++i) {
      capture.mutable_data()[i] = int16_t(8000 * std::sin(phase));
      phase += 2 * M_PI * 440 / 48000;
    }
    send.SendAudioData(capture);
    mixer->Mix(48000, 1, &playout);
    // The mixed output goes back to the sender as the render signal for its audio processing.
    send.AnalyzeRender(playout);
    now += 10;
    benchmark::DoNotOptimize(playout.data()[0]);
  }
  state.SetLabel("one iteration = 10 ms of audio");
}

BENCHMARK_CAPTURE(BM_AudioCycle10ms, Opus, webrtc::SdpAudioFormat("opus", 48000, 2), 111, false);
// Differs from the Opus case only in the processing flag, so the gap between the two is the cost
// of processing.
BENCHMARK_CAPTURE(BM_AudioCycle10ms, OpusWithProcessing, webrtc::SdpAudioFormat("opus", 48000, 2), 111, true);
BENCHMARK_CAPTURE(BM_AudioCycle10ms, Pcmu, webrtc::SdpAudioFormat("PCMU", 8000, 1), 0, false);
BENCHMARK_CAPTURE(BM_AudioCycle10ms, G722, webrtc::SdpAudioFormat("G722", 8000, 1), 9, false);

}  // namespace

BENCHMARK_MAIN();
