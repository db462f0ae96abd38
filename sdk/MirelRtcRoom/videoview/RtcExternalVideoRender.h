#pragma once

#include <cstdint>
#include <memory>

#include "engine/sdk/video/MCloudRTCVideoRenderer.h"
#include "platform/media/pixel_buffer.h"
#include "sdk/MirelRtcRoom/MirelRtcApiRenderDelegate.h"

// Renders one remote user's video into BGRA pixel buffers that the application supplies, then
// hands each filled buffer back. Made by the facade per user while external rendering is on and
// attached to that user's track. Runs on the engine's rendering thread and calls the application
// there, synchronously; holds no lock. The delegate is held weakly; the buffers are the
// application's.
class RtcExternalVideoRender : public MCloudRTCVideoRenderer {
 public:
  RtcExternalVideoRender(std::weak_ptr<MirelRtcApiRenderDelegate> delegate, int64_t userID);
  static std::shared_ptr<RtcExternalVideoRender> initWithDelegate(std::weak_ptr<MirelRtcApiRenderDelegate> delegate,
                                                                  int64_t userID) {
    return std::make_shared<RtcExternalVideoRender>(std::move(delegate), userID);
  }

  void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& frame) override;
  void setSize(int width, int height) override;

  std::shared_ptr<MirelRtcApiRenderDelegate> apiRenderDelegate() const { return apiRenderDelegate_.lock(); }
  int64_t userID() const { return userID_; }

  // Converts a 4:2:0 picture (NV12 or I420, full range, BT.601) into a BGRA buffer of the same
  // size (the engine pixel buffer's conversions). False, with nothing written, for a missing
  // buffer, another source format or a destination that is not BGRA of that size.
  static bool convertToBGRA(const platform::media::PixelBuffer* source, platform::media::PixelBuffer* destination);

  RtcExternalVideoRender(const RtcExternalVideoRender&) = delete;
  RtcExternalVideoRender& operator=(const RtcExternalVideoRender&) = delete;
  ~RtcExternalVideoRender() override;

 private:
  const std::weak_ptr<MirelRtcApiRenderDelegate> apiRenderDelegate_;
  const int64_t userID_;
};
