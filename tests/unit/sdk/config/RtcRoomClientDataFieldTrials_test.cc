/*
 * Checks the dictionary of engine field trials that a client record and a setting context produce
 * together, and that it survives being installed in the engine. DefaultTrials is the baseline: a
 * table row states only what its change adds or removes, and the whole dictionary is compared, so
 * an unexpected extra entry fails too. The last test installs two dictionaries in turn and reads
 * the engine's trials back after each.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/MCloudRTCFieldTrials.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"

namespace {

// Builds the expected dump path: the temp directory with a trailing slash, then each '/' turned
// into '@'. For example /tmp becomes /tmp/ and then @tmp@. WebRTC trial strings separate names and
// values with '/', so a slash inside a value would split it.
std::string DumpPath() {
  std::string dir = std::filesystem::temp_directory_path().string();
  if (dir.back() != '/') dir.push_back('/');
  for (char& c : dir) {
    if (c == '/') c = '@';
  }
  return dir;
}

// A context whose camera encode parameters are H.264 with GOP 48 and whose audio is Opus.
std::shared_ptr<RTCSettingContext> DefaultContext(int64_t codec = 0) {
  auto context = std::make_shared<RTCSettingContext>();
  // Starts from the parameters a new context already holds, so fields not set below keep their
  // defaults. The dereference relies on those parameters being present.
  RtcVideoEncodeParams encode = *context->videoEncodeParams();
  encode.videoCodecType = codec;
  encode.gopSize = 48;
  encode.videoWidth = 640;
  encode.videoHeight = 360;
  encode.videoFps = 20;
  context->setVideoEncodeParams(encode);
  return context;
}

std::shared_ptr<RtcRoomClientData> NewRecord() {
  return RtcRoomClientData::initSDKWithAppID("app", std::string("t"));
}

// Built once on first use and shared by the tests, which copy it before changing anything. GopSize
// 48 comes from DefaultContext, and its 640x360 at 20 fps does not appear here because fixed
// resolution is off.
const MCloudRTCFieldTrialDictionary& DefaultTrials() {
  static const MCloudRTCFieldTrialDictionary trials = {
      {"WebRTC-FlexFEC-03-Advertised", "Enabled"},
      {"WebRTC-FlexFEC-03", "Enabled"},
      {"MRTC.DumpFilePath", DumpPath()},
      {"WebRTC-Network-UseNWPathMonitor", "Enabled"},
      {"WebRTC-H264HighProfile", "Enabled"},
      {"MRTC.Video.Codec.IntervalDuration", "2"},
      {"MRTC.Video.Codec.GopSize", "48"},
      {"MRTC-Video-Degradation-Preference", "MAINTAIN_FRAMERATE"},
  };
  return trials;
}

TEST(RtcRoomClientDataFieldTrials, DefaultConfigurationGivesExactlyTheDefaultTrials) {
  EXPECT_EQ(NewRecord()->buildFieldTrialDictionary(*DefaultContext(), true), DefaultTrials());
  EXPECT_EQ(DumpPath().find('/'), std::string::npos);
}

TEST(RtcRoomClientDataFieldTrials, SwitchesAddAndRemoveTheirEntries) {
  // One row: change edits a fresh record, codec becomes the context's videoCodecType, and added
  // and removed are the differences from DefaultTrials().
  struct Case {
    const char* name;
    std::function<void(RtcRoomClientData&)> change;
    int64_t codec;
    bool hostApp;
    MCloudRTCFieldTrialDictionary added;
    std::vector<std::string> removed;
  };
  // Zero is treated differently by field: audioCodeComplex 0 is written out, while netEqMaxDelay
  // gives an entry for 800 but none for 0 or -5. Codec 3 forces software encoding and decoding
  // whether or not watch SLI is on; the Sli entry needs the switch too. Forced width, height and
  // fps appear in the host app but not in an extension.
  const Case cases[] = {
      {"fixed resolution in the host app",
       [](RtcRoomClientData& d) { d.isEnableFixedResolution = true; },
       0,
       true,
       {{"MRTC.Fixed.Resolution", "Enabled"},
        {"MRTC.ForceVideoWidth", "640"},
        {"MRTC.ForceVideoHeight", "360"},
        {"MRTC.ForceFps", "20"}},
       {}},
      {"fixed resolution in an extension",
       [](RtcRoomClientData& d) { d.isEnableFixedResolution = true; },
       0,
       false,
       {{"MRTC.Fixed.Resolution", "Enabled"}},
       {}},
      {"complexity 0",
       [](RtcRoomClientData& d) { d.audioCodeComplex = 0; },
       0,
       true,
       {{"MRTC.Audio.Codec.Complex", "0"}},
       {}},
      {"netEq 0", [](RtcRoomClientData& d) { d.netEqMaxDelay = 0; }, 0, true, {}, {}},
      {"netEq negative", [](RtcRoomClientData& d) { d.netEqMaxDelay = -5; }, 0, true, {}, {}},
      {"netEq 800",
       [](RtcRoomClientData& d) { d.netEqMaxDelay = 800; },
       0,
       true,
       {{"MRTC.NeteqMaxDelay", "800"}},
       {}},
      {"h263 with watch SLI",
       [](RtcRoomClientData& d) { d.isEnableReportWatchSli = true; },
       3,
       true,
       {{"MRTC.Extension.Sli", "Enabled"},
        {"MRTC.ForceSoftwareEncoder", "Enabled"},
        {"MRTC.ForceSoftwareDecoder", "Enabled"}},
       {}},
      {"h263 without watch SLI",
       [](RtcRoomClientData& d) { d.isEnableReportWatchSli = false; },
       3,
       true,
       {{"MRTC.ForceSoftwareEncoder", "Enabled"}, {"MRTC.ForceSoftwareDecoder", "Enabled"}},
       {}},
      {"no degradation preference",
       [](RtcRoomClientData& d) { d.degradationPreference.clear(); },
       0,
       true,
       {},
       {"MRTC-Video-Degradation-Preference"}},
      {"no FEC, no high profile",
       [](RtcRoomClientData& d) {
         // Both switches go off together and three entries must disappear; leaving either FlexFEC
         // name behind fails the comparison.
         d.isEnableFec = false;
         d.isEnableHighProfile = false;
       },
       0,
       true,
       {},
       {"WebRTC-FlexFEC-03-Advertised", "WebRTC-FlexFEC-03", "WebRTC-H264HighProfile"}},
      {"the rest of the switches",
       [](RtcRoomClientData& d) {
         d.enablePlayStereo = true;
         d.isEnableJitterRetransmission = true;
         d.isVideoFramingEnhance = true;
         d.isSoftNSEnabel = true;
         // This one is written as the number 1, not as "Enabled" like the switches above it.
         d.isEnableVBR = true;
         d.networkDetectionMode = 2;
         d.degradationPreference = "MAINTAIN_RESOLUTION";
       },
       0,
       true,
       {{"MRTC.AudioDevice.PlayStereo", "Enabled"},
        {"MRTC.Jitter.Retransmission", "Enabled"},
        {"MRTC.VideoFraming.Enhance", "Enabled"},
        {"MRTC.Soft.NS.Enable", "Enabled"},
        {"MRTC.Video.Codec.BtirateMode", "1"},
        {"MRTC.Network.Detection.Mode", "2"},
        {"MRTC-Video-Degradation-Preference", "MAINTAIN_RESOLUTION"}},
       {}},
  };
  for (const Case& c : cases) {
    auto data = NewRecord();
    c.change(*data);
    MCloudRTCFieldTrialDictionary expected = DefaultTrials();
    // Removal comes first, and additions are assigned rather than inserted, so a row can also
    // override a default, as MAINTAIN_RESOLUTION does.
    for (const auto& key : c.removed) expected.erase(key);
    for (const auto& [k, v] : c.added) expected[k] = v;
    EXPECT_EQ(data->buildFieldTrialDictionary(*DefaultContext(c.codec), c.hostApp), expected)
        << c.name;
  }
}

TEST(RtcRoomClientDataFieldTrials, MissingEncodeParametersReadAsZeroAndAmrWbAddsTheBucket) {
  auto context = DefaultContext();
  // Takes away the 48 and 640 that DefaultContext set; the entries must still be written, with the
  // text 0.
  context->setVideoEncodeParams(std::nullopt);
  context->setAudioCodecType(4);
  auto data = NewRecord();
  data->isEnableFixedResolution = true;
  auto trials = data->buildFieldTrialDictionary(*context, true);
  // operator[] inserts an empty string for an absent key, so a missing entry fails here as ""
  // against the expected number.
  EXPECT_EQ(trials["MRTC.Video.Codec.GopSize"], "0");
  EXPECT_EQ(trials["MRTC.ForceVideoWidth"], "0");
  EXPECT_EQ(trials["MRTC.NeteqMaxDelayBucket"], "10");
  EXPECT_EQ(trials.count("MRTC.ForceSoftwareEncoder"), 0u);
}

TEST(RtcRoomClientDataFieldTrials, InstalledTrialsReadBackThroughTheEngineAndReloginReplacesThem) {
  auto first = NewRecord();
  RTCInitFieldTrialDictionary(first->buildFieldTrialDictionary(*DefaultContext(), true));
  // Parses the engine's trial string back into a dictionary, so a value damaged by the string
  // format shows up as a difference.
  auto installed =
      webrtc::field_trial::ParseFieldTrialsString(webrtc::field_trial::GetFieldTrialString());
  ASSERT_TRUE(installed);
  EXPECT_EQ(*installed, DefaultTrials());
  EXPECT_TRUE(webrtc::field_trial::IsEnabled("WebRTC-FlexFEC-03"));
  EXPECT_TRUE(webrtc::field_trial::IsEnabled("WebRTC-H264HighProfile"));
  EXPECT_EQ(webrtc::field_trial::FindFullName("MRTC.Video.Codec.GopSize"), "48");
  EXPECT_EQ(webrtc::field_trial::FindFullName("MRTC-Video-Degradation-Preference"),
            "MAINTAIN_FRAMERATE");
  EXPECT_EQ(webrtc::field_trial::FindFullName("MRTC.DumpFilePath"), DumpPath());

  // Installs a second set in the same process, with FEC off, a delay of 400 and codec 3.
  // FlexFEC-03 must now read as empty, which merging into the first set would not give.
  auto second = NewRecord();
  second->isEnableFec = false;
  second->netEqMaxDelay = 400;
  RTCInitFieldTrialDictionary(second->buildFieldTrialDictionary(*DefaultContext(3), true));
  EXPECT_FALSE(webrtc::field_trial::IsEnabled("WebRTC-FlexFEC-03"));
  EXPECT_EQ(webrtc::field_trial::FindFullName("WebRTC-FlexFEC-03"), "");
  EXPECT_EQ(webrtc::field_trial::FindFullName("MRTC.NeteqMaxDelay"), "400");
  EXPECT_TRUE(webrtc::field_trial::IsEnabled("MRTC.ForceSoftwareDecoder"));
}

}  // namespace
