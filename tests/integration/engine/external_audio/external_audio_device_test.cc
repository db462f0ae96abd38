// The audio device over application devices: the application's capture and playout run on a
// thread of their own, paced by the virtual clocked device, and push and pull PCM through the
// engine's clients.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "engine/sdk/MCloudRTCExternalAudioPlayerClient.h"
#include "engine/sdk/MCloudRTCExternalAudioRecordClient.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"

namespace webrtc {
namespace {

using platform::media::AudioBufferList;
using platform::media::AudioStreamBasicDescription;
using platform::media::AudioTimeStamp;
using platform::media::AudioUnitRenderActionFlags;
using platform::media::OSStatus;

constexpr int kFrames = 480;  // 10 ms at 48 kHz

template <typename F>
bool WaitFor(F f, int timeout_ms = 5000) {
  // The deadline is looked at only after f has failed, so f runs at least once even with a timeout
  // of zero. Polling every 5 ms lets f read plain atomics without a condition variable.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The application's audio: one clocked thread that captures a tone into the engine and plays
// what the engine gives.
class AppAudio {
 public:
  explicit AppAudio(std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint)
      : hardware_(std::move(endpoint)) {}
  // The thread uses the members of this object, so it must be joined before they go away.
  ~AppAudio() { Stop(); }

  // Null detaches capture while the thread keeps running for playout. A period already under way
  // may still finish with the old client, because the loop works on its own copy of the pointer.
  void SetCapture(std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_ = std::move(client);
    Run();
  }
  void SetPlayout(std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
    std::lock_guard<std::mutex> lock(mutex_);
    player_ = std::move(client);
    Run();
  }
  // The record device's render pull: the block captured this period.
  OSStatus Render(uint32_t frames, AudioBufferList* list) {
    if (!list || list->mNumberBuffers < 1 || !list->mBuffers[0].mData) return -1;
    // Samples are 16 bits, so a buffer of 960 bytes holds 480. The copy is limited by the request,
    // the buffer and kFrames, whichever is smallest; it takes no lock, which relies on the pull
    // arriving on the clocked thread during onRecordData.
    size_t n = std::min<size_t>(frames, list->mBuffers[0].mDataByteSize / 2);
    std::memcpy(list->mBuffers[0].mData, captured_, std::min<size_t>(n, kFrames) * 2);
    ++renders;
    return 0;
  }
  // The loop sees the flag only between periods, so this can wait for one to end. It must not be
  // called from the clocked thread, which can't join itself, nor with mutex_ held, which that
  // thread needs to copy the clients.
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<int> renders{0};
  std::atomic<int> pushes{0};
  std::atomic<int> pulls{0};
  std::atomic<int> pulled_engine_samples{0};  // samples that carried the engine's 1234

 private:
  // Called with mutex_ held, so capture and playout starting together can't create two threads.
  // Whichever comes first starts it and the other one joins in.
  void Run() {
    if (thread_.joinable()) return;
    // Set before the thread exists; otherwise the loop could see false and end at once.
    running_ = true;
    thread_ = std::thread([this] {
      hardware_.Open({48000, 1, 1, kFrames});
      AudioTimeStamp ts;
      int16_t out[kFrames];
      while (running_) {
        // This wait is the only pacing in the loop: one pass for each 10 ms period.
        if (!hardware_.WaitForPeriod()) break;
        ts.mSampleTime += kFrames;
        std::shared_ptr<MCloudRTCExternalAudioRecordClient> record;
        std::shared_ptr<MCloudRTCExternalAudioPlayerClient> player;
        {
          // The clients are copied under the lock but called without it, so an engine call can't
          // block SetCapture or SetPlayout. The copies also keep both clients alive until the
          // period ends.
          std::lock_guard<std::mutex> lock(mutex_);
          record = record_;
          player = player_;
        }
        if (record) {
          // The tone must be in captured_ before the push, because the engine is given no buffer
          // list and fetches the samples through Render.
          hardware_.Read(captured_, kFrames);
          AudioUnitRenderActionFlags flags = 0;
          record->onRecordData(&flags, &ts, 1, kFrames, nullptr);
          ++pushes;
        }
        if (player) {
          AudioBufferList list;
          list.mNumberBuffers = 1;
          // One channel and 960 bytes, that is 480 samples of 2 bytes, written straight into out.
          list.mBuffers[0] = {1, uint32_t(sizeof(out)), out};
          AudioUnitRenderActionFlags flags = 0;
          if (player->onGetPlayoutData(&flags, &ts, 0, kFrames, &list) == 0) {
            ++pulls;
            int n = 0;
            // A full block from the engine adds 480. Silence or altered samples add nothing, so
            // the sum shows that playout arrived unchanged.
            for (int16_t s : out) n += s == 1234;
            pulled_engine_samples += n;
          }
          hardware_.Write(out, kFrames);
        }
      }
      hardware_.Close();
    });
  }

  platform::media::VirtualAudioHardware hardware_;
  // Guards record_, player_ and the starting of the thread.
  std::mutex mutex_;
  std::shared_ptr<MCloudRTCExternalAudioRecordClient> record_;
  std::shared_ptr<MCloudRTCExternalAudioPlayerClient> player_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  int16_t captured_[kFrames] = {};  // the clocked thread only
};

// Ties the engine's record device calls to AppAudio: start hands over the client to push to, stop
// takes it away, and the render call is passed on to AppAudio.
class AppRecordDevice : public MCloudRTCExternalAudioRecordDevice {
 public:
  AppRecordDevice(AppAudio* app, std::shared_ptr<MCloudRTCExternalAudioRecordClient> client)
      : app_(app), client_(std::move(client)) {}
  bool initializeExternalRecordFormat(const AudioStreamBasicDescription* f) override {
    // Kept for the test to check; it stays 0 on a device that was never initialised. Only mono
    // 16-bit is accepted, the layout Render copies.
    rate = f->mSampleRate;
    return f->mChannelsPerFrame == 1 && f->mBitsPerChannel == 16;
  }
  bool uninitializeExternalRecord() override { return true; }
  bool startExternalRecord() override {
    app_->SetCapture(client_);
    return true;
  }
  bool stopExternalRecord() override {
    app_->SetCapture(nullptr);
    ++stops;
    return true;
  }
  OSStatus onRenderData(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                        AudioBufferList* list) override {
    return app_->Render(frames, list);
  }
  double rate = 0;
  int stops = 0;

 private:
  // Not owned. The test declares its AppAudio before the supplier and stops it only after the
  // audio module is gone.
  AppAudio* app_;
  std::shared_ptr<MCloudRTCExternalAudioRecordClient> client_;
};

// The playout counterpart: the client is held from construction, but the clocked thread pulls from
// it only between start and stop.
class AppPlayerDevice : public MCloudRTCExternalAudioPlayerDevice {
 public:
  AppPlayerDevice(AppAudio* app, std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client)
      : app_(app), client_(std::move(client)) {}
  bool initializeExternalPlayerFormat(const AudioStreamBasicDescription* f) override { return f->mSampleRate > 0; }
  bool uninitializeExternalPlayer() override { return true; }
  bool startExternalPlayer() override {
    app_->SetPlayout(client_);
    return true;
  }
  bool stopExternalPlayer() override {
    app_->SetPlayout(nullptr);
    return true;
  }

 private:
  AppAudio* app_;
  std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client_;
};

// Creates a device whenever the engine asks for one. Record devices are also kept in a list, so
// the test can look at their rate and stop count afterwards; players are not.
class AppSupplier : public MCloudRTCAudioSessionExternalAudioDeleagte {
 public:
  explicit AppSupplier(AppAudio* app) : app_(app) {}
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) override {
    auto d = std::make_shared<AppRecordDevice>(app_, std::move(client));
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(d);
    return d;
  }
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) override {
    return std::make_shared<AppPlayerDevice>(app_, std::move(client));
  }
  std::mutex mutex;
  std::vector<std::shared_ptr<AppRecordDevice>> records;

