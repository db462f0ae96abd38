#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

#include <typeinfo>

#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/capture/MirelCameraController.h"
#include "sdk/capture/MirelRtcRTCCameraVideoCapturer.h"
#include "sdk/capture/RTCCaptureController.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

namespace {
constexpr const char* kCameraTarget = "video";
}

void RTCVideoViewLocalMedia::installIfNone() {
  auto current = MirelRtcRoomApiLocalMedia::make();
  if (typeid(*current) != typeid(MirelRtcRoomApiLocalMedia)) return;
  MirelRtcRoomApiLocalMedia::setMaker([] { return std::make_shared<RTCVideoViewLocalMedia>(); });
  // The session's capturers: the camera (a synthetic one on a machine without a camera) and
  // its capture controller.
  RTCClientCaptureHooks hooks;
  hooks.asVideoCapturer = [](const std::shared_ptr<MirelMediaCapturer>& capturer) {
    return std::dynamic_pointer_cast<MirelVideoCapturer>(capturer);
  };
  hooks.makeCameraCapturer = [](int64_t videoBgPushMode) -> std::shared_ptr<MirelVideoCapturer> {
    auto camera = MirelRtcRTCCameraVideoCapturer::init();
    if (camera) camera->setVideoBgPushMode(videoBgPushMode);
    return camera;
  };
  hooks.setFpsAndResolution = [](const std::shared_ptr<MirelVideoCapturer>& capturer, int fps,
                                 int width, int height) {
    capturer->setFps(fps);
    capturer->setResolution({width, height});
  };
  hooks.configureCameraController = [](const std::shared_ptr<MirelVideoCapturer>& capturer,
                                       bool usingFrontCamera, int64_t orientation, bool autoUpdate) {
    auto camera = std::dynamic_pointer_cast<MirelCameraController>(capturer);
    if (!camera) return;
    if (!usingFrontCamera) camera->switchCamera();
    camera->setOutputOrientation(orientation);
    camera->setEnableAutoUpdateOrientation(autoUpdate);
  };
  hooks.makeCaptureController = [](const std::shared_ptr<MirelVideoCapturer>& capturer,
                                   const std::shared_ptr<MCloudRTCVideoSource>& source) {
    return RTCCaptureController::initWithCapturer(capturer, source);
  };
  RTCClient::setCaptureHooks(std::move(hooks));
}

std::shared_ptr<MRTCCameraPreviewView> RTCVideoViewLocalMedia::preview() const {
  return localView_ ? localView_->videoView() : nullptr;
}

void RTCVideoViewLocalMedia::didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                                               std::shared_ptr<RTCCaptureController> controller,
                                               const std::string& mediaTarget, const CaptureSetup& setup) {
  if (!controller) return;
  if (mediaTarget == kCameraTarget) {
    stopCaptureController(kCameraTarget);
    camera_ = std::move(capturer);
    controller->setPreview(preview());
    controller->setExtFactory(setup.extFactory);
    controller->setEnableBeauty(setup.enableBeauty);
    controller->setEnableVideoprocess(setup.enableVideoProcess);
  }
  controllers_[mediaTarget] = controller;
  controller->startCapture();
}

bool RTCVideoViewLocalMedia::hasCaptureController(const std::string& mediaTarget) {
  return controllers_.count(mediaTarget) > 0;
}

void RTCVideoViewLocalMedia::stopCaptureController(const std::string& mediaTarget) {
  auto it = controllers_.find(mediaTarget);
  if (it != controllers_.end()) it->second->stopCapture();
}

void RTCVideoViewLocalMedia::removeCaptureController(const std::string& mediaTarget) {
  controllers_.erase(mediaTarget);
}

void RTCVideoViewLocalMedia::stopAllCaptureControllers() {
  for (auto& [target, controller] : controllers_) controller->stopCapture();
}

void RTCVideoViewLocalMedia::startCameraCapture() {
  auto it = controllers_.find(kCameraTarget);
  if (it != controllers_.end()) it->second->startCapture();
}

void RTCVideoViewLocalMedia::stopCameraCapture() { stopCaptureController(kCameraTarget); }

void RTCVideoViewLocalMedia::dropCameraCapturer() {
  stopCameraCapture();
  camera_.reset();
}

void RTCVideoViewLocalMedia::setLocalVideoView(std::shared_ptr<RTCLocalVideoView> view) {
  localView_ = std::move(view);
  auto it = controllers_.find(kCameraTarget);
  if (it != controllers_.end()) it->second->setPreview(preview());
}

void RTCVideoViewLocalMedia::setPreviewEnabled(bool enabled) {
  if (auto p = preview()) p->setEnabled(enabled);
}

void RTCVideoViewLocalMedia::setPreviewCameraFace(bool front) {
  if (auto p = preview()) p->setCameraFace(front);
}

bool RTCVideoViewLocalMedia::hasPreview() { return preview() != nullptr; }

bool RTCVideoViewLocalMedia::snapshotPreview(
    std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) {
  auto p = preview();
  if (!p) return false;
  p->snapshot([c](std::shared_ptr<platform::media::PixelBuffer> image, int) {
    if (c) c(std::move(image));
  });
  return true;
}

void RTCVideoViewLocalMedia::bindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                       const std::shared_ptr<RTCRemoteVideoView>& view, int64_t,
                                       bool, bool) {
  if (track && view) track->addRenderer(view->renderer());
}

void RTCVideoViewLocalMedia::unbindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                         const std::shared_ptr<RTCRemoteVideoView>& view, int64_t,
                                         bool) {
  if (track && view) track->removeRenderer(view->renderer());
}

bool RTCVideoViewLocalMedia::snapshotRemoteView(
    const std::shared_ptr<RTCRemoteVideoView>& view,
    std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) {
  if (!view) return false;
  view->renderView()->snapshot([c](std::shared_ptr<platform::media::PixelBuffer> image, int) {
    if (c) c(std::move(image));
  });
  return true;
}
