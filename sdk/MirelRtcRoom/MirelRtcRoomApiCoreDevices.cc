// Camera, audio, plug-in and capture controls.
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"
#include "sdk/util/RTCLogging.h"

namespace {
// Controls the local camera, microphone, loudspeaker, plug-ins and external audio devices of a
// room. Many calls store a flag in clientData_, settings_ or apiData_, tell the session behind
// rtcClient() if there is one, and let localMedia_ or the shared audio session apply the change.
// Stored values therefore hold without a session, while requests addressed to the session alone
// are dropped then. Loudspeaker routing turns on apiData_->portOverride, shared by the toggle, the
// preset and the sound mode. The extension managers come from one extFactory_, which the capture
// path or the recorder creates on first need.
constexpr const char* kVideo = "video";
constexpr const char* kAudio = "audio";
}  // namespace

// --- camera ---

void MirelRtcRoomApiCore::switchCamera() {
  if (rtcClient()) rtcClient()->reportRoomEventInfo("SWITCH_CAMERA");
  // With no controller nothing can flip, so the preview and the stored face must stay as they are.
  if (!localMedia_->hasCameraController()) return;
  // Read before the switch: the preview and the settings both need the opposite of the old face.
  bool front = localMedia_->cameraUsingFrontCamera();
  localMedia_->cameraSwitch();
  localMedia_->setPreviewCameraFace(!front);
  // The settings follow, so that setCameraFace and the next session's camera see the face in use.
  settings_->setUsingFrontCamera(!front);
}

// Works before any login, since a missing session is created here. The second test of rtcClient()
// covers the case that creation left none, and a capturer that already exists is reused.
void MirelRtcRoomApiCore::startPreview() {
  if (!rtcClient()) createRtcClient();
  if (!localMedia_->hasCameraCapturer() && rtcClient()) rtcClient()->createCameraCapturer();
  localMedia_->startCameraCapture();
}

void MirelRtcRoomApiCore::stopPreview() {
  localMedia_->stopCameraCapture();
}

void MirelRtcRoomApiCore::muteCamera(bool enable) {
  // A repeated request ends here, so the event is not reported twice and the stream is not touched
  // again.
  if (clientData_->isEnableCamera == enable) return;
  if (rtcClient()) rtcClient()->reportRoomEventInfo("MUTE_CAMERA");
  clientData_->isEnableCamera = enable;
  if (rtcClient()) rtcClient()->enableMediaStreaming(enable, kVideo);
  localMedia_->setPreviewEnabled(enable);
  // The recorder takes a mute flag, not an enable flag, hence the inversion: enable = false passes
  // true.
  localMedia_->recorderMuteCameraSource(!enable);
}

// cameraSwitch takes no face, so the comparison with the stored face decides whether a switch is
// due. That works only while settings_ matches the camera, which is why switchCamera updates it
// too.
void MirelRtcRoomApiCore::setCameraFace(bool front) {
  if (settings_->usingFrontCamera() == front) return;
  settings_->setUsingFrontCamera(front);
  localMedia_->cameraSwitch();
  localMedia_->setPreviewCameraFace(front);
}

void MirelRtcRoomApiCore::cameraFocusWithPoint(MirelRtcRoomApiPoint point,
                                               MirelRtcRoomApiSize planeSize) {
  if (planeSize.width <= 0 || planeSize.height <= 0) return;  // no view size, no sensor point
  // Turns the view point into fractions with the axes swapped and the horizontal one reversed. The
  // view's origin (0, 0) becomes (0, 1), and its far corner (width, height) becomes (1, 0).
  localMedia_->cameraSetFocusPoint(point.y / planeSize.height, 1 - point.x / planeSize.width);
}

// The choice is stored as 1 or 0 in the settings and also applied to the current camera.
void MirelRtcRoomApiCore::enableCameraAutoUpdateOrientation(bool enable) {
  settings_->setCameraAutoUpdateOrientation(enable ? 1 : 0);
  localMedia_->cameraSetEnableAutoUpdateOrientation(enable);
}

