/*
 * Exercises an audio unit whose recording and playback are done by devices that the application
 * supplies. The session's external audio delegate creates both devices and receives a client for
 * each. Control runs from the unit to the devices, which note every request in a shared journal,
 * while audio passed to the clients runs back through the unit to the observer. The tests compare
 * the journal with the exact expected order of calls. Seen from outside, the state goes to 2 on
 * Init, 3 on ForceStart, back to 2 on Stop and 1 on Uninitialize.
 */
#include "engine/sdk/native/src/audio/external_voice_processing_audio_unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "engine/sdk/MCloudRTCExternalAudioPlayerClient.h"
#include "engine/sdk/MCloudRTCExternalAudioRecordClient.h"

namespace webrtc {
namespace {

using platform::media::AudioBufferList;
using platform::media::AudioStreamBasicDescription;
using platform::media::AudioTimeStamp;
using platform::media::AudioUnitRenderActionFlags;
using platform::media::OSStatus;

// Both devices write what the unit asked of them into one journal.
struct Journal {
  std::vector<std::string> calls;
  AudioStreamBasicDescription format;
};

class RecordDevice : public MCloudRTCExternalAudioRecordDevice {
 public:
  explicit RecordDevice(Journal* j) : j_(j) {}
  bool initializeExternalRecordFormat(const AudioStreamBasicDescription* f) override {
    j_->calls.push_back("initRecordFormat");
    // Copies the description, since the pointer is only known to be good during the call and the
    // test reads the fields later.
    j_->format = *f;
    return true;
  }
  bool uninitializeExternalRecord() override { return log("uninitRecord"); }
  bool startExternalRecord() override { return log("startRecord"); }
  bool stopExternalRecord() override { return log("stopRecord"); }
  OSStatus onRenderData(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                        AudioBufferList* list) override {
    j_->calls.push_back("render" + std::to_string(frames));
    // An arbitrary non-zero status that a test can recognise, which proves that Render hands back
    // the device's own result.
    return 7;
  }

 private:
  bool log(const char* s) {
    j_->calls.push_back(s);
    return true;
  }
  // Not owned. The journal is a member of the supplier, so the supplier has to outlive the devices
  // it makes.
  Journal* j_;
};

class PlayerDevice : public MCloudRTCExternalAudioPlayerDevice {
 public:
  explicit PlayerDevice(Journal* j) : j_(j) {}
  bool initializeExternalPlayerFormat(const AudioStreamBasicDescription* f) override {
    j_->format = *f;
    return log("initPlayerFormat");
  }
  bool uninitializeExternalPlayer() override { return log("uninitPlayer"); }
  bool startExternalPlayer() override { return log("startPlayer"); }
  bool stopExternalPlayer() override { return log("stopPlayer"); }

 private:
  bool log(const char* s) {
    j_->calls.push_back(s);
    return true;
  }
  Journal* j_;
};

// Keeps a reference to both clients, so a test can call them as the application would, even after
// the unit is gone.
class Supplier : public MCloudRTCAudioSessionExternalAudioDeleagte {
 public:
  Journal journal;
  bool give_player = true;
  std::shared_ptr<MCloudRTCExternalAudioRecordClient> record_client;
  std::shared_ptr<MCloudRTCExternalAudioPlayerClient> player_client;
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) override {
    record_client = client;
    return std::make_shared<RecordDevice>(&journal);
  }
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) override {
    player_client = client;
    // The client is stored before this check, so refusing the player still leaves player_client
    // set.
    if (!give_player) return nullptr;
    return std::make_shared<PlayerDevice>(&journal);
  }
};

// Counts the calls that come back from the clients. Returning 0 lets a test tell a call that got
// through from one refused with an error.
class Observer : public VoiceProcessingAudioUnitObserver {
 public:
  int recorded = 0, played = 0;
  OSStatus OnDeliverRecordedData(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                                 AudioBufferList*) override {
    ++recorded;
    return 0;
  }
  OSStatus OnGetPlayoutData(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                            AudioBufferList*) override {
    ++played;
    return 0;
  }
};

class ExternalVoiceProcessingAudioUnitTest : public testing::Test {
 protected:
  // The reset comes first, as it would otherwise be free to undo the delegate set after it.
  void SetUp() override {
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
    supplier_ = std::make_shared<Supplier>();
    MCloudRTCAudioSession::sharedInstance().setExternalAudioDelegate(supplier_);
  }
  void TearDown() override { MCloudRTCAudioSession::sharedInstance().resetForTesting(); }
  std::vector<std::string>& calls() { return supplier_->journal.calls; }

  std::shared_ptr<Supplier> supplier_;
  Observer observer_;
};

TEST_F(ExternalVoiceProcessingAudioUnitTest, InitNeedsBothDevices) {
  supplier_->give_player = false;
  // A missing player makes Init fail for both unit types, so even a unit meant for capture needs
  // the pair. The state stays 0.
  for (int type : {0, 1}) {
    ExternalVoiceProcessingAudioUnit unit(&observer_);
    EXPECT_FALSE(unit.Init(type));
    EXPECT_EQ(unit.GetState(), 0);
  }
  // With no delegate at all there is nobody to create devices, and Init fails the same way.
  MCloudRTCAudioSession::sharedInstance().setExternalAudioDelegate({});
  ExternalVoiceProcessingAudioUnit unit(&observer_);
  EXPECT_FALSE(unit.Init(0));
}