 private:
  AppAudio* app_;
};

// Keeps what the engine recorded; plays a constant 1234.
class Transport : public AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* audio, size_t frames, size_t, size_t channels, uint32_t, uint32_t,
                                  int32_t, uint32_t, bool, uint32_t&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* s = static_cast<const int16_t*>(audio);
    // Samples are interleaved, so a block holds frames times channels of them: 480 for 10 ms of
    // mono at 48 kHz.
    recorded_.insert(recorded_.end(), s, s + frames * channels);
    return 0;
  }
  int32_t NeedMorePlayData(size_t frames, size_t, size_t channels, uint32_t, void* audio, size_t& out, int64_t*,
                           int64_t*) override {
    std::fill_n(static_cast<int16_t*>(audio), frames * channels, int16_t(1234));
    // Reports the whole request as filled. The constant is what AppAudio counts on the other side.
    out = frames;
    return 0;
  }
  std::vector<int16_t> recorded() {
    // Returns a copy, so the test can analyse it without holding the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
  }

 private:
  std::mutex mutex_;
  std::vector<int16_t> recorded_;
};

// Collects the session's raw audio, grouped by frame type. The map is filled under the mutex, as
// frames can arrive while the test thread is running.
struct FrameSink : MCloudRTCAudioSessionDelegate {
  std::mutex mutex;
  std::map<int, std::vector<std::pair<size_t, int>>> frames;  // type -> (bytes, rate)
  void audioSessionGetAudioData(MCloudRTCAudioSession&, const std::vector<uint8_t>& data, int rate, int, int,
                                uint64_t, int type) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames[type].push_back({data.size(), rate});
  }
};

