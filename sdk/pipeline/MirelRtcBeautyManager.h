#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/capture_sample_buffer.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"

class MirelRtcBeautyManager;

// Where the beauty plug-in returns each processed picture, on a thread of its choice.
class MirelRtcBeautyProcessListener {
 public:
  virtual ~MirelRtcBeautyProcessListener() = default;
  virtual void mrtcBeautyManager(MirelRtcBeautyManager* manager,
                                 const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) = 0;
};

// The beauty plug-in, a class the application links in under the name "MirelRtcBeautyManager";
// the SDK has none of its own. It answers every processSampleBuffer call through its listener.
class MirelRtcBeautyManager : public virtual RTCExtensionObject {
 public:
  virtual bool beautyEnabled() const = 0;
  virtual void setupWithConfig(const RtcBeautyConfig& config) = 0;
  virtual void setBeautyEnabled(bool enabled) = 0;
  virtual void setBeautyFeature(uint64_t feature, double value) = 0;
  virtual void setHumanSegEnabled(bool enabled, const MRTCEffectParams& effectParams) = 0;
  // The sample may be null.
  virtual void processSampleBuffer(const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) = 0;
  virtual void setProcessListener(std::weak_ptr<MirelRtcBeautyProcessListener> listener) = 0;
};