void MirelRtcRoomApiCore::setCameraOutputOrientation(int64_t orientation) {
  settings_->setCameraOutputOrientation(orientation);
  localMedia_->cameraSetOutputOrientation(orientation);
}

// --- capture hand-over ---

std::shared_ptr<MirelMediaCapturer> MirelRtcRoomApiCore::getCustomCapturerForMediaTarget(
    const std::string& mediaTarget) {
  return localMedia_->customCapturerForMediaTarget(mediaTarget);
}

// Bundles the plug-in factory, the beauty and video processing flags and the user id for local
// media. The flags are read at this moment, so they must be set in clientData_ before the capturer
// is created to count for this setup.
void MirelRtcRoomApiCore::didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                                            std::shared_ptr<RTCCaptureController> captureController,
                                            const std::string& mediaTarget) {
  MirelRtcRoomApiLocalMedia::CaptureSetup setup;
  if (!extFactory_) extFactory_ = std::make_shared<RTCExtensionFactory>();
  setup.extFactory = extFactory_;
  setup.enableBeauty = clientData_->enableBeauty;
  setup.enableVideoProcess = clientData_->enableVideoProcess;
  setup.localUserId = clientData_->userId;
  localMedia_->didCreateCapturer(std::move(capturer), std::move(captureController), mediaTarget,
                                 setup);
}

// --- capturers, processor, plug-ins ---

void MirelRtcRoomApiCore::setVideoCapturer(std::shared_ptr<MirelMediaCapturer> capturer) {
  setMediaCapturer(std::move(capturer), kVideo);
}

void MirelRtcRoomApiCore::setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer,
                                           const std::string& mediaTarget) {
  // A null capturer or an empty target is ignored, so this call cannot be used to remove a
  // capturer.
  if (!capturer || mediaTarget.empty()) return;
  localMedia_->setMediaCapturer(std::move(capturer), mediaTarget);
}

void MirelRtcRoomApiCore::setVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) {
  // Null is refused and logged, which leaves a processor set earlier in place.
  if (!processor) {
    RTCLogError("[RTC] setVideoProcessor error: not MirelVideoBufferNode: %s", "nil");
    return;
  }
  localMedia_->setCustomVideoProcessor(std::move(processor));
}

// Looks the manager up without creating the factory, so the result is null until something else
// has made extFactory_. The two getters below behave the same way.
std::shared_ptr<RTCExtensionObject> MirelRtcRoomApiCore::getRtcBeautyManager() const {
  return extFactory_ ? extFactory_->getInstanceForExtType(kRtcExtBeautyManager) : nullptr;
}

std::shared_ptr<RTCExtensionObject> MirelRtcRoomApiCore::getRtcVideoProcessManager() const {
  return extFactory_ ? extFactory_->getInstanceForExtType(kRtcExtVideoProcessManager) : nullptr;
}

std::shared_ptr<RTCExtensionObject> MirelRtcRoomApiCore::getRtcAudioProcessManager() const {
  return extFactory_ ? extFactory_->getInstanceForExtType(kRtcExtAudioProcessManager) : nullptr;
}

// Unlike the manager getters, this creates the factory when it is missing. A capturer created
// later then shares that factory instead of getting its own.
std::shared_ptr<MRTCMediaRecorder> MirelRtcRoomApiCore::getRtcMediaRecorder() {
  if (!extFactory_) extFactory_ = std::make_shared<RTCExtensionFactory>();
  return localMedia_->getOrCreateRecorder(extFactory_);
}

// --- audio ---

void MirelRtcRoomApiCore::setAudioFrameDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> d) {
  localMedia_->setAudioRecordDelegate(std::move(d));
}

void MirelRtcRoomApiCore::setAudioSessionDelegate(
    std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> d) {
  localMedia_->setAudioSessionDelegate(std::move(d));
}

