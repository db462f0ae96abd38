/*
 * Checks how a sender connects its track's source to a media channel: frames flow from source to
 * channel, the enabled flag of the track drives muting, and the channel hears whether the source
 * is a screen. The fake channel records each call in order, so the tests compare whole histories
 * rather than final states. In both tests the channel is set before the track, which makes the
 * first recorded calls predictable.
 */
#include <gtest/gtest.h>

#include "engine/pc/rtp_sender.h"

namespace webrtc {
namespace {

// A media channel that is also a video sink, as the video channel is.
class FakeChannel : public cricket::MediaChannel, public VideoSinkInterface {
 public:
  void SetRtpTransport(RtpPacketTransport*) override {}
  bool SetNegotiatedContent(const cricket::MediaSection&, const cricket::MediaSection&) override { return true; }
  bool SetSendParameters(const RtpParameters&) override { return true; }
  void SetSendMuted(bool m) override { muted.push_back(m); }
  void OnFrame(const VideoFrame&) override { ++frames; }
  void SetScreencast(bool s) override { screencast.push_back(s); }
  std::vector<bool> muted;
  std::vector<bool> screencast;
  int frames = 0;
};

TEST(RtpSenderWiring, TrackSourceFeedsTheChannelAndDisablingMutesIt) {
  auto source = std::make_shared<VideoTrackSourceInterface>();
  auto track = std::make_shared<VideoTrackInterface>("v", source);
  RtpSender sender("video", "s", 1, 2);
  auto channel = std::make_shared<FakeChannel>();
  sender.SetMediaChannel(channel);
  EXPECT_EQ(channel->muted, std::vector<bool>{true});  // no track yet
  ASSERT_TRUE(sender.SetTrack(track));
  EXPECT_EQ(source->sink_count(), 1u);
  source->DeliverFrame({});
  EXPECT_EQ(channel->frames, 1);
  track->set_enabled(false);
  track->set_enabled(true);
  // One entry per step: true from attaching the channel without a track, false from setting the
  // enabled track, then true and false from the two toggles.
  EXPECT_EQ(channel->muted, (std::vector<bool>{true, false, true, false}));
  // A replaced track no longer feeds or mutes the channel.
  auto other = std::make_shared<VideoTrackInterface>("w", std::make_shared<VideoTrackSourceInterface>());
  // Replacing the track reports the mute state again, which is the fifth entry. Disabling the old
  // track afterwards must not add a sixth.
  ASSERT_TRUE(sender.SetTrack(other));
  EXPECT_EQ(source->sink_count(), 0u);
  track->set_enabled(false);
  EXPECT_EQ(channel->muted.size(), 5u);
  // Detaching the channel must also take it off the current source's sink list, or that source
  // would go on delivering to it.
  sender.SetMediaChannel(nullptr);
  EXPECT_EQ(other->GetSource()->sink_count(), 0u);
  // A sender of kind "video" refuses an audio track and says so through the return value.
  EXPECT_FALSE(sender.SetTrack(std::make_shared<AudioTrackInterface>("a", nullptr)));
}

// The channel learns whether the sender's source is screen content whenever the two are wired.
TEST(RtpSenderWiring, TheChannelIsToldWhetherTheSourceIsAScreen) {
  class ScreenSource : public VideoTrackSourceInterface {
   public:
    bool is_screencast() const override { return true; }
  };
  RtpSender sender("video", "s", 1, 2);
  auto channel = std::make_shared<FakeChannel>();
  sender.SetMediaChannel(channel);
  EXPECT_TRUE(channel->screencast.empty());  // no source yet
  ASSERT_TRUE(sender.SetTrack(std::make_shared<VideoTrackInterface>("screen", std::make_shared<ScreenSource>())));
  // Going from screen to camera must send an explicit false; without it the channel would keep
  // treating the camera as a screen.
  ASSERT_TRUE(sender.SetTrack(std::make_shared<VideoTrackInterface>("camera", std::make_shared<VideoTrackSourceInterface>())));
  EXPECT_EQ(channel->screencast, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace webrtc
