#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/capture_sample_buffer.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

class MirelRtcVideoProcessManager;
struct MRTCVideoRecordParams;

// Where the video-process plug-in returns each watermarked picture, on a thread of its choice.
class MirelRtcVideoProcessManagerListener {
 public:
  virtual ~MirelRtcVideoProcessManagerListener() = default;
  virtual void mrtcVideoProcessManager(MirelRtcVideoProcessManager* manager,
                                       const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) = 0;
};

// Where the video-process plug-in returns each composed stream-mix picture.
class MirelRtcVideoStreamMixBufferListener {
 public:
  virtual ~MirelRtcVideoStreamMixBufferListener() = default;
  virtual void streamMixBufferCompleted(MirelRtcVideoProcessManager* manager,
                                        const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) = 0;
};

// The video-process plug-in (watermark and stream mix), linked in by the application under the
// name "MirelRtcVideoProcessManager"; the SDK has none of its own.
class MirelRtcVideoProcessManager : public virtual RTCExtensionObject {
 public:
  virtual void setupWithConfig(const MRTCVideoProcessConfig& config) = 0;
  // The sample may be null.
  virtual void processSampleBuffer(const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) = 0;
  virtual void setProcessListener(std::weak_ptr<MirelRtcVideoProcessManagerListener> listener) = 0;
  virtual void enableWatermark(bool enable, const MRTCWatermarkParams& watermarkParams) = 0;
  virtual bool watermarkEnabled() const = 0;
  // `videoParam` is null when mixing is switched off.
  virtual void enableVideoStreamMix(bool enable, const std::shared_ptr<MRTCVideoRecordParams>& videoParam) = 0;
  virtual void setStreamMixBufferListener(std::weak_ptr<MirelRtcVideoStreamMixBufferListener> listener) = 0;
  virtual void updateVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, uint64_t index) = 0;
  virtual void updateVideoFrames(const std::vector<std::shared_ptr<RtcVideoFrame>>& frames,
                                 const std::vector<MRTCRect>& layouts) = 0;
};
