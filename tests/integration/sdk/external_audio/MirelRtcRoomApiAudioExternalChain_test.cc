// Application audio devices behind the SDK's adapters, driven by the engine's audio device: the
// application's clocked thread pushes a captured tone in and pulls the room's audio out; when the
// application lets its capture device go, captured audio stops reaching the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalPlayer.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalRecord.h"

namespace {

using platform::media::AudioBufferList;
using platform::media::AudioStreamBasicDescription;
using platform::media::AudioTimeStamp;
using platform::media::AudioUnitRenderActionFlags;
using platform::media::OSStatus;

// Plays an application that owns its audio devices, and checks that sound crosses the SDK's
// adapters both ways. The engine's audio module asks FacadeSupplier for devices; the adapters it
// returns ask App, which makes a Record or Player and keeps the client that came with it. App's
// thread then drives everything: per period it reads the virtual hardware, announces captured
// audio to the record clients and pulls playout from the player clients. Transport stands at the
// engine's end, counting captured blocks and filling playout with a marker value that App counts
// on arrival. A period is 480 frames, 10 ms at 48 kHz.
constexpr int kFrames = 480;

// Polls every 5 ms without pumping a run loop, so the condition has to be made true by other
// threads. It is tested before the deadline is, so it runs at least once even with a timeout of 0.
template <typename F>
bool WaitFor(F f, int timeout_ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The application: both devices, and one thread paced by the virtual device that pushes capture
// and pulls playout through the clients it was given.
class App : public MirelRtcRoomApiAudioExternalDeviceDelegate {
 public:
  class Record : public MirelRtcRoomApiAudioExternalRecordDevice {
   public:
    // The index is the device's slot in App's client and started vectors. The App pointer is not
    // owned, so the App has to outlive its devices.
    Record(App* app, size_t index) : app_(app), index_(index) {}
    std::optional<bool> initializeExternalRecordFormat(const AudioStreamBasicDescription* f) override {
      // Accepts just the format App's thread opens the hardware with, since captured samples are
      // handed on without conversion.
      return f->mSampleRate == 48000 && f->mChannelsPerFrame == 1;
    }
    std::optional<bool> uninitializeExternalRecord() override { return true; }
    std::optional<bool> startExternalRecord() override { return app_->setStarted(app_->recordStarted_, index_, true); }
    std::optional<bool> stopExternalRecord() override { return app_->setStarted(app_->recordStarted_, index_, false); }
    std::optional<OSStatus> onRenderData(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                                         uint32_t frames, AudioBufferList* list) override {
      // Copies the smallest of the frames asked for, the room in the buffer and the one period
      // held: 480 frames and a 960-byte buffer give min(480, 480, 480). captured_ is read without
      // the mutex; the thread in start() fills it before it calls onRecordData.
      size_t n = std::min<size_t>({frames, list->mBuffers[0].mDataByteSize / 2, size_t(kFrames)});
      std::memcpy(list->mBuffers[0].mData, app_->captured_, n * 2);
      return 0;
    }

   private:
    App* app_;
    size_t index_;
  };
  class Player : public MirelRtcRoomApiAudioExternalPlayerDevice {
   public:
    Player(App* app, size_t index) : app_(app), index_(index) {}
    std::optional<bool> initializeExternalPlayerFormat(const AudioStreamBasicDescription*) override { return true; }
    std::optional<bool> uninitializeExternalPlayer() override { return true; }
    std::optional<bool> startExternalPlayer() override { return app_->setStarted(app_->playerStarted_, index_, true); }
    std::optional<bool> stopExternalPlayer() override { return app_->setStarted(app_->playerStarted_, index_, false); }

   private:
    App* app_;
    size_t index_;
  };

  explicit App(std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint) : hardware_(std::move(endpoint)) {}
  // The thread uses this object's members, and destroying a std::thread that is still joinable
  // ends the process, so it is joined first.
  ~App() { stop(); }

  std::shared_ptr<MirelRtcRoomApiAudioExternalRecordDevice> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) override {
    // Device, client and started flag are added under one lock, so that a slot number means the
    // same device in all three vectors. The index is the size before the push: the first device
    // gets 0.
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::make_shared<Record>(this, records_.size()));
    recordClients_.push_back(std::move(client));
    recordStarted_.push_back(false);
    return records_.back();
  }
  std::shared_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) override {
    std::lock_guard<std::mutex> lock(mutex_);
    players_.push_back(std::make_shared<Player>(this, players_.size()));
    playerClients_.push_back(std::move(client));
    playerStarted_.push_back(false);
    return players_.back();
  }
  // The clients stay: the application goes on pushing through them.
  void releaseRecordDevices() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The pointers are emptied, not erased, so the vector keeps its size and later slot numbers
    // still match the clients. The started flags are left alone, so the thread goes on calling
    // onRecordData for devices that are gone.
    for (auto& r : records_) r.reset();
  }
  bool setStarted(std::vector<bool>& flags, size_t index, bool started) {
    // vector<bool> packs its flags into shared words, so even writes to different slots need the
    // lock. The callers pass the vector by reference and touch no element before this point.
    std::lock_guard<std::mutex> lock(mutex_);
    flags[index] = started;
    return true;
  }
  void start() {
    // Set before the thread exists; otherwise its loop could see false and end at once.
    running_ = true;
    thread_ = std::thread([this] {
      hardware_.Open({48000, 1, 1, kFrames});
      AudioTimeStamp ts;
      int16_t out[kFrames];
      // WaitForPeriod is the clock of the whole test. The loop ends when stop() clears running_ or
      // when the wait itself returns false.
      while (running_ && hardware_.WaitForPeriod()) {
        ts.mSampleTime += kFrames;
        std::vector<std::shared_ptr<MCloudRTCExternalAudioRecordClient>> records;
        std::vector<std::shared_ptr<MCloudRTCExternalAudioPlayerClient>> players;
        {
          // The started clients are copied under the lock and called after it is released. The
          // mutex is not recursive, so a client call that led back into setStarted or a create
          // method would deadlock if the lock were still held.
          std::lock_guard<std::mutex> lock(mutex_);
          // Each unit made its own pair of devices: only the started ones carry audio.
          for (size_t i = 0; i < recordClients_.size(); ++i) {
            if (recordStarted_[i]) records.push_back(recordClients_[i]);
          }
          for (size_t i = 0; i < playerClients_.size(); ++i) {
            if (playerStarted_[i]) players.push_back(playerClients_[i]);
          }
        }
        hardware_.Read(captured_, kFrames);
        // No buffer is passed along: the call just announces 480 frames, and the samples are
        // fetched through Record::onRenderData, which copies what Read has just put into
        // captured_.
        for (auto& c : records) c->onRecordData(nullptr, &ts, 1, kFrames, nullptr);
        for (auto& c : players) {
          AudioBufferList list;
          list.mNumberBuffers = 1;
          // One mono buffer of 480 * 2 = 960 bytes, pointing at the array on this thread's stack.
          list.mBuffers[0] = {1, uint32_t(sizeof(out)), out};
          // Cleared for each client, so marker samples left by an earlier one are not counted
          // again when a client delivers nothing.
          std::memset(out, 0, sizeof(out));
          c->onGetPlayoutData(nullptr, &ts, 0, kFrames, &list);
          // 1234 is the value Transport::NeedMorePlayData writes, so a full block from the engine
          // adds 480.
          for (int16_t s : out) played_engine_samples += s == 1234;
        }
        hardware_.Write(out, kFrames);
      }
      hardware_.Close();
    });
  }
  void stop() {
    running_ = false;
    // The thread leaves its loop once the current wait returns. The joinable check allows a second
    // call, which happens when the destructor runs after the test has already called stop().
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> played_engine_samples{0};

 private:
  platform::media::VirtualAudioHardware hardware_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Record>> records_;
  std::vector<std::shared_ptr<Player>> players_;
  std::vector<std::shared_ptr<MCloudRTCExternalAudioRecordClient>> recordClients_;
  std::vector<std::shared_ptr<MCloudRTCExternalAudioPlayerClient>> playerClients_;
  std::vector<bool> recordStarted_, playerStarted_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  int16_t captured_[kFrames] = {};
};

