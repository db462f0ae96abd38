/*
 * Drives the media recorder through start, feeding and stop, and checks its result codes, reported
 * states, information and files. The fixture gives each test an empty folder and a new recorder
 * with two recording delegates. Most tests start with a parameter set, feed synthetic media and
 * stop; since a successful stop finishes the file asynchronously, they wait for state 0 before
 * looking at the outcome. The last test adds a registered mixing plug-in and follows frames
 * through the mix node into the recorder.
 */
#include "sdk/recorder/MRTCMediaRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"
#include "sdk/pipeline/RTCPluginProtocols.h"
#include "tests/unit/sdk/recorder/FakeStreamMixer.h"
#include "tests/unit/sdk/recorder/RecorderTestSupport.h"

namespace {

using namespace recorder_test;
using recorder_test::FakeStreamMixer;

class MRTCMediaRecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps folders apart, and the removal clears what an earlier run left, so the
    // checks for existing files see only this run.
    dir_ = testing::TempDir() + "recorder_unit_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    recorder_ = std::make_shared<MRTCMediaRecorder>();
    delegate_ = std::make_shared<RecordingDelegate>();
    export_ = std::make_shared<ExportDelegate>();
    recorder_->setMediaRecorderDelegate(delegate_);
    recorder_->setMediaRecorderAudioSessionDelegate(export_);
  }
  // gtest runs this even after a failed ASSERT has left the test early, so a recording still in
  // progress is ended too.
  void TearDown() override { recorder_->destroy(); }
  std::string path(const std::string& name = "out.mp4") { return dir_ + "/" + name; }

  std::string dir_;
  std::shared_ptr<MRTCMediaRecorder> recorder_;
  std::shared_ptr<RecordingDelegate> delegate_;
  std::shared_ptr<ExportDelegate> export_;
};

TEST_F(MRTCMediaRecorderTest, InfoIntervalBoundsAndEmptyPathAreRefused) {
  // Both ends of the interval range are valid: 999 and 10001 give 4, while 1000 and 10000 start.
  // An empty path gives 2 even with a valid interval.
  struct Case {
    int64_t interval;
    std::string path;
    int code;
  } cases[] = {{999, path("a.mp4"), 4}, {10001, path("b.mp4"), 4}, {1000, "", 2},
               {1000, path("c.mp4"), 0}, {10000, path("d.mp4"), 0}};
  for (const auto& c : cases) {
    auto p = MakeParam(2, c.path);
    p.recorderInfoUpdateInterval = c.interval;
    EXPECT_EQ(recorder_->startRecordWithParam(p), c.code) << c.interval << " " << c.path;
    if (c.code == 0) {
      EXPECT_EQ(recorder_->state(), 1);
      EXPECT_EQ(recorder_->stopRecord(), 9);  // nothing recorded
      // Stopping before any sample leaves no file behind, and the recorder can be started again,
      // as the next case does.
      EXPECT_FALSE(std::filesystem::exists(c.path));
    }
  }
  // The first refusals came while the state was still the initial 2: not reported.
  auto states = delegate_->statesCopy();
  // Two accepted starts with two reports each: state 1 with code 0, then state 0 with code 9 from
  // the empty stop.
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0], std::make_pair(1, 0));
  EXPECT_EQ(states[1], std::make_pair(0, 9));
}

TEST_F(MRTCMediaRecorderTest, StopWithoutWriterAnswersEightAndAfterFinishToo) {
  EXPECT_EQ(recorder_->stopRecord(), 8);
  ASSERT_EQ(recorder_->startRecordWithParam(MakeParam(2, path())), 0);
  FeedMedia(*recorder_, 0.5);
  EXPECT_EQ(recorder_->stopRecord(), 0);
  // stopRecord returns 0 before the file is complete, so the writer status is checked only after
  // this wait.
  ASSERT_TRUE(delegate_->waitForState(0));
  EXPECT_EQ(recorder_->assetWriterStatus(), 0);
  // The writer is gone once the file is finished, so a further stop gets the same 8 as one before
  // any start, and the state reads 2 again.
  EXPECT_EQ(recorder_->stopRecord(), 8);
  EXPECT_EQ(recorder_->state(), 2);
  auto calls = export_->callsCopy();
  // One call for the start and one for the end; the two stops answered with 8 add none.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(true, false));
  EXPECT_FALSE(calls[1].first);
}

TEST_F(MRTCMediaRecorderTest, SecondStartLeavesTheRunningRecordingAlone) {
  ASSERT_EQ(recorder_->startRecordWithParam(MakeParam(2, path())), 0);
  // The refused start returns 1 and must neither change the state nor create its own file; the
  // first recording then finishes at its own path.
  EXPECT_EQ(recorder_->startRecordWithParam(MakeParam(2, path("other.mp4"))), 1);
  EXPECT_EQ(recorder_->state(), 1);
  FeedMedia(*recorder_, 0.3);
  EXPECT_EQ(recorder_->stopRecord(), 0);
  ASSERT_TRUE(delegate_->waitForState(0));
  EXPECT_TRUE(std::filesystem::exists(path()));
  EXPECT_FALSE(std::filesystem::exists(path("other.mp4")));
}

