/*
 * Three entries, local frames, remote frames and removeSource, meet in updateFrame, which edits
 * the user list under mutex_ and then calls the plug-in with copies made under that lock. A user's
 * position in users_ selects its rectangle in userLayouts_ and is the index given to
 * updateVideoFrame, so a join or leave resends the whole set, while a new picture of a known user
 * sends one frame. The composed picture comes back through streamMixBufferCompleted and goes on to
 * the output targets.
 */
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"

#include <algorithm>

#include "sdk/pipeline/RTCVideoBufferSample.h"
#include "sdk/util/RTCLogging.h"

// The 2 equals the initial layoutType_. setLayoutType(2) returns early on a new node, so the
// layout object has to exist from here on.
MRTCVideoStreamMixNode::MRTCVideoStreamMixNode() : layout_(MRTCVideoStreamMixLayout::newLayoutWithType(2)) {}

void MRTCVideoStreamMixNode::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput*) {
  // mainUserId() takes and releases mutex_ before updateFrame locks it again; the mutex is not
  // recursive.
  updateFrame(frame, mainUserId());
}

void MRTCVideoStreamMixNode::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, int64_t fromSource) {
  updateFrame(frame, fromSource);
}

// A null frame means "leave", so a null passed to either inputVideoFrame removes that user as
// well.
void MRTCVideoStreamMixNode::removeSource(int64_t userId) { updateFrame(nullptr, userId); }

void MRTCVideoStreamMixNode::setLayoutType(int64_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (type == layoutType_) return;
  layoutType_ = type;
  // Rectangles already in userLayouts_ stay as they are until the next refreshUserLayouts.
  layout_ = MRTCVideoStreamMixLayout::newLayoutWithType(type);
}

int64_t MRTCVideoStreamMixNode::layoutType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return layoutType_;
}

void MRTCVideoStreamMixNode::setMaxCount(uint64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxCount_ = count;
  // Users go by position alone: with [7, 8, 9, 5] and a count of 2, 5 and then 9 are dropped with
  // their frames. The plug-in is not called from here.
  while (users_.size() > count) {
    frameDict_.erase(users_.back());
    users_.pop_back();
  }
  refreshUserLayouts();
}

uint64_t MRTCVideoStreamMixNode::maxCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxCount_;
}

void MRTCVideoStreamMixNode::setMainUserId(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  mainUserId_ = userId;
}

int64_t MRTCVideoStreamMixNode::mainUserId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mainUserId_;
}

void MRTCVideoStreamMixNode::setProcessManager(const std::shared_ptr<MirelRtcVideoProcessManager>& manager) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    processManager_ = manager;
  }
  // Registered after the lock is released, so the plug-in may call back into the node from this
  // call.
  if (manager) manager->setStreamMixBufferListener(weak_from_this());
}

std::shared_ptr<MirelRtcVideoProcessManager> MRTCVideoStreamMixNode::processManager() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return processManager_.lock();
}

void MRTCVideoStreamMixNode::streamMixBufferCompleted(
    MirelRtcVideoProcessManager*, const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) {
  // Runs without mutex_; a sample that yields no frame is dropped.
  if (auto frame = RTCVideoFrameFromSampleBuffer(sampleBuffer)) outputVideoFrame(frame);
}

size_t MRTCVideoStreamMixNode::usersCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return users_.size();
}

size_t MRTCVideoStreamMixNode::indexOfUserLocked(int64_t userId) const {
  auto it = std::find(users_.begin(), users_.end(), userId);
  return it == users_.end() ? kNotFound : size_t(it - users_.begin());
}

size_t MRTCVideoStreamMixNode::indexOfUser(int64_t userId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return indexOfUserLocked(userId);
}

std::vector<int64_t> MRTCVideoStreamMixNode::users() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return users_;
}

std::map<int64_t, std::shared_ptr<RtcVideoFrame>> MRTCVideoStreamMixNode::frameDict() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameDict_;
}

std::vector<MRTCRect> MRTCVideoStreamMixNode::userLayouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userLayouts_;
}

std::shared_ptr<MRTCVideoStreamMixLayout> MRTCVideoStreamMixNode::layout() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return layout_;
}

