/*
 * Checks how the mix node turns several users' frames into one picture. Frames go in under the
 * main user's or a remote user's id; the node keeps an ordered user list and a frame per user,
 * gets a rectangle for each list position from the layout, and hands both to the mixer, whose
 * composed frame arrives at the sink. The pixel checks depend on the 320 by 240 mixer set up in
 * the fixture. Nothing comes out until a mixer is attached, which each test that needs one does
 * itself.
 */
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"

#include <gtest/gtest.h>

#include "tests/unit/sdk/recorder/FakeStreamMixer.h"

namespace {

using recorder_test::FakeStreamMixer;
using recorder_test::SolidFrame;

void ExpectRect(const MRTCRect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x, x, 1e-6);
  EXPECT_NEAR(r.y, y, 1e-6);
  EXPECT_NEAR(r.width, w, 1e-6);
  EXPECT_NEAR(r.height, h, 1e-6);
}

class FrameSink : public RTCVideoBufferInput {
 public:
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput*) override {
    frames.push_back(frame);
  }
  std::vector<std::shared_ptr<RtcVideoFrame>> frames;
};

TEST(MRTCVideoStreamMixLayoutTest, RectanglesPerLayoutAndPosition) {
  struct Case {
    int type;
    uint64_t mix, index;
    // Positions count from 0 and rectangles are fractions of the output. With six users, type 0
    // sets small squares from the right: position 1 starts at x = 0.8, position 4 at 0.2 and
    // position 5 at 0. In type 2, position 5 is column 1 of row 2, hence (0.5, 2/3). A position
    // past the last user gives an empty rectangle.
    MRTCRect expected;
  } cases[] = {
      {0, 1, 0, {0, 0, 1, 1}},        {0, 6, 0, {0, 0, 1, 1}},         {0, 6, 1, {0.8, 0.8, 0.2, 0.2}},
      {0, 6, 4, {0.2, 0.8, 0.2, 0.2}}, {0, 6, 5, {0, 0.8, 0.2, 0.2}},   {0, 6, 6, {}},
      {1, 6, 0, {0, 0, 0.8, 1}},      {1, 6, 1, {0.8, 0, 0.2, 0.2}},   {1, 6, 5, {0.8, 0.8, 0.2, 0.2}},
      {2, 3, 0, {0, 0, 0.5, 0.5}},    {2, 3, 1, {0.5, 0, 0.5, 0.5}},   {2, 3, 2, {0, 0.5, 0.5, 0.5}},
      {2, 2, 1, {0.5, 0, 0.5, 1}},    {2, 6, 5, {0.5, 2.0 / 3, 0.5, 1.0 / 3}}, {2, 2, 4, {}},
  };
  for (const auto& c : cases) {
    auto layout = MRTCVideoStreamMixLayout::newLayoutWithType(c.type);
    layout->setMixCount(c.mix);
    layout->setMaxCount(6);
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.mix << "/" << c.index);
    ExpectRect(layout->videoMixLayoutAtIndex(c.index), c.expected.x, c.expected.y, c.expected.width,
               c.expected.height);
  }
  // Single-precision side: the last PIP square sits a hair left of zero.
  auto pip = MRTCVideoStreamMixLayout::newLayoutWithType(0);
  pip->setMixCount(6);
  pip->setMaxCount(6);
  // ExpectRect tolerates 1e-6 and cannot tell this value from 0, so the two strict bounds pin the
  // unclamped rounding.
  EXPECT_LT(pip->videoMixLayoutAtIndex(5).x, 0);
  EXPECT_GT(pip->videoMixLayoutAtIndex(5).x, -1e-7);
  // An unknown type falls back to the PIP layout, and the base class itself answers with an empty
  // rectangle.
  EXPECT_NE(dynamic_cast<MRTCVideoStreamMixPIPLayout*>(MRTCVideoStreamMixLayout::newLayoutWithType(7).get()), nullptr);
  EXPECT_EQ(MRTCVideoStreamMixLayout().videoMixLayoutAtIndex(0), MRTCRect{});
}

class MRTCVideoStreamMixNodeTest : public testing::Test {
 protected:
  void SetUp() override {
    node_ = std::make_shared<MRTCVideoStreamMixNode>();
    mixer_ = std::make_shared<FakeStreamMixer>();
    mixer_->setupWithConfig({0, {320, 240}});
    sink_ = std::make_shared<FrameSink>();
    node_->addOutputTarget(sink_);
    node_->setMainUserId(kMain);
  }
  void Main(uint8_t y, int64_t ms = 0) { node_->inputVideoFrame(SolidFrame(y, ms), (RTCVideoBufferOutput*)nullptr); }
  void Remote(int64_t uid, uint8_t y, int64_t ms = 0) { node_->inputVideoFrame(SolidFrame(y, ms), uid); }
  // Reads the newest composed frame, so one must have arrived first. Rows are stepped by stride,
  // which may be wider than the picture.
  uint8_t Luma(int x, int y) {
    const auto& b = sink_->frames.back()->pixelBuffer();
    return b->planeData(0)[y * b->planeStride(0) + x];
  }

  static constexpr int64_t kMain = 1001;
  std::shared_ptr<MRTCVideoStreamMixNode> node_;
  std::shared_ptr<FakeStreamMixer> mixer_;
  std::shared_ptr<FrameSink> sink_;
};

