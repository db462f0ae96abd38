/*
 * Checks the two stores the channel keeps about remote users: the feed list given to
 * setRemoteUserInfoList, which is searched by mid, ssrc or stream id, and the room user records
 * made by allocRoomUserInfo and addRoomUserInfo. The tests call Setup first, then drive channel_
 * directly and read results from return values, from the shared record or from recorder_. Records
 * are compared as pointers, because a caller that holds one must see the changes the channel makes
 * to it later.
 */
#include <gtest/gtest.h>

#include <thread>

#include "unit/sdk/signal/signal_channel_fixture.h"

namespace signal_test {
namespace {

using RtcSignalChannelUsersTest = SignalChannelFixture;

// Each mid gets a feedMid with an "f" in front, so a look-up that searched the wrong field would
// show: {"1", "111"} becomes mid "1", feedMid "f1", ssrc "111".
std::shared_ptr<RtcSubscribingStreamInfoMS> Feed(int64_t id, std::vector<std::pair<std::string, std::string>> mids) {
  auto feed = std::make_shared<RtcSubscribingStreamInfoMS>();
  feed->streamId = id;
  for (const auto& [mid, ssrc] : mids) {
    auto info = std::make_shared<MidInfo>();
    info->mid = mid;
    info->feedMid = "f" + mid;
    info->ssrc = ssrc;
    info->desc = "video";
    feed->midInfoList.push_back(info);
  }
  return feed;
}

TEST_F(RtcSignalChannelUsersTest, LookupsAnswerTheFirstMatchInListOrder) {
  Setup();
  // Mid "2" is in both feeds on purpose. By mid it must lead to feed 7 and "222", while ssrc "333"
  // still leads to feed 8.
  channel_->setRemoteUserInfoList({Feed(7, {{"1", "111"}, {"2", "222"}}), Feed(8, {{"2", "333"}, {"3", "444"}})});
  EXPECT_EQ(channel_->getUserIDByMidID("2"), 7);
  EXPECT_EQ(channel_->getUserIDByMidID("3"), 8);
  EXPECT_EQ(channel_->getUserIDByMidID("f1"), std::nullopt);  // feed mids are not local mids
  EXPECT_EQ(channel_->getUserIDBySSRC("333"), 8);
  EXPECT_EQ(channel_->getStreamSsrcByMidID("2"), "222");
  EXPECT_EQ(channel_->getStreamDescByMidID("3"), "video");
  EXPECT_EQ(channel_->getStreamDescByMidID("9"), std::nullopt);
  EXPECT_EQ(channel_->remoteFeedWithStreamId(8)->streamId, 8);
  EXPECT_EQ(channel_->remoteFeedWithStreamId(9), nullptr);
}

// The media channel and the session change a record's flags and attribute on their threads while
// the reader changes them under the channel's lock.
TEST_F(RtcSignalChannelUsersTest, UserRecordFlagsAndAttributeChangeFromSeveralThreads) {
  Setup();
  auto user = channel_->allocRoomUserInfo(7, "bob", true, false);
  constexpr int kRounds = 200;
  // This thread writes video, streaming and attribute but only reads audio, so the final check on
  // audio does not depend on how the two threads interleave.
  std::thread media([&] {
    for (int i = 0; i < kRounds; ++i) {
      user->video = i % 2 == 0;
      user->streaming = user->video || user->audio;
      user->attribute = std::string("media");
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    channel_->setUserStreamState(i % 2 == 0, 7, std::string("audio"));
    channel_->onRemoteUserStreaming(user, 2);
    const std::optional<std::string> attribute = user->attribute;
    // The attribute starts empty and the other thread writes nothing but "media", so any other
    // text would be a half-written string. The local copy makes all three conditions look at one
    // value.
    EXPECT_TRUE(!attribute || *attribute == "media" || attribute->empty());
  }
  media.join();
  EXPECT_TRUE(user->remotePushing);
  EXPECT_TRUE(user->audio);  // the last stream event
  EXPECT_EQ(user->attribute, std::optional<std::string>("media"));
}

TEST_F(RtcSignalChannelUsersTest, UserRecordsAndStreamFlags) {
  Setup();
  auto own = channel_->allocRoomUserInfo(kUser, "alice", false, false);
  EXPECT_TRUE(own->remotePushing);
  EXPECT_FALSE(own->streaming);
  EXPECT_EQ(own->attribute, "");
  // A second record for the same id is appended rather than merged, and getUserWithID keeps
  // answering with the first one.
  channel_->allocRoomUserInfo(kUser, "alice", false, false);
  EXPECT_EQ(channel_->rtcRoomUserList().size(), 2u);  // no look-up for an existing record
  EXPECT_EQ(channel_->getUserWithID(kUser), own);

  EXPECT_TRUE(channel_->addRoomUserInfo(42, "bob", true, 1, false));
  EXPECT_EQ(recorder_->events(),
            (std::vector<std::string>{"state:201", "publishstate:0:42:0", "publishstate:1:42:0"}));
  auto bob = channel_->getUserWithID(42);
  ASSERT_TRUE(bob);
  EXPECT_TRUE(bob->remote);
  EXPECT_FALSE(bob->remotePushing);
  // False means that the record already existed, yet the call still updates it: kind 0 turns audio
  // on and leaves video off.
  EXPECT_FALSE(channel_->addRoomUserInfo(42, "bob", true, 0, true));
  EXPECT_TRUE(bob->audio && bob->streaming && bob->remotePushing);
  EXPECT_FALSE(bob->video);

  EXPECT_EQ(channel_->setUserStreamState(true, 42, std::string("video")), bob);
  EXPECT_EQ(channel_->setUserStreamState(false, 42, std::string("audio")), bob);
  EXPECT_TRUE(bob->streaming);  // video still flows
  // An unknown kind changes no flag but still returns the record. Leaving the kind out, as below,
  // clears audio and video together.
  EXPECT_EQ(channel_->setUserStreamState(false, 42, std::string("data")), bob);
  EXPECT_TRUE(bob->video);
  channel_->setUserStreamState(false, 42);
  EXPECT_FALSE(bob->streaming || bob->video || bob->audio);
  EXPECT_EQ(channel_->setUserStreamState(true, 99), nullptr);

  channel_->onRemoteUserStreaming(bob, 3);
  EXPECT_TRUE(bob->streaming);
  EXPECT_FALSE(bob->video || bob->audio);

  // User 99 has no record, so no join is reported. For 42 the report takes the name and attribute
  // from the record, not from the arguments.
  channel_->triggerUserJoined(99, "nobody", std::string("a"));
  channel_->triggerUserJoined(42, "other name", std::string("a"));
  Drain();
  EXPECT_EQ(recorder_->events().back(), "userjoined:42:bob:nil");
  EXPECT_EQ(recorder_->count("userjoined:42:bob:nil"), 1u);

  channel_->removeUserInfo(bob);
  EXPECT_EQ(channel_->getUserWithID(42), nullptr);
}

}  // namespace
}  // namespace signal_test
