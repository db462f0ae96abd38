/*
 * Runs the audio unit API against a virtual device and checks callback order, formats, error codes
 * and the recorded sound. In the loopback test each period's input callback pulls captured samples
 * into a shared buffer and the render callback copies them to playout, from where they reach a WAV
 * file. The other tests cover component lookup with rejected properties, and the audio session's
 * rates and routes. The hardware factory and the session are process-wide, so the tests reset them
 * when done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/media/audio_session.h"
#include "platform/media/audio_toolbox.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"

namespace platform::media {
namespace {

AudioStreamBasicDescription Mono(double rate) {
  AudioStreamBasicDescription f;
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  // The sizes must agree: one channel of 16 bits makes a 2-byte frame, and linear PCM has one
  // frame per packet.
  f.mBytesPerPacket = f.mBytesPerFrame = 2;
  f.mFramesPerPacket = 1;
  f.mChannelsPerFrame = 1;
  f.mBitsPerChannel = 16;
  return f;
}

// Loops the captured period straight to playout, recording what the callbacks saw.
struct Loop {
  AudioUnit unit = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  int inputs = 0;
  int renders = 0;
  int order_errors = 0;
  // Below any real sample time, so a first period starting at 0 still counts as moving forward.
  double last_sample_time = -1;
  // Must hold one whole period, as both callbacks use it without checking frames; the test's
  // periods take 160 of the 4800 samples.
  int16_t buffer[4800];
  uint32_t frames = 0;

  static OSStatus Input(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                        uint32_t bus, uint32_t frames, AudioBufferList*) {
    auto* self = static_cast<Loop*>(ref);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {1, frames * 2, self->buffer};
    // The input callback is only told that samples are ready and has to pull them itself. The list
    // points at buffer, with 2 bytes per mono frame.
    OSStatus s = AudioUnitRender(self->unit, flags, ts, bus, frames, &list);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Bus 1 is the capture side, and sample times must strictly increase. Errors are counted, not
    // asserted, so that the test thread can report them after the unit stops.
    if (bus != 1 || s != noErr || ts->mSampleTime <= self->last_sample_time) ++self->order_errors;
    self->last_sample_time = ts->mSampleTime;
    self->frames = frames;
    ++self->inputs;
    return s;
  }
  static OSStatus Render(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp* ts,
                         uint32_t bus, uint32_t frames, AudioBufferList* io) {
    auto* self = static_cast<Loop*>(ref);
    std::lock_guard<std::mutex> lock(self->mutex);
    // The input callback of the same period ran first.
    if (bus != 0 || ts->mSampleTime != self->last_sample_time || self->renders >= self->inputs) {
      ++self->order_errors;
    }
    std::copy(self->buffer, self->buffer + frames, static_cast<int16_t*>(io->mBuffers[0].mData));
    ++self->renders;
    self->cv.notify_all();
    return noErr;
  }
};

TEST(AudioUnitVirtualDevice, RunsInputThenRenderAndWritesTheToneToTheOutputFile) {
  std::string out = testing::TempDir() + "audio_unit_loop.wav";
  auto endpoint = std::make_shared<VirtualAudioEndpoint>(
      VirtualAudioEndpoint::Options{"", 1000, 0.5, out, 16000, 1});
  // Installed before the unit is created, so that it opens the virtual endpoint and not real
  // hardware.
  SetAudioHardwareFactory(VirtualAudioEndpoint::Factory(endpoint));

  AudioComponentDescription d{kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO,
                              kAudioUnitManufacturer_Apple, 0, 0};
  AudioComponent c = AudioComponentFindNext(nullptr, &d);
  ASSERT_NE(c, nullptr);
  Loop loop;
  ASSERT_EQ(AudioComponentInstanceNew(c, &loop.unit), noErr);
  uint32_t one = 1;
  ASSERT_EQ(AudioUnitSetProperty(loop.unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &one, 4), noErr);
  // The unit keeps a raw pointer to loop, so it has to be disposed of before loop goes out of
  // scope.
  AURenderCallbackStruct in{&Loop::Input, &loop}, render{&Loop::Render, &loop};
  ASSERT_EQ(AudioUnitSetProperty(loop.unit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 1, &in, sizeof(in)), noErr);
  ASSERT_EQ(AudioUnitSetProperty(loop.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &render, sizeof(render)), noErr);
  auto f = Mono(16000);
  // Output scope of bus 1 and input scope of bus 0 are the two sides facing the application: what
  // it reads from capture and what it supplies for playout.
  ASSERT_EQ(AudioUnitSetProperty(loop.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &f, sizeof(f)), noErr);
  ASSERT_EQ(AudioUnitSetProperty(loop.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f, sizeof(f)), noErr);
  EXPECT_EQ(AudioOutputUnitStart(loop.unit), kAudioUnitErr_Uninitialized);
  ASSERT_EQ(AudioUnitInitialize(loop.unit), noErr);
  // Formats are fixed once initialised.
  EXPECT_EQ(AudioUnitSetProperty(loop.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f, sizeof(f)),
            kAudioUnitErr_CannotDoInCurrentContext);
  ASSERT_EQ(AudioOutputUnitStart(loop.unit), noErr);
  {
    std::unique_lock<std::mutex> lock(loop.mutex);
    // Waiting releases the mutex, which the callbacks need in order to make progress. Twenty 10 ms
    // periods take about 200 ms, so 5 s is only a guard against a hang.
    ASSERT_TRUE(loop.cv.wait_for(lock, std::chrono::seconds(5), [&] { return loop.renders >= 20; }));
  }
  ASSERT_EQ(AudioOutputUnitStop(loop.unit), noErr);
  EXPECT_EQ(AudioComponentInstanceDispose(loop.unit), noErr);
  // With the unit stopped and disposed of, no callback runs any more and the counters can be read
  // without the lock.
  EXPECT_EQ(loop.order_errors, 0);
  // 10 ms periods by default.
  EXPECT_EQ(loop.frames, 160u);
  endpoint->Finish();
  SetAudioHardwareFactory(nullptr);

  auto wav = ReadWavFile(out);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->sample_rate, 16000);
  ASSERT_GE(wav->samples.size(), 20u * 160);
  // Correlate with 1 kHz: most of the energy is there.
  double re = 0, im = 0, energy = 0;
  for (size_t i = 0; i < wav->samples.size(); ++i) {
    double s = wav->samples[i];
    // Summing against both cosine and sine makes the result independent of the tone's phase. At 16
    // kHz one cycle of 1 kHz spans 16 samples.
    re += s * std::cos(2 * M_PI * 1000 * i / 16000.0);
    im += s * std::sin(2 * M_PI * 1000 * i / 16000.0);
    energy += s * s;
  }
  // Scaled so that a pure tone gives a ratio of 1: for amplitude A over N samples, re² + im² is
  // about (A * N / 2)², and times 2 / N that is A² * N / 2, the tone's own energy.
  double tone_energy = 2 * (re * re + im * im) / wav->samples.size();
  EXPECT_GT(tone_energy / energy, 0.95);
}

TEST(AudioUnitComponent, FindsOnlyTheIoUnitsAndRejectsBadProperties) {
  AudioComponentDescription d{kAudioUnitType_Output, FourCharCode("xxxx"), kAudioUnitManufacturer_Apple, 0, 0};
  EXPECT_EQ(AudioComponentFindNext(nullptr, &d), nullptr);
  d.componentSubType = kAudioUnitSubType_RemoteIO;
  AudioComponent c = AudioComponentFindNext(nullptr, &d);
  ASSERT_NE(c, nullptr);
  AudioUnit unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(c, &unit), noErr);
  uint32_t agc = 0, size = 4;
  // A remote I/O unit has no voice processing.
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUVoiceIOProperty_VoiceProcessingEnableAGC, kAudioUnitScope_Global, 1, &agc, &size),
            kAudioUnitErr_InvalidProperty);
  auto f = Mono(48000);
  // Three channels are refused even though the rest of the format is valid.
  f.mChannelsPerFrame = 3;
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f, sizeof(f)),
            kAudioUnitErr_FormatNotSupported);
  // The size is the error here: 2 bytes are passed for a flag that takes a 4-byte integer.
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &agc, 2),
            kAudioUnitErr_InvalidPropertyValue);
  int16_t buf[160];
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0] = {1, sizeof(buf), buf};
  // Render is for the I/O thread only.
  EXPECT_NE(AudioUnitRender(unit, nullptr, nullptr, 1, 160, &list), noErr);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

TEST(AudioSessionStandIn, CategoryRatesAndRoute) {
  auto& s = AudioSession::sharedInstance();
  // The session is a shared singleton, so it is reset at both ends to keep tests from affecting
  // each other.
  s.resetForTesting();
  std::string error;
  EXPECT_FALSE(s.setCategory("Nope", "Default", 0, &error));
  // Refused in the freshly reset state; the same call succeeds below, once PlayAndRecord is set
  // and the session is active.
  EXPECT_FALSE(s.overrideOutputAudioPort(AudioSession::kPortOverrideSpeaker, &error));
  ASSERT_TRUE(s.setCategory("PlayAndRecord", "VoiceChat", AudioSession::kAllowBluetooth, &error));
  ASSERT_TRUE(s.setPreferredSampleRate(16000, &error));
  EXPECT_EQ(s.sampleRate(), 48000);  // not before activation
  ASSERT_TRUE(s.setActive(true, 0, &error));
  EXPECT_EQ(s.sampleRate(), 16000);
  EXPECT_DOUBLE_EQ(s.IOBufferDuration(), 0.01);
  ASSERT_TRUE(s.setPreferredIOBufferDuration(0.2, &error));
  // The setter accepts 0.2 s but the session settles on 0.093 s, so callers must read the duration
  // back instead of relying on what they asked for.
  EXPECT_DOUBLE_EQ(s.IOBufferDuration(), 0.093);
  EXPECT_EQ(s.currentRoute().outputs.at(0).portType, "Receiver");
  ASSERT_TRUE(s.overrideOutputAudioPort(AudioSession::kPortOverrideSpeaker, &error));
  EXPECT_EQ(s.currentRoute().outputs.at(0).portType, "Speaker");
  EXPECT_TRUE(s.inputAvailable());
  // The first list holds the inputs and the second the outputs; with no inputs in the route,
  // inputAvailable turns false.
  s.setRouteForTesting({{}, {{"Speaker", "Speaker"}}});
  EXPECT_FALSE(s.inputAvailable());
  s.resetForTesting();
}

}  // namespace
}  // namespace platform::media
