/*
 * Checks the defaults of RTCSettingContext, the mapping from codec numbers to names, and how a
 * media info string such as "vc=h265&vp=640x360&ac=aac" changes the settings. Video codec and size
 * land in the optional encode record, while the audio codec and the has-audio and has-video flags
 * are kept apart from it. The last test writes and reads one context from two threads.
 */
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/console.h"

#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

TEST(RTCSettingContext, NewContextDefaults) {
  RTCSettingContext context;
  EXPECT_EQ(context.getVideoCodec(), "h264");
  EXPECT_EQ(context.audioCodecName(), "opus");
  // The initializer order is fps, width, height.
  EXPECT_EQ(context.videoCaptureParams(), (RtcVideoBaseParams{24, 720, 1280}));
  ASSERT_TRUE(context.videoEncodeParams());
  // 48 frames at the default 24 fps make a key frame interval of two seconds.
  EXPECT_EQ(context.videoEncodeParams()->gopSize, 48);
  EXPECT_EQ(context.videoEncodeParams()->videoBitrate, 800);
  EXPECT_EQ(context.videoEncodeParams()->videoMinBitrate, 0);
  EXPECT_FALSE(context.screenEncodeParams());
  EXPECT_TRUE(context.usingFrontCamera());
  EXPECT_EQ(context.cameraAutoUpdateOrientation(), 1);
  EXPECT_EQ(context.cameraOutputOrientation(), 1);
  EXPECT_TRUE(context.hasVideo() && context.hasAudio() && context.hasRemoteAudio() &&
              context.hasRemoteVideo() && context.isAutoPublish() && context.isAutoSubscribe());
  EXPECT_FALSE(context.isVideoPullDemote());
  EXPECT_EQ(context.subscribeMode(), "manual");
  EXPECT_EQ(context.subscribeCount(), 3);
  EXPECT_EQ(context.roleType(), 1);
  EXPECT_FALSE(context.switchRoleIng());
  EXPECT_FALSE(context.enablePruneSignal());
  EXPECT_TRUE(context.isOnlineMode());
  EXPECT_FALSE(context.logQualityMonitor());
  EXPECT_FALSE(context.logWeakNetQualityReport());
  EXPECT_EQ(context.videoFps(), 24);
  // No screen record exists yet, so the width reads as 0. The static "720x1280" default below is
  // separate and is not filled in for it.
  EXPECT_EQ(context.screenShareVideoResolutionWidth(), 0);
  EXPECT_EQ(RTCSettingContext::defaultScreenShareVideoResolutionSetting(), "720x1280");
  EXPECT_EQ(RTCSettingContext::defaultScreenShareVideoBitrate(), 2500);
}

TEST(RTCSettingContext, ReloadKeepsExistingParameterObjects) {
  RTCSettingContext context;
  RtcVideoEncodeParams encode;
  encode.gopSize = 7;
  context.setVideoEncodeParams(encode);
  context.setHasAudio(false);
  // loadDefault puts plain switches back, so audio is on again, but an encode record that already
  // exists is left alone and its gopSize stays 7.
  context.loadDefault();
  EXPECT_EQ(context.videoEncodeParams()->gopSize, 7);
  EXPECT_TRUE(context.hasAudio());
}

// One number is looked up in two separate lists. Type 3 has a video name but falls back to opus
// for audio, types 6 and 7 have audio names but fall back to h264, and 99 and -1 fall back in
// both.
TEST(RTCSettingContext, CodecNamesFallBackToOpusAndH264) {
  struct Case {
    int64_t type;
    const char* audio;
    const char* video;
  } cases[] = {{0, "opus", "h264"},   {1, "aac", "vp8"},   {2, "opus", "vp9"},  {3, "opus", "h263"},
               {4, "amr-wb", "h265"}, {5, "pcmu", "jpeg"}, {6, "pcma", "h264"}, {7, "g722", "h264"},
               {99, "opus", "h264"},  {-1, "opus", "h264"}};
  for (const Case& c : cases) {
    EXPECT_EQ(RTCSettingContext::getAudioCodcName(c.type), c.audio) << c.type;
    EXPECT_EQ(RTCSettingContext::getVideoCodcName(c.type), c.video) << c.type;
  }
}

TEST(RTCSettingContext, VideoCodecFallsBackToScreenParameters) {
  RTCSettingContext context;
  RtcVideoEncodeParams screen;
  screen.videoCodecType = 4;
  // With no camera encode record the codec comes from the screen record, where type 4 gives h265.
  // Once both are unset the answer is h264.
  context.setVideoEncodeParams(std::nullopt);
  context.setScreenEncodeParams(screen);
  EXPECT_EQ(context.getVideoCodec(), "h265");
  context.setScreenEncodeParams(std::nullopt);
  EXPECT_EQ(context.getVideoCodec(), "h264");
}

// One input string and the state expected after it. The type numbers are those of the codec name
// test above, so 4 means h265 in videoType but amr-wb in audioType.
struct MediaInfoCase {
  const char* info;
  int64_t videoType;
  int width;
  int height;
  int64_t audioType;
  bool hasAudio;
  bool hasVideo;
};

