/*
 * Keeps the node list and turns it into actual output links. Changes made through addNode,
 * removeNode and removeAllNodes end in relink, which rebuilds the targets of every chain element,
 * while setNodes, setEntrance and setExit store values that take effect at the next relink, for
 * example through refreshPipeline.
 */
#include "sdk/pipeline/RTCVideoBufferPipeline.h"

#include <algorithm>

namespace {

// Compares whole-object addresses, because the input and output bases of one node lie at different
// addresses.
bool contains(const std::vector<std::shared_ptr<RTCVideoBufferOutput>>& list, const void* identity) {
  return std::any_of(list.begin(), list.end(), [identity](const auto& element) {
    return RTCVideoBufferIdentity(element.get()) == identity;
  });
}

}  // namespace

RTCVideoBufferPipeline::RTCVideoBufferPipeline(std::shared_ptr<RTCVideoBufferOutput> entrance,
                                               std::shared_ptr<RTCVideoBufferInput> exit)
    : entrance_(entrance ? std::move(entrance) : std::make_shared<RTCVideoBufferNode>()),
      exit_(std::move(exit)) {
  relink();
}

void RTCVideoBufferPipeline::addNode(const std::shared_ptr<RTCVideoBufferOutput>& node) {
  if (!node || std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end()) return;
  nodes_.push_back(node);
  relink();
}

void RTCVideoBufferPipeline::removeNode(const std::shared_ptr<RTCVideoBufferOutput>& node) {
  auto it = node ? std::find(nodes_.begin(), nodes_.end(), node) : nodes_.end();
  if (it == nodes_.end()) return;
  nodes_.erase(it);
  // The links into the node are cut first: relink keeps targets outside the chain as taps, so a
  // removed node would otherwise go on receiving frames.
  if (auto input = std::dynamic_pointer_cast<RTCVideoBufferInput>(node)) {
    if (entrance_) entrance_->removeOutputTarget(input.get());
    for (const auto& element : nodes_) element->removeOutputTarget(input.get());
  }
  relink();
}

void RTCVideoBufferPipeline::removeAllNodes() {
  // The removed nodes are unhooked from the chain and from each other, so that no stale link can
  // deliver a frame to the exit twice.
  auto removed = std::move(nodes_);
  nodes_.clear();
  for (const auto& node : removed) {
    auto input = std::dynamic_pointer_cast<RTCVideoBufferInput>(node);
    if (!input) continue;
    if (entrance_) entrance_->removeOutputTarget(input.get());
    for (const auto& other : removed) other->removeOutputTarget(input.get());
  }
  // relink visits current chain elements only, so the removed nodes' links to the exit are cut
  // here.
  for (const auto& node : removed) {
    if (exit_) node->removeOutputTarget(exit_.get());
  }
  relink();
}

void RTCVideoBufferPipeline::refreshPipeline() { relink(); }

void RTCVideoBufferPipeline::destroyPipeline() {
  removeAllNodes();
  // Must follow removeAllNodes, whose relink has just attached the exit to the entrance. This
  // drops the entrance's taps too.
  if (entrance_) entrance_->removeAllOutputTargets();
  entrance_.reset();
  exit_.reset();
}

// With entrance E, nodes A and B, exit X and a tap T on E, the result is E to T and A, A to B, B
// to X. Does nothing once the entrance is gone.
void RTCVideoBufferPipeline::relink() {
  if (!entrance_) return;
  std::vector<std::shared_ptr<RTCVideoBufferOutput>> chain;
  chain.reserve(nodes_.size() + 1);
  chain.push_back(entrance_);
  chain.insert(chain.end(), nodes_.begin(), nodes_.end());
  const void* exitIdentity = RTCVideoBufferIdentity(exit_.get());

  RTCVideoBufferOutput* previous = chain.front().get();
  for (const auto& element : chain) {
    auto targets = element->outputTargets();
    element->removeAllOutputTargets();
    for (const auto& target : targets) {
      const void* identity = RTCVideoBufferIdentity(target.get());
      // Old chain links and the exit are left out here and added again below, in the current
      // order.
      if (identity == exitIdentity || contains(chain, identity)) continue;
      element->addOutputTarget(target);  // a tap
    }
    // The entrance is its own `previous` on the first pass; the second condition keeps it from
    // becoming its own target.
    if (auto node = std::dynamic_pointer_cast<RTCVideoBufferNode>(element);
        node && element.get() != previous) {
      previous->addOutputTarget(node);
    }
    previous = element.get();
  }
  if (exit_) previous->addOutputTarget(exit_);
}

// Needs a non-empty nodes_, which both callers check first. With three nodes, 1 gives the second,
// and -1 or 3 the last.
std::shared_ptr<RTCVideoBufferOutput> RTCVideoBufferPipeline::nodeAt(int64_t index) const {
  if (index == -1 || index < 0 || static_cast<size_t>(index) >= nodes_.size()) return nodes_.back();
  return nodes_[static_cast<size_t>(index)];
}

std::shared_ptr<RTCVideoBufferOutput> RTCVideoBufferPipeline::outputNodeAtIndex(int64_t index) const {
  if (nodes_.empty()) return entrance_;
  return nodeAt(index);
}

std::shared_ptr<RTCVideoBufferInput> RTCVideoBufferPipeline::inputNodeAtIndex(int64_t index) const {
  if (nodes_.empty()) return exit_;
  // Null when the chosen node accepts no input.
  return std::dynamic_pointer_cast<RTCVideoBufferInput>(nodeAt(index));
}
