// The local media's recorder hook-up, the remote views' render reports and external renderers.
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RtcExternalVideoRender.h"
#include "sdk/capture/RTCCaptureController.h"
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"
#include "sdk/pipeline/RTCVideoBufferMultiInput.h"
#include "sdk/recorder/MRTCMediaRecorder.h"

namespace {
constexpr const char* kCameraTarget = "video";
}

// --- recorder ---

bool RTCVideoViewLocalMedia::recorderIsRecording() {
  return recorder_ && recorder_->state() == MRTCMediaRecorder::kRecording;
}

std::shared_ptr<MRTCMediaRecorder> RTCVideoViewLocalMedia::getOrCreateRecorder(
    std::shared_ptr<RTCExtensionFactory> extFactory) {
  // An existing recorder is returned as it is, and the factory passed in is then ignored.
  if (recorder_) return recorder_;
  recorder_ = std::make_shared<MRTCMediaRecorder>();
  recorder_->setExtFactory(std::move(extFactory));
  // Weak, since this object owns the recorder. Set before the recorder is handed out, so that its
  // video input can come back through mrtcMediaRecorder.
  recorder_->setPrivateDelegate(std::weak_ptr<MRTCMediaRecorderPrivateDelegate>(weak_from_this()));
  // The recorder takes the PCM frames from now on, in place of the application's receiver.
  mediaDevice_->setAudioRecordDelegate(recorder_);
  recorder_->setMediaRecorderAudioSessionDelegate(
      std::static_pointer_cast<MRTCMediaRecorderAudioSessionDelegate>(mediaDevice_));
  return recorder_;
}

void RTCVideoViewLocalMedia::destroyRecorder() {
  if (!recorder_) return;
  // The camera is detached first, so that it does not feed a recorder that is being destroyed.
  if (auto camera = controller(kCameraTarget)) {
    if (camera->recorder()) camera->setRecorder(nullptr);
  }
  // An explicit destroy is needed: recorder() hands out shared ownership, so resetting the pointer
  // alone might not end the recorder.
  recorder_->destroy();
  recorder_.reset();
}

void RTCVideoViewLocalMedia::recorderMuteCameraSource(bool mute) {
  if (recorder_) recorder_->muteCameraSource(mute);
}

void RTCVideoViewLocalMedia::detachRecorderFromCamera(int64_t localUserId) {
  // The camera feed is cut before the mix loses its source, so no new camera frame is sent towards
  // a source already removed.
  if (auto camera = controller(kCameraTarget)) camera->setRecorder(nullptr);
  if (recorder_) {
    if (auto mix = recorder_->videoMixNode()) mix->removeSource(localUserId);
  }
}

void RTCVideoViewLocalMedia::mrtcMediaRecorder(MRTCMediaRecorder&,
                                               std::shared_ptr<RTCVideoBufferInput> videoRecorderReady) {
  attachRecorderInput(videoRecorderReady);
}

void RTCVideoViewLocalMedia::attachRecorderInput(const std::shared_ptr<RTCVideoBufferInput>& input) {
  auto camera = controller(kCameraTarget);
  if (camera) camera->setRecorder(input);
  // The cast succeeds only for a mixing input; for a plain one the camera hook-up above is all
  // there is to do.
  auto mix = std::dynamic_pointer_cast<RTCVideoBufferMultiInput>(input);
  if (!mix || !recorder_) return;
  recorder_->setLocalUserId(localUserId_);
  if (camera) mix->addSource(localUserId_);
  // With a camera and viewUsers_ holding 7 and 9, the mix gets three sources: the local user, 7
  // and 9. Being a set, it names each user once.
  for (int64_t userId : viewUsers_) mix->addSource(userId);
}

// --- remote views ---

void RTCVideoViewLocalMedia::attachRemoteView(const std::shared_ptr<RTCRemoteVideoView>& view) {
  if (!view) return;
  auto previous = view->renderDelegate();
  // Attaching twice would store this object as its own previous delegate, and a drawn frame would
  // then be forwarded to itself without end. The cast picks the base whose address can be
  // compared.
  if (previous.get() == static_cast<RTCRemoteVideoRenderDelegate*>(this)) return;
  {
    std::lock_guard<std::mutex> lock(viewDelegatesMutex_);
    // Sweeps out entries whose delegate has gone, including views that had none when they were
    // attached.
    std::erase_if(viewDelegates_, [](const auto& entry) { return entry.second.expired(); });
    viewDelegates_[view.get()] = previous;
  }
  // Set after the map entry, so the first reported frame already finds the earlier delegate, and
  // outside the lock.
  view->setRenderDelegate(std::weak_ptr<RTCRemoteVideoRenderDelegate>(weak_from_this()));
}

void RTCVideoViewLocalMedia::remoteVideoViewDidRenderedFrame(RTCRemoteVideoView& view,
                                                             const std::shared_ptr<RtcVideoFrame>& frame) {
  if (!frame) return;
  const int64_t userId = view.userId();
  if (recorder_) {
    if (auto mix = recorder_->videoMixNode()) mix->inputVideoFrame(frame, userId);
  }
  std::shared_ptr<RTCRemoteVideoRenderDelegate> previous;
  {
    std::lock_guard<std::mutex> lock(viewDelegatesMutex_);
    auto it = viewDelegates_.find(&view);
    // Only the pointer is fetched under the lock; the call below runs without it, so a delegate
    // that attaches a view from its callback does not deadlock.
    if (it != viewDelegates_.end()) previous = it->second.lock();
  }
  if (previous) previous->remoteVideoViewDidRenderedFrame(view, frame);
}

// --- external renderers ---

void RTCVideoViewLocalMedia::addExternalRender(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                               std::weak_ptr<MirelRtcApiRenderDelegate> delegate, int64_t userId,
                                               bool statsDelegate) {
  if (!track) return;
  auto previous = externalRenders_.find(userId);
  // One renderer per user: the earlier one leaves the track before the new one joins, so frames
  // are not delivered twice.
  if (previous != externalRenders_.end()) track->removeRenderer(previous->second);
  auto render = RtcExternalVideoRender::initWithDelegate(std::move(delegate), userId);
  track->addRendererWithDelegate(render, statsDelegateFor(statsDelegate), userId);
  externalRenders_[userId] = render;
}

void RTCVideoViewLocalMedia::removeExternalRender(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                                  int64_t userId) {
  auto it = externalRenders_.find(userId);
  if (it == externalRenders_.end()) return;
  // Without a track the entry is still forgotten.
  if (track) track->removeRenderer(it->second);
  externalRenders_.erase(it);
}

void RTCVideoViewLocalMedia::resetExternalRenders() { externalRenders_.clear(); }
