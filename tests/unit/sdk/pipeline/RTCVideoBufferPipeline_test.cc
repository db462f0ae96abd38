/*
 * Checks how a pipeline links an entrance, its nodes and an exit into one chain, and what stays
 * linked as nodes come and go. The trace nodes and inputs append their names to one shared list as
 * a frame passes, which gives the delivery order, while Targets lists a node's links by identity.
 * A target added to a node by hand is a tap: relinking keeps it and puts it before the chain link.
 */
#include "sdk/pipeline/RTCVideoBufferPipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node that records the order in which frames pass it.
class TraceNode : public RTCVideoBufferNode {
 public:
  TraceNode(std::string name, std::vector<std::string>* trace) : name_(std::move(name)), trace_(trace) {}
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput* from) override {
    // The name is noted before the frame goes on; the other way round the list would read from the
    // far end back.
    trace_->push_back(name_);
    outputVideoFrame(frame);
  }

 private:
  std::string name_;
  std::vector<std::string>* trace_;
};

class TraceInput : public RTCVideoBufferInput {
 public:
  TraceInput(std::string name, std::vector<std::string>* trace) : name_(std::move(name)), trace_(trace) {}
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>&, RTCVideoBufferOutput*) override {
    trace_->push_back(name_);
  }

 private:
  std::string name_;
  std::vector<std::string>* trace_;
};

std::shared_ptr<RtcVideoFrame> Frame() {
  return RtcVideoFrame::frameWithPixelBuffer(
      platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, 16, 16),
      platform::media::MediaTime::Make(1, 30));
}

const void* Id(const std::shared_ptr<RTCVideoBufferInput>& p) { return RTCVideoBufferIdentity(p.get()); }
template <typename T>
const void* Id(const std::shared_ptr<T>& p) {
  // Gives the address of the whole object, so pointers to different base classes of one object
  // compare equal. T must have a virtual function.
  return dynamic_cast<const void*>(p.get());
}

std::vector<const void*> Targets(const RTCVideoBufferOutput& output) {
  std::vector<const void*> ids;
  for (const auto& t : output.outputTargets()) ids.push_back(Id(t));
  return ids;
}

class RTCVideoBufferPipelineTest : public ::testing::Test {
 protected:
  // Declared before the nodes, which hold its address, so it is destroyed after them.
  std::vector<std::string> trace;
  std::shared_ptr<TraceNode> entrance = std::make_shared<TraceNode>("E", &trace);
  std::shared_ptr<TraceNode> a = std::make_shared<TraceNode>("A", &trace);
  std::shared_ptr<TraceNode> b = std::make_shared<TraceNode>("B", &trace);
  std::shared_ptr<TraceNode> c = std::make_shared<TraceNode>("C", &trace);
  std::shared_ptr<TraceInput> x = std::make_shared<TraceInput>("X", &trace);
  std::shared_ptr<TraceInput> t = std::make_shared<TraceInput>("T", &trace);
};

TEST_F(RTCVideoBufferPipelineTest, OutputKeepsOneEntryPerTargetAndIgnoresAbsentRemovals) {
  RTCVideoBufferOutput output;
  output.addOutputTarget(x);
  output.addOutputTarget(x);
  output.addOutputTarget(nullptr);
  output.removeOutputTarget(t);
  EXPECT_EQ(Targets(output), (std::vector<const void*>{Id(x)}));
  output.addOutputTarget(t);
  output.outputVideoFrame(Frame());
  EXPECT_EQ(trace, (std::vector<std::string>{"X", "T"}));
  output.removeAllOutputTargets();
  EXPECT_TRUE(output.outputTargets().empty());
}