TEST_F(MRTCMediaRecorderTest, MixingTypeWithoutPluginIsRefusedWithoutFile) {
  for (int type : {3, 4, 5}) {
    EXPECT_EQ(recorder_->startRecordWithParam(MakeParam(type, path())), 3);
    EXPECT_FALSE(std::filesystem::exists(path()));
  }
  // The refusal comes before any state change, so the delegate hears nothing; the caller learns of
  // it from the return value alone.
  EXPECT_TRUE(delegate_->statesCopy().empty());
}

TEST_F(MRTCMediaRecorderTest, MissingTrackParametersAreRefused) {
  // Type 2 cannot start without video parameters, nor type 0 without audio parameters; both give 5
  // and create no file.
  auto p = MakeParam(2, path());
  p.videoParam.reset();
  EXPECT_EQ(recorder_->startRecordWithParam(p), 5);
  p = MakeParam(0, path());
  p.audioParam.reset();
  EXPECT_EQ(recorder_->startRecordWithParam(p), 5);
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(MRTCMediaRecorderTest, UnwritableFolderGivesFive) {
  // SetUp creates only dir_, and the recorder does not create the missing subfolder; the code is
  // the same 5 as for missing parameters.
  EXPECT_EQ(recorder_->startRecordWithParam(MakeParam(2, dir_ + "/missing/out.mp4")), 5);
}

TEST_F(MRTCMediaRecorderTest, MutedCameraWritesNoVideo) {
  ASSERT_EQ(recorder_->startRecordWithParam(MakeParam(1, path())), 0);
  recorder_->muteCameraSource(true);
  // The frames are fed but dropped by the mute, so the stop finds nothing recorded and answers 9.
  // The same feed after unmuting ends with 0, which shows that the mute made the difference.
  FeedMedia(*recorder_, 0.5, true, false);
  EXPECT_EQ(recorder_->stopRecord(), 9);
  recorder_->muteCameraSource(false);
  ASSERT_EQ(recorder_->startRecordWithParam(MakeParam(1, path())), 0);
  FeedMedia(*recorder_, 0.5, true, false);
  EXPECT_EQ(recorder_->stopRecord(), 0);
}

TEST_F(MRTCMediaRecorderTest, MaxDurationStopsAtTheFirstSampleAfterTheLimit) {
  auto p = MakeParam(0, path());
  // A block at exactly 1000 ms is still written; the next one is past the limit and ends the
  // recording with code 7, without a call to stopRecord.
  p.maxDurationMs = 1000;
  ASSERT_EQ(recorder_->startRecordWithParam(p), 0);
  FeedMedia(*recorder_, 1.5, false, true);
  ASSERT_TRUE(delegate_->waitForState(0));
  auto states = delegate_->statesCopy();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1], std::make_pair(0, 7));
  // The finish completes on the writer's thread and sends the last information.
  for (int i = 0; i < 500 && recorder_->assetWriterStatus() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto infos = delegate_->infosCopy();
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back().durationMs, 1000);  // the block at 1.00 s was the last appended
}

TEST_F(MRTCMediaRecorderTest, InformationEstimatesTheFileSize) {
  auto p = MakeParam(2, path());
  ASSERT_EQ(recorder_->startRecordWithParam(p), 0);
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  // The clip starts at 2000 ms, not at zero: the duration counts from the first frame, so 12000 -
  // 2000 gives 10000 ms.
  recorder_->inputVideoFrame(RtcVideoFrame::frameWithPixelBuffer(camera->NextFrame(),
                                                                 platform::media::MediaTime::Make(2000, 1000)),
                             static_cast<RTCVideoBufferOutput*>(nullptr));
  recorder_->inputVideoFrame(RtcVideoFrame::frameWithPixelBuffer(camera->NextFrame(),
                                                                 platform::media::MediaTime::Make(12000, 1000)),
                             static_cast<RTCVideoBufferOutput*>(nullptr));
  EXPECT_EQ(recorder_->stopRecord(), 0);
  ASSERT_TRUE(delegate_->waitForState(0));
  auto infos = delegate_->infosCopy();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].durationMs, 10000);
  // The size is calculated, not read from disk: 10 s × 865 × 0.125 = 1081.25, the same form as
  // 2.99 × 65 × 0.125 in the timer test below.
  EXPECT_FLOAT_EQ(infos[0].fileSize, 1081.25f);
  EXPECT_EQ(infos[0].recorderFileName, path());
}

