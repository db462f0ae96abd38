#pragma once

#include <cstdint>
#include <memory>

class RTCRemoteVideoView;
class RtcVideoFrame;

// The application's listener of a remote view; main thread.
class RTCRemoteVideoViewDelegate {
 public:
  virtual ~RTCRemoteVideoViewDelegate() = default;
  // The video size changed.
  virtual void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView& view, double width,
                                                 double height) = 0;
  // Optional: a gap between two drawn frames above the view's threshold. A listener that
  // implements it answers true in implementsVideoRenderStuck; without it the view keeps no
  // frame times.
  virtual void remoteVideoViewVideoRenderStuck(RTCRemoteVideoView& view, int64_t gapMs) {}
  virtual bool implementsVideoRenderStuck() const { return false; }
  // Optional (implementsSuperResolutionEnabled): super-resolution reports, reason 0 enlarged,
  // 1 the plug-in expects too low a frame rate, 2 unavailable or failed.
  virtual void remoteVideoViewSuperResolutionEnabled(RTCRemoteVideoView& view, bool enabled,
                                                     int reason) {}
  virtual bool implementsSuperResolutionEnabled() const { return false; }
};

// Receives every drawn remote frame (the facade, for the recorder's mix); main thread.
class RTCRemoteVideoRenderDelegate {
 public:
  virtual ~RTCRemoteVideoRenderDelegate() = default;
  virtual void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView& view,
                                               const std::shared_ptr<RtcVideoFrame>& frame) = 0;
};