TEST(ExternalAudioDeviceTest, EngineCapturesAndPlaysThroughApplicationDevices) {
  platform::media::AudioSession::sharedInstance().resetForTesting();
  auto& session = MCloudRTCAudioSession::sharedInstance();
  session.resetForTesting();
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.5, "", 48000, 1});
  AppAudio app(endpoint);
  auto supplier = std::make_shared<AppSupplier>(&app);
  // In place before the audio module is created, so the devices it uses come from the supplier.
  session.setExternalAudioDelegate(supplier);
  auto sink = std::make_shared<FrameSink>();
  session.addDelegate(sink);
  session.setAudioFrameType(1002);

  Transport transport;
  auto adm = std::make_unique<AudioDeviceModuleIOS>();
  adm->RegisterAudioCallback(&transport);
  ASSERT_EQ(adm->Init(), 0);
  ASSERT_EQ(adm->InitRecording(), 0);
  ASSERT_EQ(adm->InitPlayout(), 0);
  ASSERT_EQ(adm->StartRecording(), 0);
  ASSERT_EQ(adm->StartPlayout(), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return app.pushes >= 60 && app.pulls >= 60; }));
  double elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Sixty periods last about 600 ms. The lower bound leaves room for those that ran before start
  // was taken, since the thread begins with StartRecording.
  EXPECT_GE(elapsed_ms, 500);  // the virtual device's clock paces the application: 10 ms a period
  // The slack of two covers periods that pass between reading the two counters.
  EXPECT_EQ(app.renders.load() >= app.pushes.load() - 2, true);  // every push is pulled back
  // 20 blocks of 480 are 9600 samples, a third of the 60 pulls waited for, so silent blocks at the
  // start do no harm.
  EXPECT_GT(app.pulled_engine_samples.load(), 20 * kFrames);     // the engine's playout reached the app
  ASSERT_EQ(adm->StopRecording(), 0);
  ASSERT_EQ(adm->StopPlayout(), 0);
  {
    std::lock_guard<std::mutex> lock(supplier->mutex);
    int stops = 0;
    for (auto& r : supplier->records) {
      stops += r->stops;
      // A device that was created but never initialised has rate 0 and is passed over.
      if (r->rate > 0) {
        EXPECT_EQ(r->rate, 48000);
      }
    }
    EXPECT_GE(stops, 1);
  }
  // The module goes before the application's thread is stopped and before transport, which it
  // holds by plain pointer.
  adm.reset();
  app.Stop();

  // What the engine recorded is the application's 440 Hz tone.
  auto rec = transport.recorded();
  ASSERT_GT(rec.size(), 9600u);
  // 9600 samples are 200 ms, exactly 88 periods of 440 Hz, so the sums below have no remainder
  // from a cut period. The last 960 samples are left out: with 28800 recorded, the window starts
  // at 18240.
  size_t n = 9600, from = rec.size() - n - 960;
  double re = 0, im = 0, energy = 0;
  for (size_t i = 0; i < n; ++i) {
    double s = rec[from + i];
    // Correlating with both cosine and sine makes the result independent of the tone's phase,
    // which is unknown here.
    re += s * std::cos(2 * M_PI * 440 * i / 48000.0);
    im += s * std::sin(2 * M_PI * 440 * i / 48000.0);
    energy += s * s;
  }
  ASSERT_GT(energy, 0);
  // The share of the energy that lies at 440 Hz. For a pure tone of amplitude A the squares add up
  // to (A*n/2)^2 and the energy is A*A*n/2, which gives 1; noise or gaps pull it down.
  EXPECT_GT(2 * (re * re + im * im) / n / energy, 0.8);

  // The raw-audio delegate heard both directions, 10 ms frames at 48 kHz.
  std::lock_guard<std::mutex> lock(sink->mutex);
  ASSERT_GE(sink->frames[1000].size(), 50u);
  ASSERT_GE(sink->frames[1001].size(), 50u);
  for (auto& [bytes, rate] : sink->frames[1000]) {
    // 480 mono samples of 2 bytes.
    EXPECT_EQ(bytes, 960u);
    EXPECT_EQ(rate, 48000);
  }
  for (auto& [bytes, rate] : sink->frames[1001]) {
    EXPECT_EQ(bytes, 960u);
    EXPECT_EQ(rate, 48000);
  }
  session.resetForTesting();
}

}  // namespace
}  // namespace webrtc
