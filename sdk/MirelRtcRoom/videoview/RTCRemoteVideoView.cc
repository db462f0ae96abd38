/*
 * Sits between a render view and the application's listeners and decides for each frame whether it
 * is drawn as it came or at twice its size. The render view calls in before a draw and again after
 * it. The two calls are linked by nv12_sr_buffer_: the first leaves it set when it returns an
 * enlarged frame, and the second clears it and keeps that frame from the render delegate. A
 * failure while enlarging never costs a picture, because the original frame is returned instead.
 */
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include <chrono>

#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/util/RTCLogging.h"

using platform::media::PixelBuffer;
using platform::media::PixelFormat;

namespace {

// The function-local static runs the registration once, however many views are created.
void RegisterSRProtocol() {
  static const bool registered = [] {
    RTCExtensionRegistry::shared().registerProtocol<MirelRtcVideoSRManager>(kRtcExtVideoSRManager);
    return true;
  }();
  (void)registered;
}

}  // namespace

// A shared_ptr must own the holder before setDelegate(), since the render view refers back to it
// weakly and so forms no cycle. srRender_ stays null when the factory yields no matching plug-in;
// enlargement then reports reason 2.
std::shared_ptr<RTCRemoteVideoView> RTCRemoteVideoView::initWithDelegate(
    std::weak_ptr<RTCRemoteVideoViewDelegate> delegate) {
  RegisterSRProtocol();
  auto view = std::shared_ptr<RTCRemoteVideoView>(new RTCRemoteVideoView());
  view->videoViewDelegate_ = std::move(delegate);
  view->videoView_ = MRTCVideoRenderView::create();
  view->videoView_->setDelegate(view);
  view->srRender_ = std::dynamic_pointer_cast<MirelRtcVideoSRManager>(
      RTCExtensionFactory::createInstanceForExtType(kRtcExtVideoSRManager));
  RTCLogInfo("RTCRemoteVideoView, srRender:%p", static_cast<void*>(view->srRender_.get()));
  return view;
}

RTCRemoteVideoView::~RTCRemoteVideoView() {
  visInited_ = false;
  RTCLogInfo("RTCRemoteVideoView dealloc!");
}

void RTCRemoteVideoView::setRtcVideoViewMode(int mode) {
  videoView_->setContentMode(mode);
  rtcVideoViewMode_ = mode;
}