// The facade's part: the engine asks it for devices and gets the SDK's adapters.
class FacadeSupplier : public MCloudRTCAudioSessionExternalAudioDeleagte {
 public:
  explicit FacadeSupplier(std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> app) : app_(std::move(app)) {}
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) override {
    // The application is held weakly, so the supplier does not keep it alive; if it is gone,
    // lock() gives the adapter a null pointer.
    return std::make_shared<MirelRtcRoomApiAudioExternalRecord>(app_.lock(), std::move(client));
  }
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) override {
    return std::make_shared<MirelRtcRoomApiAudioExternalPlayer>(app_.lock(), std::move(client));
  }

 private:
  std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> app_;
};

class Transport : public webrtc::AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* audio, size_t frames, size_t, size_t, uint32_t, uint32_t, int32_t,
                                  uint32_t, bool, uint32_t&) override {
    const auto* s = static_cast<const int16_t*>(audio);
    double e = 0;
    // Summed as double because squares add up fast: 480 samples of 20000 already give 1.92e11, far
    // past 32 bits. A block of pure zeros counts in blocks but not in loud_blocks.
    for (size_t i = 0; i < frames; ++i) e += double(s[i]) * s[i];
    ++blocks;
    if (e > 0) ++loud_blocks;
    return 0;
  }
  int32_t NeedMorePlayData(size_t frames, size_t, size_t channels, uint32_t, void* audio, size_t& out, int64_t*,
                           int64_t*) override {
    // Fills every channel's samples but reports the length in frames, as the out parameter counts
    // frames.
    std::fill_n(static_cast<int16_t*>(audio), frames * channels, int16_t(1234));
    out = frames;
    return 0;
  }
  std::atomic<int> blocks{0};
  std::atomic<int> loud_blocks{0};
};

