/*
 * Checks which crop, which output size and which frames VideoAdapter picks, both on the path fixed
 * by field trials and on the ordinary one steered by sink wants and format requests. Trials are
 * global, so each ScopedTrials is declared ahead of the adapter in its scope: the string is in
 * place when the adapter is built and is cleared after the adapter is destroyed. Adapt() feeds one
 * frame and returns the decision with both sizes. Timestamps are invented nanosecond values, so
 * the rate checks need no waiting.
 */
#include "engine/media/base/video_adapter.h"

#include <gtest/gtest.h>

#include "engine/rtc_base/field_trial.h"

namespace cricket {
namespace {

// The destructor installs an empty string, not the one in force before, so nesting two of these
// would lose the outer trials.
class ScopedTrials {
 public:
  explicit ScopedTrials(const std::string& trials) {
    EXPECT_TRUE(webrtc::field_trial::InitFieldTrialsFromString(trials));
  }
  ~ScopedTrials() { webrtc::field_trial::InitFieldTrialsFromString(""); }
};

struct Adapted {
  bool kept;
  int cw, ch, ow, oh;
};

// The result starts zeroed, so the sizes can be read even if the adapter leaves them unset for a
// dropped frame.
Adapted Adapt(VideoAdapter& a, int w, int h, int64_t ts_ns = 0) {
  Adapted r{};
  r.kept = a.AdaptFrameResolution(w, h, ts_ns, &r.cw, &r.ch, &r.ow, &r.oh);
  return r;
}

TEST(VideoAdapterFixedResolution, CropsByOrientationAndPinsTheSize) {
  struct Case {
    bool compaction;
    int w, h, fw, fh;
    int cw, ch;
  } cases[] = {
      {false, 1280, 720, 640, 480, 960, 720},  // landscape into landscape: narrowed width
      {false, 480, 640, 360, 640, 360, 640},   // portrait into portrait
      {true, 480, 640, 640, 360, 480, 480},    // portrait into landscape, square crop
      {false, 480, 640, 640, 360, 480, 270},
      {true, 1280, 720, 360, 640, 720, 720},  // landscape into portrait
      {false, 1280, 720, 360, 640, 405, 720},
  };
  for (const auto& c : cases) {
    std::string trials = "MRTC.Fixed.Resolution/Enabled/MRTC.ForceVideoWidth/" + std::to_string(c.fw) +
                         "/MRTC.ForceVideoHeight/" + std::to_string(c.fh) + "/";
    // Compaction matters when the orientations differ: 480x640 into 640x360 is cut to a 480x480
    // square with it, and to the exact 16:9 shape without it, 480 * 9 / 16 = 270 rows.
    if (c.compaction) trials += "MRTC.Video.Crop.Compaction/Enabled/";
    ScopedTrials t(trials);
    VideoAdapter adapter;
    Adapted r = Adapt(adapter, c.w, c.h);
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(r.cw, c.cw) << c.w << "x" << c.h << " -> " << c.fw << "x" << c.fh << " compaction " << c.compaction;
    EXPECT_EQ(r.ch, c.ch) << c.w << "x" << c.h << " -> " << c.fw << "x" << c.fh;
    EXPECT_EQ(r.ow, c.fw);
    EXPECT_EQ(r.oh, c.fh);
  }
}

TEST(VideoAdapterFixedResolution, WithoutASizeAlignsAndWithoutForcedRateKeepsEveryFrame) {
  ScopedTrials t("MRTC.Fixed.Resolution/Enabled/");
  VideoAdapter adapter(4);
  adapter.OnSinkWants(INT32_MAX, std::nullopt, 5, 1);  // a low rate the fixed path ignores
  for (int i = 0; i < 30; ++i) {
    // Alignment 4 rounds down: 642 / 4 gives 160, so 640 wide, and 482 / 4 gives 120, so 480 high.
    // Frames come at 30 fps, so a 5 fps limit would drop most of them.
    Adapted r = Adapt(adapter, 642, 482, int64_t(i) * 33333333);
    ASSERT_TRUE(r.kept) << i;
    EXPECT_EQ(r.cw, 640);
    EXPECT_EQ(r.ch, 480);
    EXPECT_EQ(r.ow, 640);
    EXPECT_EQ(r.oh, 480);
  }
}

TEST(VideoAdapterFixedResolution, ForcedRateThrottles) {
  ScopedTrials t("MRTC.Fixed.Resolution/Enabled/MRTC.ForceFps/15/");
  VideoAdapter adapter;
  EXPECT_EQ(adapter.max_framerate_request(), 15);
  int kept = 0;
  // The cast comes before the multiplication because 59 * 1000000000 does not fit in 32 bits.
  for (int i = 0; i < 60; ++i) kept += Adapt(adapter, 640, 480, int64_t(i) * 1000000000 / 30).kept;
  EXPECT_NEAR(kept, 30, 1);  // two seconds at 15 fps from a 30 fps camera
}

TEST(VideoAdapterSwitches, TrialParsing) {
  {
    // "Enabled" followed by more text: not the fixed path, but crop compaction is on.
    ScopedTrials t("MRTC.Fixed.Resolution/EnabledX/MRTC.ForceVideoWidth/320/MRTC.ForceVideoHeight/240/");
    VideoAdapter adapter;
    Adapted r = Adapt(adapter, 1280, 720);
    EXPECT_EQ(r.ow, 1280);  // ordinary path, no wishes: unchanged
  }
  {
    ScopedTrials t("MRTC.Required.Resolustion.Alignment/2/");
    VideoAdapter adapter;
    // The value 2 is not taken up and the alignment stays 1, while 16 below is.
    EXPECT_EQ(adapter.source_resolution_alignment(), 1);
  }
  {
    ScopedTrials t("MRTC.Required.Resolustion.Alignment/16/");
    VideoAdapter adapter;
    EXPECT_EQ(adapter.source_resolution_alignment(), 16);
    adapter.OnSinkWants(640 * 360, std::nullopt, 30, 1);
    // Neither 1278 nor 718 is a multiple of 16, so both output sides have to be rounded while
    // staying within 230400 pixels.
    Adapted r = Adapt(adapter, 1278, 718);
    ASSERT_TRUE(r.kept);
    EXPECT_EQ(r.ow % 16, 0);
    EXPECT_EQ(r.oh % 16, 0);
    EXPECT_LE(r.ow * r.oh, 640 * 360);
  }
}

// The switch is state of the adapter: one 176x144 frame sets it and a later 1280x720 frame does
// not undo it. At the same height, a width of 192 no longer triggers it.
TEST(VideoAdapterSwitches, SmallFramesSwitchTheAlignmentToTwoForGood) {
  VideoAdapter small;
  Adapt(small, 176, 144);
  EXPECT_EQ(small.source_resolution_alignment(), 2);
  Adapt(small, 1280, 720);
  EXPECT_EQ(small.source_resolution_alignment(), 2);
  VideoAdapter larger;
  Adapt(larger, 192, 144);
  EXPECT_EQ(larger.source_resolution_alignment(), 1);
}

TEST(VideoAdapterOrdinaryPath, FollowsThePixelBudgetAspectAndRate) {
  VideoAdapter adapter;
  adapter.OnSinkWants(640 * 360, std::nullopt, 15, 2);
  Adapted r = Adapt(adapter, 1280, 720, 0);
  ASSERT_TRUE(r.kept);
  EXPECT_EQ(r.ow, 640);  // 1/2
  EXPECT_EQ(r.oh, 360);
  EXPECT_FALSE(Adapt(adapter, 1280, 720, 33333333).kept);  // 30 fps in, 15 out
  EXPECT_TRUE(Adapt(adapter, 1280, 720, 66666666).kept);
  // A square request crops the centre first.
  adapter.OnOutputFormatRequest(std::make_pair(1, 1), std::nullopt, std::nullopt);
  // A full second has passed since the last kept frame, so the 15 fps limit cannot be what decides
  // here.
  r = Adapt(adapter, 1280, 720, 1000000000);
  ASSERT_TRUE(r.kept);
  EXPECT_EQ(r.cw, 720);
  EXPECT_EQ(r.ch, 720);
  EXPECT_LE(r.ow * r.oh, 640 * 360);
  // A zero budget drops everything.
  adapter.OnSinkWants(0, std::nullopt, 30, 1);
  EXPECT_FALSE(Adapt(adapter, 1280, 720, 2000000000).kept);
}

}  // namespace
}  // namespace cricket
