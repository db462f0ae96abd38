#pragma once

#include <memory>

#include "sdk/MirelRtcRoom/videoview/MRTCCameraPreviewView.h"

// Holds the local preview; the application places videoView() in its view tree and hands the
// holder to the facade (setLocalDisplay). Main thread.
class RTCLocalVideoView {
 public:
  // The argument is not used.
  static std::shared_ptr<RTCLocalVideoView> initWithDelegate(const void* delegate = nullptr);

  const std::shared_ptr<MRTCCameraPreviewView>& videoView() const { return videoView_; }
  void setVideoView(std::shared_ptr<MRTCCameraPreviewView> view) { videoView_ = std::move(view); }

 private:
  std::shared_ptr<MRTCCameraPreviewView> videoView_;
};
