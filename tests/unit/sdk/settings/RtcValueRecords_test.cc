/*
 * Checks the small value types passed around the SDK: encode, live push, screen share, login,
 * user, video frame and watermark records. Most tests ask what a copy carries and what it shares,
 * since the types differ: some copy every field, some leave fields out, and some share a list
 * through a pointer. Others fix the defaults, what is read from or written to JSON, and when two
 * records count as equal.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include "sdk/MirelRtcRoom/model/LiveServerInfo.h"
#include "sdk/MirelRtcRoom/model/LoginOptions.h"
#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"
#include "sdk/MirelRtcRoom/model/MRTCScreenShareParams.h"
#include "sdk/MirelRtcRoom/model/RtcRoomUserInfo.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

namespace {

using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

TEST(RtcVideoEncodeParams, CopyOfAScreenShareRecordIsAnEncodeRecordWithAllSevenFields) {
  MRTCScreenShareVideoParams screen;
  screen.videoFps = 15;
  screen.videoWidth = 720;
  screen.videoHeight = 1280;
  screen.gopSize = 30;
  screen.videoBitrate = 2500;
  screen.videoMinBitrate = 2000;
  screen.videoCodecType = 4;
  // Initializing from the derived record keeps only its RtcVideoEncodeParams part, which holds all
  // seven fields. The step to RtcVideoBaseParams below cuts that to fps, width and height: 15,
  // 720, 1280.
  RtcVideoEncodeParams copy = screen;
  static_assert(std::is_same_v<decltype(copy), RtcVideoEncodeParams>);
  EXPECT_EQ(copy, static_cast<const RtcVideoEncodeParams&>(screen));
  RtcVideoBaseParams base = copy;
  EXPECT_EQ(base, (RtcVideoBaseParams{15, 720, 1280}));
}

TEST(LiveServerInfo, SignalInfoUsesTheDefaultTemplateAndIsNullWithoutUrl) {
  LiveServerInfo target("rtmp://push/live", true, true, "");
  EXPECT_TRUE(target.isEnable);
  EXPECT_FALSE(target.avParam.has_value());
  Json::Value info = target.getSignalInfo();
  ASSERT_TRUE(info.isObject());
  // Json::Value returns member names sorted, hence the alphabetical list. Comparing the full list
  // also shows that no other key, such as one for avParam, is added.
  EXPECT_EQ(info.getMemberNames(), (std::vector<std::string>{"mix", "mixTemplate", "url"}));
  EXPECT_EQ(info["url"].asString(), "rtmp://push/live");
  EXPECT_TRUE(info["mix"].isBool());
  EXPECT_TRUE(info["mix"].asBool());
  // The constructor was given an empty template name, so the default is filled in; "grid" below
  // replaces it.
  EXPECT_EQ(info["mixTemplate"].asString(), "side_by_side_primary_360p_4_3");

  target.mixTemplate = "grid";
  EXPECT_EQ(target.getSignalInfo()["mixTemplate"].asString(), "grid");
  // Without a url the result is a null value, not an object with an empty url, so a caller can
  // test for null.
  target.url.clear();
  EXPECT_TRUE(target.getSignalInfo().isNull());
}

TEST(LiveServerInfo, CopyCarriesAllSixFieldsAndItsOwnAvParam) {
  LiveServerInfo target("rtmp://a", false, true, "t");
  target.avParam = RtcLiveAuidoVideoParameters{};
  target.avParam->fps = 25;
  LiveServerInfo copy = target;
  // avParam is held by value, so raising the source to 30 fps after the copy leaves 25 in the
  // copy.
  target.avParam->fps = 30;
  target.url = "rtmp://b";
  EXPECT_EQ(copy.url, "rtmp://a");
  EXPECT_EQ(copy.avParam->fps, 25u);
  EXPECT_TRUE(copy.isEnable);
  EXPECT_TRUE(copy.isReocrding);
  EXPECT_EQ(copy.mixTemplate, "t");
}

TEST(MRTCScreenShareParams, DefaultsAndLazyParameterRecords) {
  MRTCScreenShareParams params;
  EXPECT_TRUE(params.enableAudioCapture);
  EXPECT_TRUE(params.enableVideoCapture);
  // This check has to come first: reading the audio parameters on the next line creates the
  // record, and from then on hasAudioCaptureParams returns true.
  EXPECT_FALSE(params.hasAudioCaptureParams());
  EXPECT_EQ(params.audioCaptureParams().volume, 100);
  EXPECT_TRUE(params.hasAudioCaptureParams());
  EXPECT_EQ(params.videoCaptureParams().videoBitrate, 0);
}

// Missing keys read as false and 0, not as the constructor's defaults. An empty dictionary
// therefore gives capture off and volume 0, where a plain MRTCScreenShareParams has capture on and
// volume 100.
TEST(MRTCScreenShareParams, InitWithEmptyDictionaryGivesSwitchesOffAndZeroRecords) {
  MRTCScreenShareParams params =
      MRTCScreenShareParams::initWithDict(Json::Value(Json::objectValue));
  EXPECT_FALSE(params.enableAudioCapture);
  EXPECT_FALSE(params.enableVideoCapture);
  EXPECT_EQ(params.audioCaptureParams().volume, 0);
  EXPECT_EQ(params.videoCaptureParams(), RtcVideoEncodeParams{});
}

TEST(MRTCScreenShareParams, InitWithDictionaryReadsNestedRecords) {
  Json::Value dict;
  dict["enableAudioCapture"] = true;
  dict["enableVideoCapture"] = false;
  dict["audioCaptureParams"]["volume"] = 70;
  dict["videoCaptureParams"]["videoFps"] = 10;
  // Given as text on purpose: the reader converts it to the number 1280.
  dict["videoCaptureParams"]["videoWidth"] = "1280";
  dict["videoCaptureParams"]["videoCodecType"] = 4;
  dict["videoCaptureParams"]["gopSize"] = 99;  // not read from a dictionary
  MRTCScreenShareParams params = MRTCScreenShareParams::initWithDict(dict);
  EXPECT_TRUE(params.enableAudioCapture);
  EXPECT_FALSE(params.enableVideoCapture);
  EXPECT_EQ(params.audioCaptureParams().volume, 70);
  EXPECT_EQ(params.videoCaptureParams().videoFps, 10);
  EXPECT_EQ(params.videoCaptureParams().videoWidth, 1280);
  EXPECT_EQ(params.videoCaptureParams().videoCodecType, 4);
  EXPECT_EQ(params.videoCaptureParams().gopSize, 0);
}

TEST(LoginOptions, Defaults) {
  LoginOptions options;
  EXPECT_TRUE(options.isCompulsive);
  EXPECT_EQ(options.roleType, 1);
  EXPECT_TRUE(options.tokenStr.empty());
}

TEST(RtcRoomUserInfo, CopyHasNoAttributeAndRoleZero) {
  RtcRoomUserInfo user(42, "alice");
  user.attribute = "vip";
  user.role = 2;
  user.remote = true;
  user.remotePushing = true;
  user.streaming = true;
  user.video = true;
  user.audio = false;
  // copy() is not a full clone. The attribute "vip" becomes unset and role 2 becomes 0, while id,
  // name and the flags carry over; code that needs the first two on the copy has to set them
  // again.
  RtcRoomUserInfo copy = user.copy();
  EXPECT_EQ(copy.userID, 42);
  EXPECT_EQ(copy.userName, "alice");
  EXPECT_FALSE(copy.attribute.has_value());
  EXPECT_EQ(copy.role, 0);
  EXPECT_TRUE(copy.remote && copy.remotePushing && copy.streaming && copy.video);
  EXPECT_FALSE(copy.audio);
}

TEST(MRTCVideoProcessConfig, CopyCarriesTheResolutionOnly) {
  MRTCVideoProcessConfig config;
  config.fps = 30;
  config.resolution = {1280, 720};
  // The 30 fps are not carried over, so the copy reports 0.
  MRTCVideoProcessConfig copy = config.copy();
  EXPECT_EQ(copy.fps, 0);
  EXPECT_EQ(copy.resolution, (MRTCDimensions{1280, 720}));
}

TEST(RtcVideoFrame, NeedsAPixelBufferAndKeepsItAlive) {
  // A null buffer gives no frame at all, so callers have to check the returned pointer.
  EXPECT_EQ(RtcVideoFrame::frameWithPixelBuffer(nullptr, MediaTime::Make(1, 90000)), nullptr);

  std::weak_ptr<PixelBuffer> watch;
  std::shared_ptr<RtcVideoFrame> frame;
  {
    // The local reference ends with this block, so if `watch` is still valid afterwards, the frame
    // itself owns the buffer.
    auto buffer = PixelBuffer::Create(PixelFormat::kNV12, 64, 48);
    watch = buffer;
    frame = RtcVideoFrame::frameWithPixelBuffer(buffer, MediaTime::Make(3000, 90000));
  }
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(frame->width(), 64);
  EXPECT_EQ(frame->height(), 48);
  EXPECT_EQ(frame->time(), MediaTime::Make(3000, 90000));

  // Setting the buffer the frame already holds is the delicate case, since dropping the old
  // reference before taking the new one could free it.
  frame->setPixelBuffer(frame->pixelBuffer());  // the same buffer stays alive
  EXPECT_FALSE(watch.expired());
  frame->setPixelBuffer(PixelBuffer::Create(PixelFormat::kI420, 32, 32));
  // The frame held the last reference, so replacing its buffer frees the first one at once.
  EXPECT_TRUE(watch.expired());
  frame.reset();
}

// Returns a new, equal record on each call and leaves text and stroke settings at their defaults,
// so a test can change one field and know it is the only difference.
MRTCWatermarkParam Watermark() {
  MRTCWatermarkParam p;
  p.watermarkType = 1;
  p.rect = {1, 2, 30, 40};
  p.watermarkResource = "logo";
  return p;
}

TEST(MRTCWatermarkParam, EqualityComparesEveryFieldAndAnUnsetResourceEqualsNothing) {
  MRTCWatermarkParam a = Watermark();
  MRTCWatermarkParam b = Watermark();
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.textSize, 32);
  EXPECT_EQ(a.textColor, MRTCColor::white());
  EXPECT_EQ(a.strokeColor, MRTCColor::black());
  EXPECT_EQ(a.strokeWidth, 1);

  b.strokeWidth = 2;
  EXPECT_FALSE(a.isEqual(b));
  // Starts over from a fresh record; otherwise the stroke width of 2 would still make the two
  // unequal and hide the colour check.
  b = Watermark();
  b.strokeColor = MRTCColor::white();
  EXPECT_FALSE(a.isEqual(b));

  MRTCWatermarkParam n1 = Watermark();
  MRTCWatermarkParam n2 = Watermark();
  n1.watermarkResource.reset();
  n2.watermarkResource.reset();
  // Two unset resources do not count as equal although all other fields match. A record still
  // equals itself, so isEqual is not a plain comparison field by field.
  EXPECT_FALSE(n1.isEqual(n2));
  EXPECT_TRUE(n1.isEqual(n1));
}

TEST(MRTCWatermarkParams, ListsArePairwiseEqualAndCopiesShareTheList) {
  MRTCWatermarkParams a;
  a.params = std::make_shared<std::vector<MRTCWatermarkParam>>(2, Watermark());
  MRTCWatermarkParams b;
  b.params = std::make_shared<std::vector<MRTCWatermarkParam>>(2, Watermark());
  // The two vectors are separate objects, so the comparison goes by content. After the pop_back
  // below the lengths are 2 and 1 and the records differ.
  EXPECT_TRUE(a.isEqual(b));
  b.params->pop_back();
  EXPECT_FALSE(a.isEqual(b));

  // Copying the record copies the pointer, not the vector, so text size 10 written through `a` is
  // seen in `copy`. An independent list needs a new vector.
  MRTCWatermarkParams copy = a;
  EXPECT_EQ(copy.params, a.params);
  a.params->at(0).textSize = 10;
  EXPECT_EQ(copy.params->at(0).textSize, 10);
}

}  // namespace