// This is wall-clock time and can jump backwards, so callers must not assume that a later call
// returns a larger value.
uint64_t RTCRemoteVideoView::currentTime() const {
  if (timeSource_) return timeSource_();
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Reports from a view other than the current one are ignored. The size is stored before the
// callback, so a listener reading videoResolution() there gets the new value.
void RTCRemoteVideoView::videoViewDidChangeVideoSize(MRTCVideoRenderView& view, double width,
                                                     double height) {
  if (&view != videoView_.get()) return;
  videoResolution_ = {width, height};
  if (auto d = videoViewDelegate()) d->remoteVideoViewDidChangeVideoSize(*this, width, height);
}

void RTCRemoteVideoView::videoViewFrameRendered(MRTCVideoRenderView&,
                                                const std::shared_ptr<MCloudRTCVideoFrame>& frame) {
  // A callback below may drop the last outside reference to this holder; this one keeps it alive
  // until the method returns.
  auto keep = shared_from_this();
  auto listener = videoViewDelegate();
  if (listener && listener->implementsVideoRenderStuck()) {
    uint64_t now = currentTime();
    // Zero means no frame has been timed yet. The order test keeps the unsigned subtraction from
    // wrapping after the clock was set back. With the default threshold of 600, frames at 1000 and
    // 1700 report a gap of 700, while 1000 and 1600 report nothing.
    if (last_render_time_ != 0 && now > last_render_time_ &&
        static_cast<int64_t>(now - last_render_time_) > renderStuckInterval_) {
      listener->remoteVideoViewVideoRenderStuck(*this, static_cast<int64_t>(now - last_render_time_));
    }
    last_render_time_ = now;
  }
  if (nv12_sr_buffer_) {
    nv12_sr_buffer_.reset();  // an enlarged frame stays on screen only
    return;
  }
  auto delegate = renderDelegate();
  if (!delegate || !frame || !frame->buffer) return;
  const auto& pixels = frame->buffer->pixelBuffer();
  // Bi-planar frames are the engine's own buffers; planar ones are not handed on.
  if (!pixels || pixels->format() != PixelFormat::kNV12) return;
  // Nanoseconds become whole milliseconds on a scale of 1000: 41700000 gives 41, and the remainder
  // is dropped.
  auto out = RtcVideoFrame::frameWithPixelBuffer(
      pixels, platform::media::MediaTime::Make(frame->timeStampNs / 1000000, 1000));
  if (out) delegate->remoteVideoViewDidRenderedFrame(*this, out);
}

void RTCRemoteVideoView::reportSR(int reason) {
  auto listener = videoViewDelegate();
  if (listener && listener->implementsSuperResolutionEnabled()) {
    listener->remoteVideoViewSuperResolutionEnabled(*this, false, reason);
  }
}

std::shared_ptr<MCloudRTCVideoFrame> RTCRemoteVideoView::videoViewFramePreRender(
    MRTCVideoRenderView&, const std::shared_ptr<MCloudRTCVideoFrame>& frame) {
  if (!enableSR_ || !frame) return frame;
  auto keep = shared_from_this();
  // The flag is set only after create() succeeds, so a failed start is tried again, and reported
  // again, with the next frame.
  if (!visInited_) {
    if (!srRender_ || !srRender_->create()) {
      reportSR(2);
      return frame;
    }
    visInited_ = true;
  }
  if (!srRender_) {
    reportSR(2);
    return frame;
  }
  int w = frame->width(), h = frame->height();
  float expected = srRender_->probeExpectedFpsForWidth(w, h, srTargetFps_);
  // Zero or less means the plug-in does not know, and the frame goes on to be enlarged. Against a
  // target of 15, an answer of 12 skips this frame with reason 1; the next frame is probed afresh,
  // as enableSR_ stays on.
  if (expected > 0 && expected < srTargetFps_) {
    RTCLogInfo("disable sr automatically since expect fps %f is too low", expected);
    reportSR(1);
    return frame;
  }
  auto source = frame->buffer ? frame->buffer->pixelBuffer() : nullptr;
  if (!source || source->format() != PixelFormat::kNV12) return frame;
  auto start = std::chrono::steady_clock::now();

  // The plug-in works on three separate planes, so the interleaved chroma is split first and
  // merged again after the enlargement.
  auto planar = PixelBuffer::Create(PixelFormat::kI420, w, h);
  if (!planar || libyuv::NV12ToI420(source->planeData(0), source->planeStride(0),
                                    source->planeData(1), source->planeStride(1),
                                    planar->planeData(0), planar->planeStride(0),
                                    planar->planeData(1), planar->planeStride(1),
                                    planar->planeData(2), planar->planeStride(2), w, h) != 0) {
    reportSR(2);
    return frame;
  }
  auto enlarged = PixelBuffer::Create(PixelFormat::kI420, 2 * w, 2 * h);
  std::optional<bool> done = enlarged ? srRender_->videoSR(planar, enlarged) : std::optional<bool>(false);
  // An empty answer and false both fall back to the original frame, but reason 2 is reported only
  // if the engine is running.
  if (!done.value_or(false)) {
    if (srRender_->isSrEngineInited()) reportSR(2);
    return frame;
  }
  nv12_sr_buffer_ = PixelBuffer::Create(PixelFormat::kNV12, 2 * w, 2 * h);
  if (!nv12_sr_buffer_ ||
      libyuv::I420ToNV12(enlarged->planeData(0), enlarged->planeStride(0), enlarged->planeData(1),
                         enlarged->planeStride(1), enlarged->planeData(2), enlarged->planeStride(2),
                         nv12_sr_buffer_->planeData(0), nv12_sr_buffer_->planeStride(0),
                         nv12_sr_buffer_->planeData(1), nv12_sr_buffer_->planeStride(1), 2 * w,
                         2 * h) != 0) {
    // A buffer left set here would make videoViewFrameRendered() take the original frame for an
    // enlarged one and not hand it on.
    nv12_sr_buffer_.reset();
    reportSR(2);
    return frame;
  }
  // Copying the frame keeps its time stamp and other fields, and swapping the buffer on the copy
  // leaves the caller's frame untouched. A 640x360 input leaves with a 1280x720 buffer.
  auto out = std::make_shared<MCloudRTCVideoFrame>(*frame);
  out->buffer = std::make_shared<MCloudRTCCVPixelBuffer>(nv12_sr_buffer_);
  auto cost = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  RTCLogInfo("SR process one frame end cost %dms", static_cast<int>(cost.count()));
  reportSR(0);
  return out;
}
