#pragma once

#include <functional>
#include <memory>

#include "engine/sdk/video/MCloudRTCVideoRenderer.h"
#include "platform/ui/view.h"
#include "sdk/pipeline/RTCVideoBufferInput.h"
#include "sdk/MirelRtcRoom/videoview/RTCSampleBufferDisplayLayer.h"

class RtcVideoFrame;

// The local preview: a tap at the end of the capture pipeline that shows every local frame
// through its display layer, mirrored for the front camera. Frames arrive on the capture
// thread; the view itself belongs to the main thread.
class MRTCCameraPreviewView : public platform::ui::View,
                              public RTCVideoBufferInput,
                              public MCloudRTCVideoRenderer {
 public:
  // Video gravity of the display layer.
  enum VideoGravity { kResizeAspect = 1, kResizeAspectFill = 2, kResize = 0 };

  static std::shared_ptr<MRTCCameraPreviewView> initWithFrame(const platform::ui::Rect& frame);
  ~MRTCCameraPreviewView() override;

  bool cameraFace() const { return cameraFace_; }
  void setCameraFace(bool front);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  int videoGravity() const { return videoGravity_; }
  void setVideoGravity(int gravity);
  const std::shared_ptr<RTCSampleBufferDisplayLayer>& displayLayer() const { return displayLayer_; }

  // From the pipeline (any thread): shown while enabled, dropped otherwise.
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                       RTCVideoBufferOutput* fromOutput = nullptr) override;

  void layoutSubviews() override;

  // Renderer protocol: frames come through inputVideoFrame instead.
  void setSize(int, int) override {}
  void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>&) override {}
  // Calls the completion at once with a copy of the last frame shown (null before one) and 0.
  void snapshot(const std::function<void(std::shared_ptr<platform::media::PixelBuffer>, int)>& completion);

 private:
  MRTCCameraPreviewView() = default;

  std::shared_ptr<RTCSampleBufferDisplayLayer> displayLayer_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> cameraFace_{true};
  int videoGravity_ = kResizeAspectFill;
};