TEST_F(RTCVideoBufferPipelineTest, RelinkPutsTapsBeforeTheChainLinkAndKeepsThemInPlace) {
  RTCVideoBufferPipeline pipeline(entrance, x);
  pipeline.addNode(a);
  pipeline.addNode(b);
  pipeline.addNode(a);  // already there
  b->addOutputTarget(t);
  EXPECT_EQ(Targets(*b), (std::vector<const void*>{Id(x), Id(t)}));
  pipeline.refreshPipeline();
  EXPECT_EQ(Targets(*entrance), (std::vector<const void*>{Id(a)}));
  EXPECT_EQ(Targets(*a), (std::vector<const void*>{Id(b)}));
  EXPECT_EQ(Targets(*b), (std::vector<const void*>{Id(t), Id(x)}));

  // Sent from the entrance's output side, so the entrance does not write its own E.
  entrance->outputVideoFrame(Frame());
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "B", "T", "X"}));

  pipeline.addNode(c);
  // Adding c relinks the chain: b's link to the exit becomes a link to c, and the tap keeps its
  // place.
  EXPECT_EQ(Targets(*b), (std::vector<const void*>{Id(t), Id(c)}));
  EXPECT_EQ(Targets(*c), (std::vector<const void*>{Id(x)}));

  pipeline.removeNode(a);
  EXPECT_EQ(Targets(*entrance), (std::vector<const void*>{Id(b)}));
  EXPECT_EQ(Targets(*a), (std::vector<const void*>{Id(b)}));  // a removed node keeps its targets
}

TEST_F(RTCVideoBufferPipelineTest, NodeLookupAndNullEnds) {
  RTCVideoBufferPipeline empty(nullptr, nullptr);
  ASSERT_NE(empty.entrance(), nullptr);
  // A null entrance is replaced by a node of the pipeline's own, whereas a null exit stays null.
  EXPECT_NE(dynamic_cast<RTCVideoBufferNode*>(empty.entrance().get()), nullptr);
  EXPECT_EQ(empty.outputNodeAtIndex(-1), empty.entrance());
  EXPECT_EQ(empty.inputNodeAtIndex(0), nullptr);

  RTCVideoBufferPipeline pipeline(entrance, x);
  // An index outside the list falls back: with no nodes to the entrance or the exit, otherwise, as
  // -1 and 7 show below, to the last node.
  EXPECT_EQ(pipeline.outputNodeAtIndex(5), entrance);
  EXPECT_EQ(Id(pipeline.inputNodeAtIndex(-1)), Id(x));
  pipeline.addNode(a);
  pipeline.addNode(b);
  EXPECT_EQ(pipeline.outputNodeAtIndex(0), a);
  EXPECT_EQ(pipeline.outputNodeAtIndex(-1), b);
  EXPECT_EQ(pipeline.outputNodeAtIndex(7), b);
  EXPECT_EQ(Id(pipeline.inputNodeAtIndex(1)), Id(b));

  RTCVideoBufferPipeline open(entrance, nullptr);  // ends at its last element
  open.addNode(c);
  EXPECT_TRUE(c->outputTargets().empty());
}

TEST_F(RTCVideoBufferPipelineTest, RemoveAllNodesNeverDeliversToTheExitTwice) {
  RTCVideoBufferPipeline pipeline(entrance, x);
  pipeline.addNode(a);
  pipeline.addNode(b);
  pipeline.removeAllNodes();
  pipeline.addNode(c);
  entrance->outputVideoFrame(Frame());
  // A link to the exit left over from before the removal would add a second X here.
  EXPECT_EQ(trace, (std::vector<std::string>{"C", "X"}));
}

TEST_F(RTCVideoBufferPipelineTest, DestroyForgetsBothEnds) {
  RTCVideoBufferPipeline pipeline(entrance, x);
  pipeline.addNode(a);
  // The tap is added by hand, and destroying the pipeline clears it along with the chain link.
  entrance->addOutputTarget(t);
  pipeline.destroyPipeline();
  EXPECT_EQ(pipeline.entrance(), nullptr);
  EXPECT_EQ(pipeline.exit(), nullptr);
  EXPECT_TRUE(pipeline.nodes().empty());
  EXPECT_TRUE(entrance->outputTargets().empty());
}

}  // namespace
