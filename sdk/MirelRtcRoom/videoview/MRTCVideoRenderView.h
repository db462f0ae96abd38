#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/sdk/video/MCloudRTCVideoRenderer.h"
#include "platform/ui/display_link.h"
#include "platform/ui/video_layer_view.h"

class MRTCVideoRenderView;

// Listener of a render view; every call comes on the main thread.
class MRTCVideoRenderViewDelegate {
 public:
  virtual ~MRTCVideoRenderViewDelegate() = default;
  virtual void videoViewDidChangeVideoSize(MRTCVideoRenderView& view, double width,
                                           double height) = 0;
  // The frame about to be drawn; the returned frame is drawn instead.
  virtual std::shared_ptr<MCloudRTCVideoFrame> videoViewFramePreRender(
      MRTCVideoRenderView& view, const std::shared_ptr<MCloudRTCVideoFrame>& frame) = 0;
  virtual void videoViewFrameRendered(MRTCVideoRenderView& view,
                                      const std::shared_ptr<MCloudRTCVideoFrame>& frame) = 0;
};

// The view a remote video track renders into. The track hands it frames on the decoder's thread;
// the display link draws the newest one on the main thread, once per distinct time stamp and only
// while the view has a size, asking the delegate for the frame to draw and telling it afterwards.
// The first frame of a track does not wait for the display link: it is drawn as soon as the main
// queue runs.
class MRTCVideoRenderView : public platform::ui::VideoLayerView, public MCloudRTCVideoRenderer {
 public:
  // Main thread: the view joins the display link.
  static std::shared_ptr<MRTCVideoRenderView> create();
  ~MRTCVideoRenderView() override;

  void setDelegate(std::weak_ptr<MRTCVideoRenderViewDelegate> delegate) { delegate_ = delegate; }

  // MCloudRTCVideoRenderer, any thread. A null frame clears the view.
  void setSize(int width, int height) override;
  void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& frame) override;

  // One display-link tick: draws the pending frame if it is new. Main thread.
  void displayTick();
  std::shared_ptr<MCloudRTCVideoFrame> currentFrame() const { return current_; }

  // A copy of the pixels drawn last; null and code 512 before the first frame.
  void snapshot(const std::function<void(std::shared_ptr<platform::media::PixelBuffer>, int)>& completion);

 private:
  MRTCVideoRenderView() = default;
  void clearShown();  // main thread

  std::weak_ptr<MRTCVideoRenderViewDelegate> delegate_;
  platform::ui::DisplayLink::Token tick_ = 0;
  std::mutex mutex_;
  std::shared_ptr<MCloudRTCVideoFrame> pending_;
  std::atomic<bool> firstFrameQueued_{false};
  // Main thread only.
  std::shared_ptr<MCloudRTCVideoFrame> current_;
  bool drewAny_ = false;
  int64_t lastTimeStampNs_ = 0;
};

// A deep copy of a pixel buffer (same format and size), null for null.
std::shared_ptr<platform::media::PixelBuffer> MRTCCopyPixelBuffer(
    const std::shared_ptr<platform::media::PixelBuffer>& buffer);