TEST(MirelRtcRoomApiAudioExternalChainTest, ApplicationDevicesBehindTheAdaptersCarryTheCall) {
  platform::media::AudioSession::sharedInstance().resetForTesting();
  auto& session = MCloudRTCAudioSession::sharedInstance();
  session.resetForTesting();
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.5, "", 48000, 1});
  auto app = std::make_shared<App>(endpoint);
  auto facade = std::make_shared<FacadeSupplier>(app);
  // The supplier has to be in place before the audio module is set up, since that is when the
  // devices are asked for.
  session.setExternalAudioDelegate(facade);

  // Declared before the module that calls it, so it is destroyed after it.
  Transport transport;
  auto adm = std::make_unique<webrtc::AudioDeviceModuleIOS>();
  adm->RegisterAudioCallback(&transport);
  ASSERT_EQ(adm->Init(), 0);
  ASSERT_EQ(adm->InitRecording(), 0);
  ASSERT_EQ(adm->InitPlayout(), 0);
  ASSERT_EQ(adm->StartRecording(), 0);
  ASSERT_EQ(adm->StartPlayout(), 0);
  app->start();
  auto start = std::chrono::steady_clock::now();
  // 30 blocks each way: 30 * 480 = 14400 marker samples, or at least 300 ms of the application's
  // clock.
  ASSERT_TRUE(WaitFor([&] { return transport.loud_blocks >= 30 && app->played_engine_samples >= 30 * kFrames; }));
  // One 10 ms block per period of the application's clock, not more.
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // After 300 ms the limit is 300 / 10 + 5 = 35. The 5 spare blocks cover timing jitter and the
  // moment between app->start() and taking the start time.
  EXPECT_LE(transport.blocks.load(), int(ms / 10) + 5);

  // The application drops its capture devices: the adapters answer -1 and nothing more arrives.
  app->releaseRecordDevices();
  // Lets a block already on its way arrive before the count is taken. The 200 ms that follow hold
  // about 20 periods, so capture that still worked would go far past the 1 block allowed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int before = transport.blocks;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(transport.blocks - before, 1);
  int played = app->played_engine_samples;
  // Ten more blocks, 4800 samples, show that the thread is still running and that just the capture
  // side fell silent.
  EXPECT_TRUE(WaitFor([&] { return app->played_engine_samples >= played + 10 * kFrames; }));  // playout goes on

  adm->StopPlayout();
  adm->StopRecording();
  adm.reset();
  // Joined after the module is gone, so the application's thread is still ticking while the engine
  // stops its devices.
  app->stop();
  session.resetForTesting();
}

}  // namespace