void MirelRtcRoomApiCore::setAudioExternalDeviceDelegate(
    std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> d) {
  // Only stored here; createExternalRecord and createExternalPlayer read it when they run, so it
  // has to be set before them.
  audioExternalDelegate_ = d;
}

// Sets a disable flag on the process-wide audio session, hence the inversion. The result is 0 in
// both cases.
int MirelRtcRoomApiCore::enableLocalAudio(bool enable) {
  MCloudRTCAudioSession::sharedInstance().setDisableAudioLocalCapture(!enable);
  return 0;
}

void MirelRtcRoomApiCore::muteMicphone(bool mute) {
  // The two flags have opposite meanings, so unequal values mean nothing is to be done: mute =
  // true with isEnableMicphone = false is already muted.
  if (mute != clientData_->isEnableMicphone) return;  // already in the asked state
  if (rtcClient()) rtcClient()->reportRoomEventInfo("MUTE_MICPHONE");
  clientData_->isEnableMicphone = !mute;
  if (rtcClient()) {
    // The session's own client data gets the flag as well, before its audio stream is changed.
    if (auto copy = rtcClient()->clientData()) copy->isEnableMicphone = !mute;
    rtcClient()->enableMediaStreaming(!mute, kAudio);
  }
  // Runs with or without a session, so the microphone is muted on the audio session even before
  // login.
  MCloudRTCAudioSession::sharedInstance().setIsMicphoneMute(mute);
}

void MirelRtcRoomApiCore::muteSpeaker(bool mute) {
  MCloudRTCAudioSession::sharedInstance().setIsAudioSpeakerMute(mute);
}

// Reconfigures the audio session for the given route but leaves apiData_->portOverride alone, so
// switchLoundSpeaker still toggles from the value recorded before.
void MirelRtcRoomApiCore::switchAudioCategaryWithSpeaker(bool speaker) {
  RTCLogInfo("switchAudioCategaryWithSpeaker:%d", speaker);
  localMedia_->configAudioSessionWithOverride(
      speaker ? RtcRoomApiData::kRtcPortOverrideSpeaker : 0, clientData_->enableRecord,
      clientData_->enablePlayStereo, !clientData_->disableAudioMixWithOthers,
      static_cast<double>(clientData_->audioSampleRate), nullptr);
}

void MirelRtcRoomApiCore::switchLoundSpeaker() {
  if (rtcClient()) rtcClient()->reportRoomEventInfo("SWITCH_LOUDSPEAKER");
  const uint64_t current = apiData_->portOverride;
  RTCLogInfo("[Audio] switchLoundSpeaker, %s", current != 0 ? "default" : "speaker");
  // Any nonzero override counts as speaker and goes back to 0; 0 goes to the speaker value.
  const uint64_t next = current != 0 ? 0 : RtcRoomApiData::kRtcPortOverrideSpeaker;
  // The completion may run after this object is gone, so it holds a weak reference and then does
  // nothing.
  std::weak_ptr<MirelRtcRoomApiCore> weak = weak_from_this();
  localMedia_->configAudioSessionWithOverride(
      next, clientData_->enableRecord, clientData_->enablePlayStereo,
      !clientData_->disableAudioMixWithOthers, static_cast<double>(clientData_->audioSampleRate),
      [weak, next] {
        auto self = weak.lock();
        if (!self) return;
        std::string error;
        // The new route is recorded only once the override succeeds. After a failure portOverride
        // keeps its old value, and the next toggle tries the same route again.
        if (self->localMedia_->overrideOutputAudioPort(next, &error)) {
          self->apiData_->portOverride = next;
        } else {
          RTCLogError("Error overriding output port: %s", error.c_str());
        }
      });
}

// Records the route without touching the audio session. A preset speaker makes the next
// switchLoundSpeaker go to the default route.
void MirelRtcRoomApiCore::presetLoudSpeaker(bool speaker) {
  apiData_->portOverride = speaker ? RtcRoomApiData::kRtcPortOverrideSpeaker : 0;
}

