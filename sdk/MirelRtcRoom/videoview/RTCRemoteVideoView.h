#pragma once

#include <cstdint>
#include <memory>

#include "engine/sdk/video/MCloudRTCVideoRenderer.h"
#include "platform/ui/view.h"
#include "sdk/MirelRtcRoom/videoview/MRTCVideoRenderView.h"
#include "sdk/MirelRtcRoom/videoview/MirelRtcVideoSRManager.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoViewDelegate.h"

// Holds the view a remote video track renders to. The application places videoView() in its
// view tree and binds the holder to a user through the facade. It reports size changes and
// render stalls, can enlarge frames through the super-resolution plug-in and hands every drawn
// frame to the render delegate. Created and used on the main thread; all callbacks come there.
class RTCRemoteVideoView : public MRTCVideoRenderViewDelegate,
                           public std::enable_shared_from_this<RTCRemoteVideoView> {
 public:
  // The listener is held weakly.
  static std::shared_ptr<RTCRemoteVideoView> initWithDelegate(
      std::weak_ptr<RTCRemoteVideoViewDelegate> delegate);
  ~RTCRemoteVideoView() override;

  // The view to place on screen.
  std::shared_ptr<platform::ui::View> videoView() const { return videoView_; }
  // The object to attach to the remote video track (the same view).
  std::shared_ptr<MCloudRTCVideoRenderer> renderer() const { return videoView_; }
  const std::shared_ptr<MRTCVideoRenderView>& renderView() const { return videoView_; }

  void setRtcVideoViewMode(int mode);
  int rtcVideoViewMode() const { return rtcVideoViewMode_; }
  bool enableSR() const { return enableSR_; }
  void setEnableSR(bool enable) { enableSR_ = enable; }
  float srTargetFps() const { return srTargetFps_; }
  void setSrTargetFps(float fps) { srTargetFps_ = fps; }
  int64_t renderStuckInterval() const { return renderStuckInterval_; }
  void setRenderStuckInterval(int64_t ms) { renderStuckInterval_ = ms; }
  int64_t userId() const { return userId_; }
  void setUserId(int64_t userId) { userId_ = userId; }
  void setRenderDelegate(std::weak_ptr<RTCRemoteVideoRenderDelegate> delegate) { renderDelegate_ = delegate; }
  std::shared_ptr<RTCRemoteVideoRenderDelegate> renderDelegate() const { return renderDelegate_.lock(); }
  void setVideoViewDelegate(std::weak_ptr<RTCRemoteVideoViewDelegate> delegate) { videoViewDelegate_ = delegate; }
  std::shared_ptr<RTCRemoteVideoViewDelegate> videoViewDelegate() const { return videoViewDelegate_.lock(); }
  // The last size the render view reported.
  platform::ui::Size videoResolution() const { return videoResolution_; }
  bool visInited() const { return visInited_; }
  const std::shared_ptr<MirelRtcVideoSRManager>& srRender() const { return srRender_; }

  // Now in whole milliseconds since 1970. Replaceable for tests.
  uint64_t currentTime() const;
  void setTimeSource(std::function<uint64_t()> source) { timeSource_ = std::move(source); }

  // MRTCVideoRenderViewDelegate.
  void videoViewDidChangeVideoSize(MRTCVideoRenderView& view, double width, double height) override;
  std::shared_ptr<MCloudRTCVideoFrame> videoViewFramePreRender(
      MRTCVideoRenderView& view, const std::shared_ptr<MCloudRTCVideoFrame>& frame) override;
  void videoViewFrameRendered(MRTCVideoRenderView& view,
                              const std::shared_ptr<MCloudRTCVideoFrame>& frame) override;

 private:
  RTCRemoteVideoView() = default;
  void reportSR(int reason);

  std::shared_ptr<MRTCVideoRenderView> videoView_;
  std::weak_ptr<RTCRemoteVideoViewDelegate> videoViewDelegate_;
  std::weak_ptr<RTCRemoteVideoRenderDelegate> renderDelegate_;
  std::shared_ptr<MirelRtcVideoSRManager> srRender_;
  std::shared_ptr<platform::media::PixelBuffer> nv12_sr_buffer_;
  std::function<uint64_t()> timeSource_;
  uint64_t last_render_time_ = 0;
  bool enableSR_ = false;
  bool visInited_ = false;
  float srTargetFps_ = 15;
  int64_t userId_ = 0;
  int rtcVideoViewMode_ = 0;
  int64_t renderStuckInterval_ = 600;
  platform::ui::Size videoResolution_;
};