TEST_F(MRTCVideoStreamMixNodeTest, PipPutsTheMainUserInTheSmallWindow) {
  node_->setLayoutType(0);
  node_->setProcessManager(mixer_);
  Main(200);
  EXPECT_EQ(node_->users(), (std::vector<int64_t>{kMain}));
  ASSERT_EQ(mixer_->lastLayouts.size(), 1u);
  ExpectRect(mixer_->lastLayouts[0], 0, 0, 1, 1);
  EXPECT_EQ(mixer_->fullUpdates, 1);
  Remote(7, 60);
  // The main user is moved behind the newcomer: position 0 fills the picture and position 1 is the
  // small square.
  EXPECT_EQ(node_->users(), (std::vector<int64_t>{7, kMain}));
  ASSERT_EQ(mixer_->lastLayouts.size(), 2u);
  ExpectRect(mixer_->lastLayouts[1], 0.8, 0.8, 0.2, 0.2);
  EXPECT_EQ(mixer_->fullUpdates, 2);
  // A new frame of a present user goes alone with its position.
  Main(210, 40);
  EXPECT_EQ(mixer_->fullUpdates, 2);
  EXPECT_EQ(mixer_->singleUpdates, 1);
  EXPECT_EQ(mixer_->lastIndex, 1u);
  // The composed picture: the remote user fills it, the main user's square at the bottom right.
  ASSERT_FALSE(sink_->frames.empty());
  EXPECT_EQ(sink_->frames.back()->pixelBuffer()->width(), 320);
  // The square starts at x = 0.8 * 320 = 256 and y = 0.8 * 240 = 192, so (250, 200) is still the
  // remote picture and (290, 220) is the main user's.
  EXPECT_EQ(Luma(100, 100), 60);
  EXPECT_EQ(Luma(250, 200), 60);
  EXPECT_EQ(Luma(290, 220), 210);
  EXPECT_EQ(sink_->frames.back()->time(), platform::media::MediaTime::Make(40, 1000));
  EXPECT_TRUE(node_->needCopyBuffer());
}

TEST_F(MRTCVideoStreamMixNodeTest, TileKeepsTheMainUserFirst) {
  node_->setProcessManager(mixer_);
  // No layout type is set, so this relies on the node's default being the grid. The remote user
  // comes first to show that arrival order does not decide position 0.
  Remote(7, 60);
  Main(200);
  EXPECT_EQ(node_->users(), (std::vector<int64_t>{kMain, 7}));
  auto layouts = node_->userLayouts();
  ASSERT_EQ(layouts.size(), 2u);
  ExpectRect(layouts[0], 0, 0, 0.5, 1);
  ExpectRect(layouts[1], 0.5, 0, 0.5, 1);
  EXPECT_EQ(Luma(80, 120), 200);
  EXPECT_EQ(Luma(240, 120), 60);
  // Two more users: a 2x2 grid, the fourth at the bottom right.
  Remote(8, 100);
  Remote(9, 140);
  // Each cell is 160 by 120 pixels, and the samples are the cell centres.
  EXPECT_EQ(Luma(80, 60), 200);
  EXPECT_EQ(Luma(240, 60), 60);
  EXPECT_EQ(Luma(80, 180), 100);
  EXPECT_EQ(Luma(240, 180), 140);
  // A user that leaves takes its place with it.
  node_->removeSource(7);
  EXPECT_EQ(node_->users(), (std::vector<int64_t>{kMain, 8, 9}));
  EXPECT_EQ(node_->frameDict().count(7), 0u);
  // User 8 has moved up from position 2 to position 1, the top right cell.
  EXPECT_EQ(Luma(240, 60), 100);
}

TEST_F(MRTCVideoStreamMixNodeTest, FullMixRefusesAndUnknownLeaveDoesNothing) {
  node_->setProcessManager(mixer_);
  for (int64_t uid = 1; uid <= 6; ++uid) Remote(uid, 50);
  // Both kinds of update are summed, so that a mixer call of either kind shows up after the
  // refused user or the unknown leave.
  int updates = mixer_->fullUpdates + mixer_->singleUpdates;
  Remote(99, 50);  // a seventh user
  EXPECT_EQ(node_->usersCount(), 6u);
  EXPECT_EQ(node_->indexOfUser(99), MRTCVideoStreamMixNode::kNotFound);
  EXPECT_EQ(node_->frameDict().count(99), 0u);
  node_->removeSource(1234);
  EXPECT_EQ(mixer_->fullUpdates + mixer_->singleUpdates, updates);
  // Lowering the count drops the last users.
  node_->setMaxCount(4);
  EXPECT_EQ(node_->users(), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(node_->userLayouts().size(), 4u);
  // Above six users the grid has no room: every rectangle is zero.
  node_->setMaxCount(8);
  for (int64_t uid = 5; uid <= 7; ++uid) Remote(uid, 50);
  ASSERT_EQ(node_->usersCount(), 7u);
  for (const auto& r : node_->userLayouts()) EXPECT_EQ(r, MRTCRect{});
}

TEST_F(MRTCVideoStreamMixNodeTest, WithoutPluginUsersAreKeptAndNothingComesOut) {
  Main(200);
  Remote(7, 60);
  EXPECT_EQ(node_->usersCount(), 2u);
  EXPECT_EQ(node_->frameDict().size(), 2u);
  EXPECT_TRUE(sink_->frames.empty());
  // The node keeps its own frame around the same picture.
  auto frame = SolidFrame(90, 0);
  node_->inputVideoFrame(frame, int64_t(7));
  EXPECT_NE(node_->frameDict()[7], frame);
  EXPECT_EQ(node_->frameDict()[7]->pixelBuffer(), frame->pixelBuffer());
}

}  // namespace
