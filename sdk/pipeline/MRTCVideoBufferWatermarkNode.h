#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"
#include "sdk/pipeline/MirelRtcVideoProcessManager.h"
#include "sdk/pipeline/RTCVideoBufferNode.h"

// Hands camera frames to the video-process plug-in while its watermark is on (otherwise they pass
// through unchanged and at once) and emits the pictures it returns. Frames from an output that
// asks for copies are copied first. Frames arrive on the capture thread; processed frames leave on
// the plug-in's callback thread. The plug-in is held weakly.
class MRTCVideoBufferWatermarkNode : public RTCVideoBufferNode,
                                     public MirelRtcVideoProcessManagerListener,
                                     public std::enable_shared_from_this<MRTCVideoBufferWatermarkNode> {
 public:
  // Registers the node as the plug-in's listener.
  void setProcessManager(const std::shared_ptr<MirelRtcVideoProcessManager>& manager);
  std::shared_ptr<MirelRtcVideoProcessManager> processManager() const { return processManager_.lock(); }
  void setConfig(const MRTCVideoProcessConfig& config);
  MRTCVideoProcessConfig config() const;
  uint64_t rotation() const;

  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput* fromOutput) override;
  void mrtcVideoProcessManager(MirelRtcVideoProcessManager* manager,
                               const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) override;

  // A new buffer of the same size and format holding a copy of every plane; nullptr on failure.
  static std::shared_ptr<platform::media::PixelBuffer> copyPixelBuffer(const platform::media::PixelBuffer& source);

 private:
  std::weak_ptr<MirelRtcVideoProcessManager> processManager_;
  mutable std::mutex mutex_;
  MRTCVideoProcessConfig config_;
  uint64_t rotation_ = 0;
};