TEST_F(MRTCMediaRecorderTest, InformationTimerReportsOnTheMainThreadUntilStop) {
  using namespace std::chrono_literals;
  auto clock = std::make_shared<platform::dispatch::SimulatedClock>();
  // Has to be in place before the recording starts, so that the information timer runs on
  // simulated time.
  platform::dispatch::ScopedClock scoped(clock);
  auto p = MakeParam(0, path());
  p.recorderInfoUpdateInterval = 2000;
  ASSERT_EQ(recorder_->startRecordWithParam(p), 0);
  FeedMedia(*recorder_, 3.0, false, true);
  // One millisecond short of the 2000 ms interval: even with the run loop drained, no report may
  // have come.
  clock->AdvanceBy(1999ms);
  platform::dispatch::RunLoop::runPending();
  EXPECT_TRUE(delegate_->infosCopy().empty());
  clock->AdvanceBy(1ms);
  // The report is delivered through the main run loop, so the loop has to be pumped; advancing the
  // clock alone is not enough.
  ASSERT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return delegate_->infosCopy().size() == 1; }, 5s));
  auto info = delegate_->infosCopy()[0];
  // Taken from the media, not the clock: only 2000 ms have passed on the clock, but 3 s of audio
  // were fed.
  EXPECT_EQ(info.durationMs, 2990);  // the last block appended
  EXPECT_FLOAT_EQ(info.fileSize, float(2.99 * 65 * 0.125));
  ASSERT_EQ(recorder_->stopRecord(), 0);
  ASSERT_TRUE(delegate_->waitForState(0));
  // Five more intervals pass, so a timer still running after the stop would add reports and break
  // the count of 2.
  clock->AdvanceBy(10s);
  platform::dispatch::RunLoop::runPending();
  EXPECT_EQ(delegate_->infosCopy().size(), 2u);  // the one at the finish, then none
}

class FacadeDelegate : public MRTCMediaRecorderPrivateDelegate {
 public:
  void mrtcMediaRecorder(MRTCMediaRecorder&, std::shared_ptr<RTCVideoBufferInput> videoRecorderReady) override {
    // Kept in order of arrival, so index 0 belongs to the first start and index 1 to the second.
    inputs.push_back(videoRecorderReady);
  }
  std::vector<std::shared_ptr<RTCVideoBufferInput>> inputs;
};

TEST_F(MRTCMediaRecorderTest, MixingTypeUsesTheStreamMixNodeOfThePlugin) {
  RTCRegisterPluginProtocols();
  // The registry is shared by the whole process, which is why the test takes the class out again
  // at its end.
  RTCExtensionRegistry::shared().registerClass<FakeStreamMixer>(kRtcExtVideoProcessManager);
  auto factory = std::make_shared<RTCExtensionFactory>();
  ASSERT_TRUE(factory->buildInstanceForExtType(kRtcExtVideoProcessManager));
  auto mixer = factory->getInstance<FakeStreamMixer>(kRtcExtVideoProcessManager);
  auto facade = std::make_shared<FacadeDelegate>();
  recorder_->setExtFactory(factory);
  recorder_->setPrivateDelegate(facade);
  // Set before the start, because the mix node takes this id as its main user, checked below as
  // 1001.
  recorder_->setLocalUserId(1001);

  // Without mixing the recorder itself takes the frames.
  ASSERT_EQ(recorder_->startRecordWithParam(MakeParam(1, path("plain.mp4"))), 0);
  ASSERT_EQ(facade->inputs.size(), 1u);
  EXPECT_EQ(facade->inputs[0].get(), static_cast<RTCVideoBufferInput*>(recorder_.get()));
  // Nothing was fed, so only the running state matters here: a second start would be refused with
  // 1 without this stop.
  recorder_->stopRecord();

  auto p = MakeParam(4, path());
  p.mixType = 0;
  ASSERT_EQ(recorder_->startRecordWithParam(p), 0);
  // This reference keeps the node alive after the recorder has dropped it, so its output targets
  // can still be checked at the end.
  auto node = recorder_->videoMixNode();
  ASSERT_TRUE(node);
  ASSERT_EQ(facade->inputs.size(), 2u);
  EXPECT_EQ(facade->inputs[1], std::static_pointer_cast<RTCVideoBufferInput>(node));
  EXPECT_EQ(node->layoutType(), 0);
  EXPECT_EQ(node->mainUserId(), 1001);
  EXPECT_EQ(node->processManager(), mixer);
  EXPECT_EQ(mixer->mixSize, (MRTCDimensions{320, 240}));
  recorder_->muteCameraSource(true);  // nothing to mute: the node feeds the recorder
  for (int i = 0; i < 10; ++i) {
    // The type of the second argument selects the overload: an output pointer here, a 64-bit id in
    // the next call. The ten rounds run from 1000 to 1360 ms in steps of 40.
    node->inputVideoFrame(SolidFrame(200, 1000 + i * 40), static_cast<RTCVideoBufferOutput*>(nullptr));
    node->inputVideoFrame(SolidFrame(60, 1000 + i * 40), int64_t(7));
  }
  EXPECT_EQ(recorder_->stopRecord(), 0);  // composed frames were recorded
  ASSERT_TRUE(delegate_->waitForState(0));
  // Just one pair: the plain recording did not touch the mix, the mixing one switched it on at the
  // start and off at the stop.
  EXPECT_EQ(mixer->mixSwitches, (std::vector<bool>{true, false}));
  EXPECT_FALSE(recorder_->videoMixNode());
  EXPECT_TRUE(node->outputTargets().empty());  // the node let go of the recorder
  RTCExtensionRegistry::shared().unregisterClass(kRtcExtVideoProcessManager);
}

}  // namespace