// Both flags are on in a new context, and setMediaInfo sets them anew: a flag ends up true only if
// the string names a known codec of that kind. That is why "vp=640x360" and the empty string turn
// both off, and "vc=av1" leaves video off.
TEST(RTCSettingContext, SetMediaInfoTable) {
  // The context starts at h264 (0), 720 x 1280, opus (0).
  const MediaInfoCase cases[] = {
      {"vc=H265&vp=640x360&ac=AAC", 4, 640, 360, 1, true, true},
      {"ac=amr-wb&vc=jpeg", 5, 720, 1280, 4, true, true},
      {"vp=640x360", 0, 640, 360, 0, false, false},
      {"vc=av1", 0, 720, 1280, 0, false, false},
      {"vc&ac=opus", 0, 720, 1280, 0, true, false},
      {"vp=640&vc=vp9", 2, 720, 1280, 0, false, true},
      {"vp=abcx12", 0, 0, 12, 0, false, false},
      {"vc=h263=extra", 3, 720, 1280, 0, false, true},
      {"", 0, 720, 1280, 0, false, false},
  };
  // Rows cover the parsing edges: codec names match in any case, a component without "=" is
  // skipped, and text after a second "=" is dropped. A size without "x" leaves 720 x 1280 in
  // place, while "abcx12" is split at the "x" and its non-numeric half reads as 0, giving 0 x 12.
  for (const MediaInfoCase& c : cases) {
    // Each row needs a new context, because values the string does not name are kept and would
    // carry over from the row before.
    RTCSettingContext context;
    context.setMediaInfo(c.info);
    EXPECT_EQ(context.videoEncodeParams()->videoCodecType, c.videoType) << c.info;
    EXPECT_EQ(context.videoEncodeParams()->videoWidth, c.width) << c.info;
    EXPECT_EQ(context.videoEncodeParams()->videoHeight, c.height) << c.info;
    EXPECT_EQ(context.audioCodecType(), c.audioType) << c.info;
    EXPECT_EQ(context.hasAudio(), c.hasAudio) << c.info;
    EXPECT_EQ(context.hasVideo(), c.hasVideo) << c.info;
  }
}

TEST(RTCSettingContext, SetMediaInfoLogsEveryComponentAndIgnoredKeys) {
  RtcStateLogCapture log;
  RTCSettingContext context;
  context.setMediaInfo("x=1&vc=h265");
  EXPECT_TRUE(log.contains("setMediaInfo, line:x=1")) << log.joined();
  EXPECT_TRUE(log.contains("setMediaInfo, line:vc=h265"));
  EXPECT_TRUE(log.contains("ignore key:x, val:1"));
  // The match stops at the colon, so whatever follows the file name in the log line may change.
  EXPECT_TRUE(log.contains("(RTCSettingContext.cc:"));
  // The closing line shows the resulting state: h265 from the string, opus and 720 x 1280 kept
  // from the defaults, and audio off since no "ac" was given.
  EXPECT_TRUE(log.contains(
      "watch videoCodec:h265, audioCodec:opus, width:720, height:1280, has_audio:0, has_video:1"));
}

TEST(RTCSettingContext, SetMediaInfoWithoutEncodeParametersStillNotesTheVideoCodec) {
  RTCSettingContext context;
  // Without an encode record there is nowhere to store codec type or size, and setMediaInfo does
  // not create one. The flags are still updated: "vc" turns video on, and the absent "ac" turns
  // audio off.
  context.setVideoEncodeParams(std::nullopt);
  context.setMediaInfo("vc=h265&vp=640x360");
  EXPECT_FALSE(context.videoEncodeParams());
  EXPECT_TRUE(context.hasVideo());
  EXPECT_FALSE(context.hasAudio());
}

}  // namespace

namespace {

// The facade writes on the main queue while the session reads on its queues.
TEST(RTCSettingContext, ConcurrentSettingsUpdatesAndReadsAreSafe) {
  // Discards console output during the 500 rounds; the sink is taken off again at the end so that
  // it does not outlast the test.
  platform::foundation::SetConsoleSink([](const std::string&) {});
  RTCSettingContext context;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      std::string codec = context.getVideoCodec();
      auto encode = context.videoEncodeParams();
      // These are the only codecs the writer ever stores: h264 at the start and after each reset
      // to type 0, h265 on odd rounds and vp8 on even ones. Any other name would mean the reader
      // saw a half-written state.
      EXPECT_TRUE(codec == "h264" || codec == "h265" || codec == "vp8") << codec;
      (void)encode;
    }
  });
  for (int i = 0; i < 500; ++i) {
    context.setMediaInfo(i % 2 ? "vc=h265&vp=640x360&ac=aac" : "vc=vp8");
    RtcVideoEncodeParams encode;
    encode.videoCodecType = 0;
    context.setVideoEncodeParams(encode);
  }
  // Must come before the join, since the reader loops until it sees this flag.
  stop = true;
  reader.join();
  platform::foundation::SetConsoleSink(nullptr);
}

}  // namespace
