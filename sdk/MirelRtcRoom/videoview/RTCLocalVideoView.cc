/*
 * Builds a holder around a new camera preview that starts with an empty frame and keeps the
 * picture's proportions.
 */
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"

std::shared_ptr<RTCLocalVideoView> RTCLocalVideoView::initWithDelegate(const void*) {
  auto holder = std::make_shared<RTCLocalVideoView>();
  holder->videoView_ = MRTCCameraPreviewView::initWithFrame({});
  holder->videoView_->setVideoGravity(MRTCCameraPreviewView::kResizeAspect);
  return holder;
}