TEST_F(ExternalVoiceProcessingAudioUnitTest, CaptureForceStartOrderAndMonoFormat) {
  {
    ExternalVoiceProcessingAudioUnit unit(&observer_);
    ASSERT_TRUE(unit.Init(AudioUnitImp::kAudioInput));
    EXPECT_EQ(unit.GetState(), 2);
    // Initialize only stores the rate as far as the devices can tell: the journal is still empty
    // below, and 16000 first appears in the format given by ForceStart.
    ASSERT_TRUE(unit.Initialize(16000));
    // Before the first ForceStart, Start and Stop reach no device.
    EXPECT_TRUE(unit.Start());
    EXPECT_TRUE(unit.Stop());
    EXPECT_TRUE(calls().empty());
    ASSERT_TRUE(unit.ForceStart());
    EXPECT_EQ(unit.GetState(), 3);
    // Both devices are uninitialised first, although this unit only captures; after that only the
    // record device is set up and started.
    EXPECT_EQ(calls(), (std::vector<std::string>{"uninitRecord", "uninitPlayer", "initRecordFormat", "startRecord"}));
    const auto& f = supplier_->journal.format;
    EXPECT_EQ(f.mSampleRate, 16000);
    EXPECT_EQ(f.mFormatID, platform::media::kAudioFormatLinearPCM);
    EXPECT_EQ(f.mFormatFlags, 12u);
    EXPECT_EQ(f.mChannelsPerFrame, 1u);
    // One channel of 16 bits makes 2 bytes per frame.
    EXPECT_EQ(f.mBytesPerFrame, 2u);
    EXPECT_EQ(f.mBitsPerChannel, 16u);
    calls().clear();
    ASSERT_TRUE(unit.ForceStart());
    // On a unit that is already running, ForceStart begins by stopping the device.
    EXPECT_EQ(calls().front(), "stopRecord");
    // The render pull reaches the record device; the clients reach the observer.
    EXPECT_EQ(unit.Render(nullptr, nullptr, 1, 160, nullptr), 7);
    EXPECT_EQ(supplier_->record_client->onRecordData(nullptr, nullptr, 1, 160, nullptr), 0);
    EXPECT_EQ(supplier_->player_client->onGetPlayoutData(nullptr, nullptr, 0, 160, nullptr), 0);
    EXPECT_EQ(observer_.recorded, 1);
    EXPECT_EQ(observer_.played, 1);
    // Empties the journal just before the destructor runs, so what is found afterwards comes from
    // the destructor alone.
    calls().clear();
  }
  // Destroying a started unit stops its device and uninitialises nothing.
  EXPECT_EQ(calls(), (std::vector<std::string>{"stopRecord"}));
  // The application may still hold the clients: calls are refused, not crashes.
  EXPECT_EQ(supplier_->record_client->onRecordData(nullptr, nullptr, 1, 160, nullptr),
            platform::media::kAudioUnitErr_Uninitialized);
  // Still 1 from the earlier call: the refused one did not reach the observer.
  EXPECT_EQ(observer_.recorded, 1);
}

TEST_F(ExternalVoiceProcessingAudioUnitTest, PlayoutSetupAddressesThePlayerOnly) {
  ExternalVoiceProcessingAudioUnit unit(&observer_);
  ASSERT_TRUE(unit.Init(AudioUnitImp::kAudioOutput));
  // Setup passes the format to the player without starting it, and leaves the record device alone.
  ASSERT_TRUE(unit.Setup());
  EXPECT_EQ(calls(), (std::vector<std::string>{"initPlayerFormat"}));
  calls().clear();
  ASSERT_TRUE(unit.ForceStart());
  // The earlier Setup does not shorten this sequence: the player is uninitialised and given its
  // format again before it starts.
  EXPECT_EQ(calls(), (std::vector<std::string>{"uninitRecord", "uninitPlayer", "initPlayerFormat", "startPlayer"}));
  calls().clear();
  ASSERT_TRUE(unit.Stop());
  EXPECT_EQ(unit.GetState(), 2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"stopPlayer"}));
  calls().clear();
  ASSERT_TRUE(unit.Uninitialize());
  EXPECT_EQ(unit.GetState(), 1);
}

TEST_F(ExternalVoiceProcessingAudioUnitTest, BaseDevicesRefuseEverything) {
  // Hands out the plain base devices, so the unit meets their default answers.
  class BaseSupplier : public MCloudRTCAudioSessionExternalAudioDeleagte {
   public:
    std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
        std::shared_ptr<MCloudRTCExternalAudioRecordClient>) override {
      return std::make_shared<MCloudRTCExternalAudioRecordDevice>();
    }
    std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
        std::shared_ptr<MCloudRTCExternalAudioPlayerClient>) override {
      return std::make_shared<MCloudRTCExternalAudioPlayerDevice>();
    }
  };
  auto base = std::make_shared<BaseSupplier>();
  MCloudRTCAudioSession::sharedInstance().setExternalAudioDelegate(base);
  ExternalVoiceProcessingAudioUnit unit(&observer_);
  // Init needs only that both devices exist, so it succeeds. The refusal appears once Setup and
  // ForceStart ask the device to do something.
  ASSERT_TRUE(unit.Init(AudioUnitImp::kAudioInput));
  EXPECT_FALSE(unit.Setup());
  EXPECT_FALSE(unit.ForceStart());
  EXPECT_EQ(unit.Render(nullptr, nullptr, 1, 160, nullptr), 0);
}

}  // namespace
}  // namespace webrtc
