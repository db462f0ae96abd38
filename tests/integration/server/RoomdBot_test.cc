// The synthetic participant's video: a key-frame request is answered by the next frame.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "server/bot/RoomdBot.h"
#include "server/media/RoomdKeyFrame.h"

namespace {

using namespace std::chrono_literals;

TEST(RoomdBot, KeyFrameRequestIsAnsweredByTheNextFrame) {
  RoomdBot bot;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<bool> frames;  // key or not, in order
  bool frameKey = false;
  auto sink = [&](std::vector<uint8_t> p) {
    if ((p[1] & 0x7f) != RoomdBot::kVideoPt) return;
    std::lock_guard<std::mutex> lock(mutex);
    frameKey = frameKey || roomd::RtpCarriesKeyFrame("H264", p);
    if (!(p[1] & 0x80)) return;
    frames.push_back(frameKey);
    frameKey = false;
    // Asked for between the fourth and the fifth frame, far from the periodic key frame.
    if (frames.size() == 4) bot.requestKeyFrame();
    cv.notify_all();
  };
  std::string error;
  ASSERT_TRUE(bot.start(sink, &error)) << error;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return frames.size() >= 8; }));
  }
  bot.stop();
  frames.resize(8);
  EXPECT_EQ(frames, (std::vector<bool>{true, false, false, false, true, false, false, false}));
  EXPECT_EQ(bot.keyFramesSent(), 2u);
}

}  // namespace
