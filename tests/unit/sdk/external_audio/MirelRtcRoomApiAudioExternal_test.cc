/*
 * Checks the adapters that stand between the engine's external audio calls and the devices or
 * plug-in an application supplies. A Supplier hands a preset device to the adapter under test, and
 * the results are compared with what the device answered or recorded. Device calls return
 * optionals, so fakes that override only some of them show which fallback the adapter gives. Some
 * tests also release the device or plug-in midway and go on calling the adapter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalPlayer.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalProcess.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalRecord.h"

namespace {

using platform::media::AudioBuffer;
using platform::media::AudioBufferList;
using platform::media::AudioComponentDescription;
using platform::media::AudioStreamBasicDescription;

// Implements every call and answers with `answer`; writes what it was asked.
class FullRecordDevice : public MirelRtcRoomApiAudioExternalRecordDevice {
 public:
  std::optional<bool> initializeExternalRecordFormat(const AudioStreamBasicDescription*) override {
    return log("format");
  }
  std::optional<bool> uninitializeExternalRecord() override { return log("uninit"); }
  std::optional<bool> startExternalRecord() override { return log("start"); }
  std::optional<bool> stopExternalRecord() override { return log("stop"); }
  std::optional<platform::media::OSStatus> onRenderData(platform::media::AudioUnitRenderActionFlags*,
                                                        const platform::media::AudioTimeStamp*, uint32_t,
                                                        uint32_t frames, AudioBufferList*) override {
    calls.push_back("render");
    // Echoes the frame count as the status, so one value proves that both the argument and the
    // result passed through: 480 in, 480 out.
    return int32_t(frames);
  }
  // Shared by the four lifecycle calls, so flipping answer changes the result of all of them at
  // once.
  bool log(const char* s) {
    calls.push_back(s);
    return answer;
  }
  bool answer = true;
  std::vector<std::string> calls;
};

// Implements only the lifecycle: no render.
class NoRenderDevice : public MirelRtcRoomApiAudioExternalRecordDevice {
 public:
  std::optional<bool> startExternalRecord() override { return true; }
};

// The single false answer, from stop, shows that the adapter passes on the device's result and not
// a constant success.
class FullPlayerDevice : public MirelRtcRoomApiAudioExternalPlayerDevice {
 public:
  std::optional<bool> initializeExternalPlayerFormat(const AudioStreamBasicDescription*) override { return true; }
  std::optional<bool> uninitializeExternalPlayer() override { return true; }
  std::optional<bool> startExternalPlayer() override { return true; }
  std::optional<bool> stopExternalPlayer() override { return false; }
};

// Returns whatever device the test has set; a null member stands for an application that supplies
// none. The record client is kept so that a test can compare it with the one given to the adapter.
class Supplier : public MirelRtcRoomApiAudioExternalDeviceDelegate {
 public:
  std::shared_ptr<MirelRtcRoomApiAudioExternalRecordDevice> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> c) override {
    client = c;
    return record;
  }
  std::shared_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient>) override {
    return player;
  }
  std::shared_ptr<MirelRtcRoomApiAudioExternalRecordDevice> record;
  std::shared_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> player;
  std::shared_ptr<MCloudRTCExternalAudioRecordClient> client;
};

TEST(MirelRtcRoomApiAudioExternalRecordTest, ForwardsEveryCallAndItsResult) {
  auto supplier = std::make_shared<Supplier>();
  auto device = std::make_shared<FullRecordDevice>();
  supplier->record = device;
  auto client = std::make_shared<MCloudRTCExternalAudioRecordClient>(nullptr);
  MirelRtcRoomApiAudioExternalRecord adapter(supplier, client);
  // Compared right after construction: the adapter has to ask for its device in its constructor
  // and pass its client along.
  EXPECT_EQ(supplier->client, client);
  AudioStreamBasicDescription f;
  // Both answers are tried so that a fixed result could not pass. The four names therefore appear
  // twice in the recorded calls, followed by one render.
  for (bool answer : {true, false}) {
    device->answer = answer;
    EXPECT_EQ(adapter.initializeExternalRecordFormat(&f), answer);
    EXPECT_EQ(adapter.uninitializeExternalRecord(), answer);
    EXPECT_EQ(adapter.startExternalRecord(), answer);
    EXPECT_EQ(adapter.stopExternalRecord(), answer);
  }
  EXPECT_EQ(adapter.onRenderData(nullptr, nullptr, 1, 480, nullptr), 480);
  EXPECT_EQ(device->calls, (std::vector<std::string>{"format", "uninit", "start", "stop", "format", "uninit",
                                                     "start", "stop", "render"}));
  // The application let its device go: every call answers NO, the render -1.
  supplier->record.reset();
  // This drops the test's last strong reference. The render below then gives -1 where it gave 480
  // before, which shows that the adapter does not keep the device alive.
  device.reset();
  EXPECT_FALSE(adapter.startExternalRecord());
  EXPECT_FALSE(adapter.stopExternalRecord());
  EXPECT_EQ(adapter.onRenderData(nullptr, nullptr, 1, 480, nullptr), -1);
}

TEST(MirelRtcRoomApiAudioExternalRecordTest, UnimplementedCallsAndMissingDevices) {
  auto supplier = std::make_shared<Supplier>();
  supplier->record = std::make_shared<NoRenderDevice>();
  MirelRtcRoomApiAudioExternalRecord adapter(supplier, nullptr);
  EXPECT_TRUE(adapter.startExternalRecord());
  // NoRenderDevice overrides neither stop nor the render; the adapter turns a missing answer into
  // false for the first and -1 for the second.
  EXPECT_FALSE(adapter.stopExternalRecord());
  EXPECT_EQ(adapter.onRenderData(nullptr, nullptr, 1, 480, nullptr), -1);
  // No device given, or no delegate at all.
  supplier->record.reset();
  // A new adapter is needed, because the earlier one got its device when it was constructed.
  MirelRtcRoomApiAudioExternalRecord empty(supplier, nullptr);
  EXPECT_FALSE(empty.initializeExternalRecordFormat(nullptr));
  MirelRtcRoomApiAudioExternalRecord none(nullptr, nullptr);
  EXPECT_EQ(none.onRenderData(nullptr, nullptr, 1, 480, nullptr), -1);
}

TEST(MirelRtcRoomApiAudioExternalPlayerTest, ForwardsTheFourCalls) {
  auto supplier = std::make_shared<Supplier>();
  supplier->player = std::make_shared<FullPlayerDevice>();
  MirelRtcRoomApiAudioExternalPlayer adapter(supplier, nullptr);
  EXPECT_TRUE(adapter.initializeExternalPlayerFormat(nullptr));
  EXPECT_TRUE(adapter.uninitializeExternalPlayer());
  EXPECT_TRUE(adapter.startExternalPlayer());
  EXPECT_FALSE(adapter.stopExternalPlayer());  // the device's own answer
  // The supplier held the test's only strong reference to the player, so start now gives false
  // where it gave true above.
  supplier->player.reset();
  EXPECT_FALSE(adapter.startExternalPlayer());
}

// Keeps the last component description it was set up with and counts the processed blocks, so a
// test can see what the adapter passed in.
class Plugin : public MirelRtcAudioProcessManager {
 public:
  std::optional<bool> setupWithFormat(const AudioStreamBasicDescription*, AudioComponentDescription d) override {
    description = d;
    return true;
  }
  bool processBuffer(AudioBuffer* in, AudioBuffer* out) override {
    ++processed;
    *out = *in;
    return true;
  }
  AudioComponentDescription description;
  int processed = 0;
};

class SetupOnlyPlugin : public MirelRtcAudioProcessManager {};

TEST(MirelRtcRoomApiAudioExternalProcessTest, SetsThePluginUpByStereoPlayout) {
  auto plugin = std::make_shared<Plugin>();
  struct Case {
    bool stereo;
    uint32_t subtype;
  } cases[] = {{true, platform::media::kAudioUnitSubType_RemoteIO},
               {false, platform::media::kAudioUnitSubType_VoiceProcessingIO}};
  for (const auto& c : cases) {
    MirelRtcRoomApiAudioExternalProcess adapter(plugin);
    // The choice has to be made before initializeExternalFormat, since that call builds the
    // description: stereo gives RemoteIO, otherwise VoiceProcessingIO. Each case uses a new
    // adapter, so no setting carries over.
    adapter.setEnablePlayStereo(c.stereo);
    AudioStreamBasicDescription f;
    EXPECT_TRUE(adapter.initializeExternalFormat(&f));
    EXPECT_EQ(plugin->description.componentType, platform::media::kAudioUnitType_Output);
    EXPECT_EQ(plugin->description.componentSubType, c.subtype);
    EXPECT_EQ(plugin->description.componentManufacturer, platform::media::kAudioUnitManufacturer_Apple);
    EXPECT_EQ(plugin->description.componentFlags, 0u);
    EXPECT_EQ(plugin->description.componentFlagsMask, 0u);
  }
  int16_t samples[4] = {1, 2, 3, 4};
  AudioBuffer in{1, sizeof(samples), samples}, out;
  MirelRtcRoomApiAudioExternalProcess adapter(plugin);
  // The counter belongs to the plug-in and is shared by the adapters above, but those were only
  // set up, so this one block makes it 1.
  adapter.processBuffer(&in, &out);
  EXPECT_EQ(plugin->processed, 1);
  // A plug-in that implements neither: setup is NO and the block passes unchanged.
  auto bare = std::make_shared<SetupOnlyPlugin>();
  MirelRtcRoomApiAudioExternalProcess plain(bare);
  EXPECT_FALSE(plain.initializeExternalFormat(nullptr));
  AudioBuffer passed;
  plain.processBuffer(&in, &passed);
  // Equal pointers mean that the output refers to the same samples; the block is passed on without
  // copying the audio.
  EXPECT_EQ(passed.mData, in.mData);
  EXPECT_EQ(passed.mDataByteSize, in.mDataByteSize);
  bare.reset();
  // Setup must still answer false, without reaching for the plug-in, after the test has dropped
  // its reference to it.
  EXPECT_FALSE(plain.initializeExternalFormat(nullptr));
}

}  // namespace