void MirelRtcRoomApiCore::setSoundMode(int64_t mode) {
  apiData_->rtcSoundMode = mode;
  if (!rtcClient() || !rtcClient()->hasTrackForMediaTarget(kAudio)) return;
  const uint64_t port = apiData_->portOverride;
  // Toggles only when the route disagrees with the mode: mode 0 wants the speaker, mode 1 the
  // default. Mode 1 with port 0 changes nothing, and other modes are just stored.
  if ((mode == 0 && port == 0) || (mode == 1 && port == RtcRoomApiData::kRtcPortOverrideSpeaker)) {
    switchLoundSpeaker();
  }
}

bool MirelRtcRoomApiCore::isSpeakerOn() const {
  return localMedia_->isSpeakerOn();
}

void MirelRtcRoomApiCore::setAudioSessionMode(const std::string& mode) {
  auto& session = MCloudRTCAudioSession::sharedInstance();
  session.lockForConfiguration();
  std::string error;
  // A failure is logged and falls through, so that the unlock below pairs with the lock on both
  // paths.
  if (!localMedia_->setAudioSessionMode(mode, &error)) {
    RTCLogError("Error set audiosession mode: %s  setting_mode:%s", error.c_str(), mode.c_str());
  }
  session.unlockForConfiguration();
}

void MirelRtcRoomApiCore::setLocalAudioCaptureVolume(float volume) {
  // Nothing is stored here, so a volume set without a session is lost and must be set again once
  // there is one.
  if (rtcClient()) rtcClient()->setLocalAudioCaptureVolume(volume);
}

void MirelRtcRoomApiCore::setLocalAudioExternalCaptureVolume(float volume) {
  if (rtcClient()) rtcClient()->setLocalAudioExternalCaptureVolume(volume);
}

std::vector<RtcRoomAudioLevel> MirelRtcRoomApiCore::getRemoteAudioLevels() {
  return rtcClient() ? rtcClient()->getRemoteAudioLevels() : std::vector<RtcRoomAudioLevel>{};
}

void MirelRtcRoomApiCore::enableAudioVolumeIndication(bool enable, int intervalMs) {
  RTCLogInfo("enableAudioVolumeIndication:%d interval:%d", enable, intervalMs);
  if (rtcClient()) rtcClient()->enableAudioVolumeIndication(enable, intervalMs);
}

void MirelRtcRoomApiCore::enableAgc(bool) {}
void MirelRtcRoomApiCore::enableAns(bool) {}
void MirelRtcRoomApiCore::setWhitenFactor(float) {}
void MirelRtcRoomApiCore::setRedenFactor(float) {}
void MirelRtcRoomApiCore::setBuffingFactor(float) {}
void MirelRtcRoomApiCore::setLocalDisplay(std::shared_ptr<RTCLocalVideoView>, const std::string&) {}
void MirelRtcRoomApiCore::publisherStreamingPosition(int64_t, float, float, float) {}
void MirelRtcRoomApiCore::updateSubsribeStreaming(const std::vector<int64_t>&, float, float, float,
                                                  int, int) {}

// --- engine audio delegates ---

std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> MirelRtcRoomApiCore::createExternalRecord(
    std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
  return localMedia_->makeExternalRecord(audioExternalDelegate_, std::move(client));
}

std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> MirelRtcRoomApiCore::createExternalPlayer(
    std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
  return localMedia_->makeExternalPlayer(audioExternalDelegate_, std::move(client));
}

std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> MirelRtcRoomApiCore::createExternalProcess() {
  // Needs an audio process manager, and so an existing extFactory_; without either the engine gets
  // null.
  auto manager = getRtcAudioProcessManager();
  if (!manager) return nullptr;
  return localMedia_->makeExternalProcess(manager, clientData_->enablePlayStereo);
}
