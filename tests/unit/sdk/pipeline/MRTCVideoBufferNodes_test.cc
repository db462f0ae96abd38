/*
 * Sends frames through a pipeline of a beauty node followed by a watermark node and checks what
 * reaches the recording sink. Fake plug-ins do the processing and record the configurations and
 * samples they receive. The nodes do not keep the plug-ins alive; the fixture owns them, so a test
 * can make one vanish. Whether the beauty effect is on decides if the watermark node works on the
 * frame's own pixels or on a copy. The last test covers the registry that creates plug-ins by
 * name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/capture/RTCCaptureController.h"
#include "sdk/pipeline/MRTCVideoBufferBeautyNode.h"
#include "sdk/pipeline/MRTCVideoBufferWatermarkNode.h"
#include "sdk/pipeline/RTCPluginProtocols.h"
#include "tests/unit/sdk/capture/CaptureTestSupport.h"

namespace {

using namespace capture_test;

std::shared_ptr<RtcVideoFrame> Frame(int w, int h, uint64_t rotation = 0) {
  auto frame = FrameAt(w, h, 0.5);
  // Distinct values per plane let a test recognise copied pixels; 100 and 150 alternate in the
  // second plane, so its byte 1 is 150.
  frame->pixelBuffer()->Fill(77, 100, 150);
  frame->setRotation(rotation);
  return frame;
}

class MRTCVideoBufferNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    beautyNode->setBeautyManager(beauty);
    RtcBeautyConfig config;
    config.frameRate = 15;
    // Reaches the beauty plug-in at once, before any frame size is known, which explains the 0 by
    // 0 configuration checked later.
    beautyNode->setConfig(config);
    watermarkNode->setProcessManager(process);
    watermarkNode->setConfig(MRTCVideoProcessConfig{});
    pipeline = RTCVideoBufferPipeline::initWithEntrance(nullptr, sink);
    pipeline->addNode(beautyNode);
    pipeline->addNode(watermarkNode);
  }
  void Push(const std::shared_ptr<RtcVideoFrame>& frame) { pipeline->entrance()->outputVideoFrame(frame); }

  std::shared_ptr<FakeBeautyManager> beauty = std::make_shared<FakeBeautyManager>();
  std::shared_ptr<FakeVideoProcessManager> process = std::make_shared<FakeVideoProcessManager>();
  std::shared_ptr<MRTCVideoBufferBeautyNode> beautyNode = std::make_shared<MRTCVideoBufferBeautyNode>();
  std::shared_ptr<MRTCVideoBufferWatermarkNode> watermarkNode = std::make_shared<MRTCVideoBufferWatermarkNode>();
  std::shared_ptr<RecordingInput> sink = std::make_shared<RecordingInput>();
  std::shared_ptr<RTCVideoBufferPipeline> pipeline;
};

TEST_F(MRTCVideoBufferNodesTest, EffectOffStillRunsThroughBeautyAndTheWatermarkDoesNotCopy) {
  process->watermark = true;
  auto frame = Frame(640, 480);
  Push(frame);
  EXPECT_EQ(beauty->processed, 1);
  ASSERT_EQ(process->samples.size(), 1u);
  // Same buffer, not merely equal content: with the effect off, the watermark is applied in place.
  EXPECT_EQ(process->samples[0]->image_buffer, frame->pixelBuffer());
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->frames[0]->pixelBuffer(), frame->pixelBuffer());
  EXPECT_EQ(CompareMediaTime(sink->frames[0]->time(), frame->time()), 0);
}

TEST_F(MRTCVideoBufferNodesTest, EffectOnMakesTheWatermarkCopyThePixels) {
  beauty->enabled = true;
  process->watermark = true;
  auto frame = Frame(640, 480);
  Push(frame);
  ASSERT_EQ(process->samples.size(), 1u);
  const auto& copy = process->samples[0]->image_buffer;
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, frame->pixelBuffer());
  EXPECT_EQ(copy->format(), frame->pixelBuffer()->format());
  // A new buffer alone would not prove a copy, so one byte from each plane is compared with the
  // fill values.
  EXPECT_EQ(copy->planeData(0)[123], 77);
  EXPECT_EQ(copy->planeData(1)[1], 150);
}

TEST_F(MRTCVideoBufferNodesTest, FirstFrameConfiguresBeautyOnceAndSetsItsRotation) {
  Push(Frame(640, 480, 90));
  Push(Frame(640, 480, 0));
  ASSERT_EQ(beauty->configs.size(), 2u);  // at setConfig, then with the first frame
  EXPECT_EQ(beauty->configs[0].dimensions, (MRTCDimensions{0, 0}));
  EXPECT_EQ(beauty->configs[0].frameRate, 15);
  EXPECT_EQ(beauty->configs[1].dimensions, (MRTCDimensions{640, 480}));
  EXPECT_TRUE(beauty->configs[1].landscapeLeft);
  ASSERT_EQ(sink->Count(), 2u);
  EXPECT_EQ(sink->frames[0]->rotation(), 90u);
  // The second frame came in with rotation 0 but leaves with 90: the rotation of the first frame
  // is applied to later ones.
  EXPECT_EQ(sink->frames[1]->rotation(), 90u);
}

TEST_F(MRTCVideoBufferNodesTest, WatermarkOffPassesFramesUnchangedAndAtOnce) {
  auto frame = Frame(640, 480);
  // Entering at the watermark node keeps beauty out of the test, so the frame can be compared by
  // identity.
  watermarkNode->inputVideoFrame(frame, nullptr);
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->frames[0], frame);  // the very same frame
  EXPECT_TRUE(process->samples.empty());
  EXPECT_TRUE(process->configs.empty());
}

TEST_F(MRTCVideoBufferNodesTest, SizeChangeReconfiguresTheVideoProcessOnce) {
  process->watermark = true;
  for (auto [w, h] : {std::pair{640, 480}, {640, 480}, {1280, 720}, {1280, 720}}) Push(Frame(w, h));
  // Four frames but two sizes: the first and third configure the process, the repeats do not.
  ASSERT_EQ(process->configs.size(), 2u);
  EXPECT_EQ(process->configs[0].resolution, (MRTCDimensions{640, 480}));
  EXPECT_EQ(process->configs[1].resolution, (MRTCDimensions{1280, 720}));
  EXPECT_EQ(sink->Count(), 4u);
}

TEST_F(MRTCVideoBufferNodesTest, PluginsGoneLoseBeautyFramesAndPassWatermarkFrames) {
  // Dropping the fixture's pointer destroys the plug-in. Without it the watermark node still
  // forwards the frame.
  process.reset();
  watermarkNode->inputVideoFrame(Frame(640, 480), nullptr);
  EXPECT_EQ(sink->Count(), 1u);
  beauty.reset();
  Push(Frame(640, 480));
  // The count stays at 1 because the beauty node holds the frame back when its plug-in is gone, so
  // the next node gets nothing.
  EXPECT_EQ(sink->Count(), 1u);
  EXPECT_FALSE(beautyNode->needCopyBuffer());
}

// A class registered under the beauty plug-in's name that is no beauty plug-in.
class NotABeautyManager : public RTCExtensionObject {};

TEST(RTCPluginProtocols, ClassesThatDoNotConformStayOff) {
  RTCRegisterPluginProtocols();
  auto& registry = RTCExtensionRegistry::shared();
  registry.registerClass<NotABeautyManager>(kRtcExtBeautyManager);
  auto factory = std::make_shared<RTCExtensionFactory>();
  // The class is registered under the right name, but its type does not fit, so no instance is
  // handed out.
  EXPECT_FALSE(factory->buildInstanceForExtType(kRtcExtBeautyManager));
  EXPECT_FALSE(factory->buildInstanceForExtType(kRtcExtAudioProcessManager));  // no class linked in
  auto controller = RTCCaptureController::initWithCapturer(std::make_shared<PushCamera>(), {});
  controller->setExtFactory(factory);
  controller->setEnableBeauty(true);
  // Asking for beauty without a usable plug-in leaves the controller without the node instead of
  // failing.
  EXPECT_EQ(controller->beautyNode(), nullptr);
  // The registry is shared by the whole process, so the entry has to go or later tests would find
  // it.
  registry.unregisterClass(kRtcExtBeautyManager);
}

}  // namespace
