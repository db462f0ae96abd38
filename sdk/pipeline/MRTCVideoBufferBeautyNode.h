#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"
#include "sdk/pipeline/MirelRtcBeautyManager.h"
#include "sdk/pipeline/RTCVideoBufferNode.h"

// Hands every camera frame to the beauty plug-in (also while its effect is off) and emits the
// pictures it returns. Frames arrive on the capture thread; processed frames leave on the
// plug-in's callback thread. The plug-in is held weakly: frames handed to a plug-in that is gone
// are lost.
class MRTCVideoBufferBeautyNode : public RTCVideoBufferNode,
                                  public MirelRtcBeautyProcessListener,
                                  public std::enable_shared_from_this<MRTCVideoBufferBeautyNode> {
 public:
  // Registers the node as the plug-in's listener.
  void setBeautyManager(const std::shared_ptr<MirelRtcBeautyManager>& manager);
  std::shared_ptr<MirelRtcBeautyManager> beautyManager() const { return beautyManager_.lock(); }
  // Stores the configuration and passes it to the plug-in.
  void setConfig(const RtcBeautyConfig& config);
  RtcBeautyConfig config() const;
  uint64_t rotation() const;

  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput* fromOutput) override;
  void mrtcBeautyManager(MirelRtcBeautyManager* manager,
                         const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) override;
  // While the effect is on, the returned buffers are the plug-in's and must be copied.
  bool needCopyBuffer() const override;

 private:
  std::weak_ptr<MirelRtcBeautyManager> beautyManager_;
  mutable std::mutex mutex_;  // config and rotation: written on the capture thread, read on the plug-in's
  RtcBeautyConfig config_;
  uint64_t rotation_ = 0;
};
