#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/pipeline/RTCVideoBufferInput.h"
#include "sdk/pipeline/RTCVideoBufferNode.h"
#include "sdk/pipeline/RTCVideoBufferOutput.h"

// An entrance, an ordered list of nodes and an exit, relinked after every change of the list so
// that frames run entrance -> nodes -> exit; targets of chain elements that are neither chain
// elements nor the exit (taps) stay where they were attached, ahead of the chain link.
// Owned by one object (the capture controller) and changed from one thread at a time; frames may
// flow meanwhile (the target lists are locked by each output).
class RTCVideoBufferPipeline {
 public:
  // A null entrance is replaced by a fresh pass-through node; the exit may be null.
  RTCVideoBufferPipeline(std::shared_ptr<RTCVideoBufferOutput> entrance,
                         std::shared_ptr<RTCVideoBufferInput> exit);
  static std::shared_ptr<RTCVideoBufferPipeline> initWithEntrance(
      std::shared_ptr<RTCVideoBufferOutput> entrance, std::shared_ptr<RTCVideoBufferInput> exit) {
    return std::make_shared<RTCVideoBufferPipeline>(std::move(entrance), std::move(exit));
  }

  // Null or a node already present is ignored.
  void addNode(const std::shared_ptr<RTCVideoBufferOutput>& node);
  void removeNode(const std::shared_ptr<RTCVideoBufferOutput>& node);
  void removeAllNodes();
  void refreshPipeline();
  // Removes the nodes and the entrance's targets and forgets entrance and exit.
  void destroyPipeline();

  // With no nodes: the entrance. Else the node at `index`, or the last one for -1 or an index
  // past the end.
  std::shared_ptr<RTCVideoBufferOutput> outputNodeAtIndex(int64_t index) const;
  // With no nodes: the exit. Else as outputNodeAtIndex.
  std::shared_ptr<RTCVideoBufferInput> inputNodeAtIndex(int64_t index) const;

  const std::vector<std::shared_ptr<RTCVideoBufferOutput>>& nodes() const { return nodes_; }
  void setNodes(std::vector<std::shared_ptr<RTCVideoBufferOutput>> nodes) { nodes_ = std::move(nodes); }
  const std::shared_ptr<RTCVideoBufferOutput>& entrance() const { return entrance_; }
  void setEntrance(std::shared_ptr<RTCVideoBufferOutput> entrance) { entrance_ = std::move(entrance); }
  const std::shared_ptr<RTCVideoBufferInput>& exit() const { return exit_; }
  void setExit(std::shared_ptr<RTCVideoBufferInput> exit) { exit_ = std::move(exit); }

 private:
  void relink();
  std::shared_ptr<RTCVideoBufferOutput> nodeAt(int64_t index) const;

  std::shared_ptr<RTCVideoBufferOutput> entrance_;
  std::shared_ptr<RTCVideoBufferInput> exit_;
  std::vector<std::shared_ptr<RTCVideoBufferOutput>> nodes_;
};
