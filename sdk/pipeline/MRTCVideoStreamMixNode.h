#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"
#include "sdk/pipeline/MRTCVideoStreamMixLayout.h"
#include "sdk/pipeline/MirelRtcVideoProcessManager.h"
#include "sdk/pipeline/RTCVideoBufferMultiInput.h"
#include "sdk/pipeline/RTCVideoBufferNode.h"

// Collects the newest frame of each mixed user (the local one from the capture pipeline, remote
// ones tagged with their user id), keeps at most maxCount users in mixing order, gives each
// position a rectangle of the layout and hands frames and rectangles to the video-process plug-in,
// whose composed picture leaves the node as an ordinary frame (towards the recorder).
// Made by the recorder for a mixing recording (through make_shared: the plug-in holds it weakly
// as its listener). Local frames come on the capture thread, remote frames on the main thread,
// composed ones on the plug-in's thread; the user list and the frames sit behind one lock, and
// the plug-in is called after it is released.
class MRTCVideoStreamMixNode : public RTCVideoBufferNode,
                               public RTCVideoBufferMultiInput,
                               public MirelRtcVideoStreamMixBufferListener,
                               public std::enable_shared_from_this<MRTCVideoStreamMixNode> {
 public:
  static constexpr size_t kNotFound = std::numeric_limits<size_t>::max();

  MRTCVideoStreamMixNode();

  // The main (local) user's frames.
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput* fromOutput) override;
  // RTCVideoBufferMultiInput: a user joins the mix with its first frame and leaves on removeSource.
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, int64_t fromSource) override;
  void addSource(int64_t userId) override {}
  void removeSource(int64_t userId) override;

  bool needCopyBuffer() const override { return true; }

  void setLayoutType(int64_t type);
  int64_t layoutType() const;
  // Drops the users past the count from the end and recomputes the rectangles.
  void setMaxCount(uint64_t count);
  uint64_t maxCount() const;
  // Placed at the next join or leave.
  void setMainUserId(int64_t userId);
  int64_t mainUserId() const;
  // Held weakly; the node becomes the plug-in's stream-mix listener.
  void setProcessManager(const std::shared_ptr<MirelRtcVideoProcessManager>& manager);
  std::shared_ptr<MirelRtcVideoProcessManager> processManager() const;

  // MirelRtcVideoStreamMixBufferListener (the plug-in's thread).
  void streamMixBufferCompleted(MirelRtcVideoProcessManager* manager,
                                const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) override;

  size_t usersCount() const;
  size_t indexOfUser(int64_t userId) const;
  std::vector<int64_t> users() const;
  std::map<int64_t, std::shared_ptr<RtcVideoFrame>> frameDict() const;
  std::vector<MRTCRect> userLayouts() const;
  std::shared_ptr<MRTCVideoStreamMixLayout> layout() const;

 private:
  void updateFrame(const std::shared_ptr<RtcVideoFrame>& frame, int64_t userId);
  // Lock held for the three below.
  bool addUser(int64_t userId, bool* reordered);
  bool removeUser(int64_t userId);
  void placeMainUser();
  void refreshUserLayouts();
  size_t indexOfUserLocked(int64_t userId) const;

  mutable std::mutex mutex_;
  std::weak_ptr<MirelRtcVideoProcessManager> processManager_;
  uint64_t maxCount_ = 6;
  int64_t layoutType_ = 2;
  int64_t mainUserId_ = 0;
  std::shared_ptr<MRTCVideoStreamMixLayout> layout_;
  std::map<int64_t, std::shared_ptr<RtcVideoFrame>> frameDict_;
  std::vector<int64_t> users_;
  std::vector<MRTCRect> userLayouts_;
};
