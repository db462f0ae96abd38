/*
 * Connects capture, local preview, remote views and the recorder for a session. Installing it
 * registers a maker for the object and the hooks through which capturers and their controllers are
 * built. Each new controller then arrives in didCreateCapturer(), which replaces the earlier one
 * for its media target, configures it if it is the camera's, and starts it. The controller table
 * is shared state behind controllersMutex_, and controllers are started and stopped with that
 * mutex released. Remote tracks are bound to and unbound from views here, which also keeps the
 * recorder's mix sources in step.
 */
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/capture/MirelCameraController.h"
#include "sdk/capture/MirelRtcRTCCameraVideoCapturer.h"
#include "sdk/capture/RTCCaptureController.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"
#include "sdk/MirelRtcRoom/videoview/RtcExternalVideoRender.h"
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"
#include "sdk/recorder/MRTCMediaRecorder.h"

namespace {
constexpr const char* kCameraTarget = "video";
}

// An existing maker wins: neither the maker nor the capture hooks are replaced then, so repeated
// calls change nothing.
void RTCVideoViewLocalMedia::installIfNone() {
  if (MirelRtcRoomApiLocalMedia::hasMaker()) return;
  MirelRtcRoomApiLocalMedia::setMaker([] { return std::make_shared<RTCVideoViewLocalMedia>(); });
  // The session's capturers: the camera (a synthetic one on a machine without a camera) and
  // its capture controller.
  RTCClientCaptureHooks hooks;
  hooks.asVideoCapturer = [](const std::shared_ptr<MirelMediaCapturer>& capturer) {
    return std::dynamic_pointer_cast<MirelVideoCapturer>(capturer);
  };
  // The result may be null when no camera capturer can be made; the push mode is then skipped.
  hooks.makeCameraCapturer = [](int64_t videoBgPushMode) -> std::shared_ptr<MirelVideoCapturer> {
    auto camera = MirelRtcRTCCameraVideoCapturer::init();
    if (camera) camera->setVideoBgPushMode(videoBgPushMode);
    return camera;
  };
  hooks.setFpsAndResolution = [](const std::shared_ptr<MirelVideoCapturer>& capturer, int fps,
                                 int width, int height) {
    capturer->setFps(fps);
    capturer->setResolution({static_cast<double>(width), static_cast<double>(height)});
  };
  hooks.configureCameraController = [](const std::shared_ptr<MirelVideoCapturer>& capturer,
                                       bool usingFrontCamera, int64_t orientation, bool autoUpdate) {
    auto camera = std::dynamic_pointer_cast<MirelCameraController>(capturer);
    if (!camera) return;
    // The camera is switched only when the back one is wanted, so the capturer is taken to start
    // on the front one. Capturers that are not camera controllers are left alone.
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

RTCVideoViewLocalMedia::RTCVideoViewLocalMedia()
    : mediaDevice_(std::make_shared<MirelRtcRoomMediaDevice>()) {}

RTCVideoViewLocalMedia::~RTCVideoViewLocalMedia() {
  if (recorder_) recorder_->destroy();
}

std::shared_ptr<MRTCCameraPreviewView> RTCVideoViewLocalMedia::preview() const {
  return localView_ ? localView_->videoView() : nullptr;
}

// Takes the mutex itself, so it must not be called with controllersMutex_ held. The returned
// shared_ptr keeps the controller usable after the lock is released, even if its entry is erased
// meanwhile.
std::shared_ptr<RTCCaptureController> RTCVideoViewLocalMedia::controller(
    const std::string& mediaTarget) const {
  std::lock_guard<std::mutex> lock(controllersMutex_);
  auto it = controllers_.find(mediaTarget);
  return it == controllers_.end() ? nullptr : it->second;
}

// The order matters: the old capture is stopped first, the new controller is configured and stored
// next, and capture starts last, so the first frames already meet the preview, beauty and
// processor settings. A null controller leaves the current one running.
void RTCVideoViewLocalMedia::didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                                               std::shared_ptr<RTCCaptureController> controller,
                                               const std::string& mediaTarget, const CaptureSetup& setup) {
  if (!controller) return;
  if (mediaTarget == kCameraTarget) {
    // Dropping the camera stops its controller but leaves the table entry, which the next block
    // removes. That block also covers a controller whose camera the media device no longer sees.
    if (hasCameraCapturer()) dropCameraCapturer();
    if (auto previous = this->controller(kCameraTarget)) {
      previous->stopCapture();
      std::lock_guard<std::mutex> lock(controllersMutex_);
      controllers_.erase(kCameraTarget);
    }
    mediaDevice_->setCameraCapturer(capturer);
    auto cameraController = std::dynamic_pointer_cast<MirelCameraController>(capturer);
    mediaDevice_->setCameraController(cameraController);
    if (cameraController) setPreviewCameraFace(cameraController->usingFrontCamera());
    // The preview may be null here; setLocalVideoView() passes one on later.
    controller->setPreview(preview());
    controller->setExtFactory(setup.extFactory);
    controller->setEnableBeauty(setup.enableBeauty);
    controller->setCustomProcessor(customProcessor_);
    controller->setEnableVideoprocess(setup.enableVideoProcess);
    localUserId_ = setup.localUserId;
    if (recorderIsRecording()) {
      {
        // Stored ahead of the common step below, so that a lookup made while the recorder is being
        // attached finds the new controller. The inner scope frees the mutex before that call.
        std::lock_guard<std::mutex> lock(controllersMutex_);
        controllers_[mediaTarget] = controller;
      }
      attachRecorderInput(recorder_->videoRecorder());
    }
  } else if (auto previous = this->controller(mediaTarget); previous && previous->capturer() != capturer) {
    // A started controller and its pipeline hold each other: the one replaced is let go.
    previous->stopCapture();
  }
  {
    std::lock_guard<std::mutex> lock(controllersMutex_);
    controllers_[mediaTarget] = controller;
  }
  controller->startCapture();
}

bool RTCVideoViewLocalMedia::hasCaptureController(const std::string& mediaTarget) {
  std::lock_guard<std::mutex> lock(controllersMutex_);
  return controllers_.count(mediaTarget) > 0;
}

// The entry stays in the table, so a stopped camera can be started again by startCameraCapture().
// An unknown target is ignored.
void RTCVideoViewLocalMedia::stopCaptureController(const std::string& mediaTarget) {
  if (auto c = controller(mediaTarget)) c->stopCapture();
}

// Erases the entry without stopping it. Stop the controller first, or it and its pipeline keep
// each other alive with no entry left to reach them by.
void RTCVideoViewLocalMedia::removeCaptureController(const std::string& mediaTarget) {
  std::lock_guard<std::mutex> lock(controllersMutex_);
  controllers_.erase(mediaTarget);
}

void RTCVideoViewLocalMedia::stopAllCaptureControllers() {
  std::map<std::string, std::shared_ptr<RTCCaptureController>> controllers;
  {
    std::lock_guard<std::mutex> lock(controllersMutex_);
    // The copy also keeps each controller alive during its stop, and working on it leaves the
    // mutex free for code that a stop calls back into.
    controllers = controllers_;  // a stop may change the table
  }
  for (auto& [target, controller] : controllers) controller->stopCapture();
  std::lock_guard<std::mutex> lock(controllersMutex_);
  controllers_.clear();  // the next session brings its own
}

void RTCVideoViewLocalMedia::startCameraCapture() {
  if (auto c = controller(kCameraTarget)) c->startCapture();
}

void RTCVideoViewLocalMedia::stopCameraCapture() { stopCaptureController(kCameraTarget); }

// The capture controller owns the camera; the media device only sees it while it lives.
bool RTCVideoViewLocalMedia::hasCameraCapturer() { return mediaDevice_->cameraCapturer() != nullptr; }

// The media device's reference is cleared last, because it is how the camera to stop is found. The
// controller's table entry remains.
void RTCVideoViewLocalMedia::dropCameraCapturer() {
  if (auto camera = mediaDevice_->cameraCapturer()) camera->stopCapture();
  // A started controller and its pipeline hold each other until stopped.
  stopCameraCapture();
  mediaDevice_->setCameraCapturer(nullptr);
}

// Null is allowed and detaches the preview from a running camera. Without a camera controller the
// view is just kept, and didCreateCapturer() hands its preview over later.
void RTCVideoViewLocalMedia::setLocalVideoView(std::shared_ptr<RTCLocalVideoView> view) {
  localView_ = std::move(view);
  if (auto c = controller(kCameraTarget)) c->setPreview(preview());
}

void RTCVideoViewLocalMedia::setPreviewEnabled(bool enabled) {
  if (auto p = preview()) p->setEnabled(enabled);
}

void RTCVideoViewLocalMedia::setPreviewCameraFace(bool front) {
  if (auto p = preview()) p->setCameraFace(front);
}

bool RTCVideoViewLocalMedia::hasPreview() { return preview() != nullptr; }

// False means there is no preview and the callback will not be called. On true the image may still
// be null, since the snapshot's result code is dropped.
bool RTCVideoViewLocalMedia::snapshotPreview(
    std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) {
  auto p = preview();
  if (!p) return false;
  p->snapshot([c](std::shared_ptr<platform::media::PixelBuffer> image, int) {
    if (c) c(std::move(image));
  });
  return true;
}

// Returns an empty reference when statistics are off or the facade is already gone; the facade is
// never kept alive by it.
std::weak_ptr<RTCReceivedVideoStatsDelegate> RTCVideoViewLocalMedia::statsDelegateFor(bool on) const {
  if (!on) return {};
  return std::weak_ptr<RTCReceivedVideoStatsDelegate>(facade_.lock());
}

// The user id is set before the renderer is attached, so callbacks for the first frame already
// carry it. A recorder source is noted in viewUsers_ even while there is no recorder or mix node
// to add it to.
void RTCVideoViewLocalMedia::bindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                       const std::shared_ptr<RTCRemoteVideoView>& view,
                                       int64_t userId, bool statsDelegate, bool recorderSource) {
  if (!track || !view) return;
  view->setUserId(userId);
  track->addRendererWithDelegate(view->renderer(), statsDelegateFor(statsDelegate), userId);
  if (recorderSource) {
    viewUsers_.insert(userId);
    if (recorder_ && recorder_->videoMixNode()) recorder_->videoMixNode()->addSource(userId);
  }
}

void RTCVideoViewLocalMedia::unbindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                         const std::shared_ptr<RTCRemoteVideoView>& view,
                                         int64_t userId, bool recorderSource) {
  if (!track || !view) return;
  // Detach before clearing: a track still attached could deliver another frame after the null one
  // and bring the old picture back.
  track->removeRenderer(view->renderer());
  // The view lets go of the last picture (a user who left, a session that ended).
  if (auto renderer = view->renderer()) renderer->renderFrame(nullptr);
  // Pass the same user id and recorderSource as in bindTrack(), otherwise the user stays in
  // viewUsers_ and in the mix.
  if (recorderSource) {
    viewUsers_.erase(userId);
    if (recorder_ && recorder_->videoMixNode()) recorder_->videoMixNode()->removeSource(userId);
  }
}

// False means no view and no callback. Before the first drawn frame the result is true and the
// callback receives a null image; code 512 is not passed on.
bool RTCVideoViewLocalMedia::snapshotRemoteView(
    const std::shared_ptr<RTCRemoteVideoView>& view,
    std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) {
  if (!view) return false;
  view->renderView()->snapshot([c](std::shared_ptr<platform::media::PixelBuffer> image, int) {
    if (c) c(std::move(image));
  });
  return true;
}