// Moves the main user to the slot its layout reserves. For type 0 with main user 7, [7, 8, 9]
// becomes [8, 7, 9]; for type 2, [8, 9, 7] becomes [7, 8, 9].
void MRTCVideoStreamMixNode::placeMainUser() {
  size_t index = indexOfUserLocked(mainUserId_);
  if (index == kNotFound) return;
  size_t target;
  if (layoutType_ == 0 || layoutType_ == 1) {
    // With a single user, the erase below would leave an empty list and inserting at position 1
    // would be out of range.
    if (users_.size() < 2) return;
    target = 1;  // the small window (PIP) or the first strip tile (PasTile)
  } else if (layoutType_ == 2) {
    target = 0;
  } else {
    return;
  }
  if (index == target) return;
  users_.erase(users_.begin() + long(index));
  users_.insert(users_.begin() + long(target), mainUserId_);
}

// True means the frame may be stored, for a new or a known user; `reordered` is set for a new one
// only. With the default maxCount_ of 6, a seventh user is refused until a place is free.
bool MRTCVideoStreamMixNode::addUser(int64_t userId, bool* reordered) {
  *reordered = false;
  if (indexOfUserLocked(userId) != kNotFound) return true;
  if (users_.size() >= maxCount_) return false;
  users_.push_back(userId);
  placeMainUser();
  *reordered = true;
  return true;
}

bool MRTCVideoStreamMixNode::removeUser(int64_t userId) {
  size_t index = indexOfUserLocked(userId);
  if (index == kNotFound) return false;
  users_.erase(users_.begin() + long(index));
  // A leave shifts the others: for type 0 and main user 7, [8, 7, 9] without 8 is [7, 9], which
  // becomes [9, 7].
  placeMainUser();
  return true;
}

void MRTCVideoStreamMixNode::refreshUserLayouts() {
  userLayouts_.clear();
  // Both counts are set before any rectangle is read, since the loop takes its bound from the
  // layout.
  layout_->setMixCount(users_.size());
  layout_->setMaxCount(maxCount_);
  for (uint64_t i = 0; i < layout_->mixCount(); ++i) {
    MRTCRect r = layout_->videoMixLayoutAtIndex(i);
    userLayouts_.push_back(r);
    RTCLogInfo("[mix] layout %d, {{%.3f, %.3f}, {%.3f, %.3f}}", int(i), r.x, r.y, r.width, r.height);
  }
}

void MRTCVideoStreamMixNode::updateFrame(const std::shared_ptr<RtcVideoFrame>& frame, int64_t userId) {
  bool changed = false;
  std::shared_ptr<RtcVideoFrame> stored;
  size_t index = kNotFound;
  std::vector<std::shared_ptr<RtcVideoFrame>> frames;
  std::vector<MRTCRect> layouts;
  std::shared_ptr<MirelRtcVideoProcessManager> manager;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame) {
      // A frame without a picture is ignored; unlike a null frame, it does not remove the user.
      if (!frame->pixelBuffer()) return;
      if (!addUser(userId, &changed)) return;  // the mix is full
      // The node keeps its own reference to the picture: a later stage may change the frame.
      stored = RtcVideoFrame::frameWithPixelBuffer(frame->pixelBuffer(), frame->time());
      stored->setRotation(frame->rotation());
      frameDict_[userId] = stored;
    } else {
      changed = removeUser(userId);
      frameDict_.erase(userId);
    }
    if (changed) {
      refreshUserLayouts();
      // Frames are collected in users_ order, so that frame i belongs to rectangle i.
      for (int64_t u : users_) {
        auto it = frameDict_.find(u);
        if (it != frameDict_.end()) frames.push_back(it->second);
      }
      layouts = userLayouts_;
    } else if (stored) {
      index = indexOfUserLocked(userId);
    }
    // The strong reference keeps the plug-in alive through the call below. Without a plug-in, the
    // list and frames are still kept up to date.
    manager = processManager_.lock();
  }
  if (!manager) return;
  if (changed) {
    manager->updateVideoFrames(frames, layouts);
  } else if (stored) {
    manager->updateVideoFrame(stored, index);
  }
}
