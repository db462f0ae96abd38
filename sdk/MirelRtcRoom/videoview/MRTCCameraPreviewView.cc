#include "sdk/MirelRtcRoom/videoview/MRTCCameraPreviewView.h"

#include "sdk/MirelRtcRoom/videoview/MRTCVideoRenderView.h"
#include "sdk/util/RTCLogging.h"

std::shared_ptr<MRTCCameraPreviewView> MRTCCameraPreviewView::initWithFrame(
    const platform::ui::Rect& frame) {
  auto view = std::shared_ptr<MRTCCameraPreviewView>(new MRTCCameraPreviewView());
  view->setFrame(frame);
  view->displayLayer_ = std::make_shared<RTCSampleBufferDisplayLayer>();
  view->displayLayer_->setContentMode(platform::ui::kScaleAspectFill);
  view->displayLayer_->setClipsToBounds(true);
  view->displayLayer_->setFrame(view->bounds());
  view->insertSubview(view->displayLayer_, 0);
  view->setCameraFace(true);
  return view;
}

MRTCCameraPreviewView::~MRTCCameraPreviewView() { RTCLogInfo("MRTCCameraPreviewView dealloc!"); }

void MRTCCameraPreviewView::setCameraFace(bool front) {
  cameraFace_ = front;
  displayLayer_->setMirrored(front);
}

static int ContentModeForGravity(int gravity) {
  switch (gravity) {
    case MRTCCameraPreviewView::kResizeAspect:
      return platform::ui::kScaleAspectFit;
    case MRTCCameraPreviewView::kResizeAspectFill:
      return platform::ui::kScaleAspectFill;
    default:
      return platform::ui::kScaleToFill;
  }
}

void MRTCCameraPreviewView::setVideoGravity(int gravity) {
  videoGravity_ = gravity;
  displayLayer_->setContentMode(ContentModeForGravity(gravity));
}

void MRTCCameraPreviewView::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                                            RTCVideoBufferOutput*) {
  if (enabled_) displayLayer_->inputVideoFrame(frame);
}

void MRTCCameraPreviewView::layoutSubviews() { displayLayer_->setFrame(bounds()); }

void MRTCCameraPreviewView::snapshot(
    const std::function<void(std::shared_ptr<platform::media::PixelBuffer>, int)>& completion) {
  if (!completion) return;
  auto sample = displayLayer_->buffer();
  completion(sample ? MRTCCopyPixelBuffer(sample->pixelBuffer) : nullptr, 0);
}
