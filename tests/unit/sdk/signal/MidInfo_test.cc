#include "sdk/MirelRtcRoom/signal/MidInfo.h"

#include <gtest/gtest.h>

#include "sdk/MirelRtcRoom/signal/RtcSubscribingStreamInfoMS.h"
#include "sdk/util/RTCUtilities.h"

namespace {

TEST(MidInfo, DescriptionRule) {
  struct Case {
    const char* json;
    std::optional<std::string> desc;
  } cases[] = {
      {R"({"mid":"1","type":"video","description":"camera"})", "video"},
      {R"({"mid":"1","type":"video","description":"video_screen"})", "video_screen"},
      {R"({"mid":"1","type":"video","description":"audio_screen"})", "video"},
      {R"({"mid":"0","type":"audio"})", "audio"},
      {R"({"mid":"0","type":"audio","description":"audio_screen"})", "audio_screen"},
      {R"({"mid":"2","type":"data"})", std::nullopt},
      {R"({"mid":"2","type":"data","description":"x"})", "x"},
  };
  for (const auto& c : cases) {
    auto info = MidInfo::infoWithStreamDict(dictionaryWithJSONString(c.json));
    EXPECT_EQ(info->desc, c.desc) << c.json;
  }
  auto info = MidInfo::infoWithStreamDict(dictionaryWithJSONString(R"({"mid":"1","type":"video","active":true})"));
  EXPECT_EQ(info->feedMid, "1");
  EXPECT_TRUE(info->isActive);
}

TEST(MidInfo, FeedStreamsSkipNonObjectsAndCompareByFeedMid) {
  auto infos = MidInfo::infosWithFeedStreamDicts(dictionaryWithJSONString(
      R"([{"feed_id":7,"feed_mid":"0","feed_display":"bob","mid":"3","type":"audio","feed_stream_description":"x"},
          5, "text",
          {"feed_id":7,"feed_mid":"1","mid":"4","type":"video","feed_stream_description":"video_screen"}])"));
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0]->feedId, 7);
  EXPECT_EQ(infos[0]->dispaly, "bob");
  EXPECT_EQ(infos[0]->mid, "3");
  EXPECT_EQ(infos[0]->desc, "audio");
  EXPECT_EQ(infos[1]->desc, "video_screen");
  MidInfo a, b;
  a.feedMid = "1";
  a.mid = "x";
  b.feedMid = "1";
  b.mid = "y";
  EXPECT_EQ(a, b);
  EXPECT_TRUE(MidInfo::infosWithFeedStreamDicts(dictionaryWithJSONString(R"({"a":1})")).empty());
}

TEST(RtcSubscribingStreamInfoMS, SignalInfoLeavesOutStreamsWithoutFeedMid) {
  RtcSubscribingStreamInfoMS feed;
  auto add = [&](std::optional<std::string> feedMid, std::optional<std::string> desc, int64_t bitrate) {
    auto m = std::make_shared<MidInfo>();
    m->feedMid = feedMid;
    m->desc = desc;
    m->bitrate = bitrate;
    feed.midInfoList.push_back(m);
  };
  add("0", "audio", 0);
  add("1", "video", 40000);
  add(std::nullopt, "video", 0);
  add("", "video", 0);
  add("2", std::nullopt, 0);
  EXPECT_EQ(jsonStr(feed.getSignalInfo()),
            R"([{"description":"audio","mid":"0"},{"bitrate":40000,"description":"video","mid":"1"},)"
            R"({"description":"","mid":"2"}])");
}

}  // namespace
