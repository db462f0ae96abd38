// The local media's devices: the media device, camera controls, application capturers, external
// audio adapters and the screen-capture plug-ins.
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "platform/media/audio_session.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalPlayer.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalProcess.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalRecord.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/capture/MirelMediaCapturer.h"
#include "sdk/capture/MirelRtcAudioProcessManager.h"

namespace {
constexpr const char* kScreenTarget = "video_screen";
}

// --- media device and audio session ---

std::shared_ptr<MCloudRTCAudioSessionDelegate> RTCVideoViewLocalMedia::mediaDeviceAudioSessionDelegate() {
  return mediaDevice_;
}

void RTCVideoViewLocalMedia::configAudioSessionNotificationWithHandler(
    std::function<void(const std::string& name)> handler) {
  if (!handler) return;
  mediaDevice_->configAudioSessionNotificationWithHandler(
      [handler = std::move(handler)](const platform::foundation::Notification& n) { handler(n.name); });
}

void RTCVideoViewLocalMedia::configAudioSessionWithOverride(uint64_t portOverride, bool enableRecord,
                                                            bool enableStereo, bool mixWithOthers,
                                                            double sampleRate,
                                                            std::function<void()> completion) {
  MirelRtcRoomMediaDevice::ConfigurationCompletion done;
  if (completion) {
    done = [completion = std::move(completion)](MCloudRTCAudioSession&, const std::optional<std::string>&) {
      completion();
    };
  }
  mediaDevice_->configAudioSessionWithOverride(static_cast<uint32_t>(portOverride), enableRecord, enableStereo,
                                               mixWithOthers, sampleRate, std::move(done));
}

bool RTCVideoViewLocalMedia::overrideOutputAudioPort(uint64_t portOverride, std::string* error) {
  using platform::media::AudioSession;
  const auto port = portOverride == AudioSession::kPortOverrideSpeaker ? AudioSession::kPortOverrideSpeaker
                                                                       : AudioSession::kPortOverrideNone;
  return AudioSession::sharedInstance().overrideOutputAudioPort(port, error);
}

bool RTCVideoViewLocalMedia::isSpeakerOn() { return mediaDevice_->isSpeakerOn(); }

void RTCVideoViewLocalMedia::setAudioRecordDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> delegate) {
  mediaDevice_->setAudioRecordDelegate(delegate);
}

void RTCVideoViewLocalMedia::setAudioSessionDelegate(std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> d) {
  mediaDevice_->setAudioSessionDelegate(d);
}

bool RTCVideoViewLocalMedia::setAudioSessionMode(const std::string& mode, std::string* error) {
  auto& session = MCloudRTCAudioSession::sharedInstance();
  session.lockForConfiguration();
  auto& platformSession = platform::media::AudioSession::sharedInstance();
  const bool ok = platformSession.setCategory(platformSession.category(), mode,
                                              platformSession.categoryOptions(), error);
  session.unlockForConfiguration();
  return ok;
}

// --- camera ---

bool RTCVideoViewLocalMedia::hasCameraController() { return mediaDevice_->cameraController() != nullptr; }

bool RTCVideoViewLocalMedia::cameraUsingFrontCamera() {
  auto camera = mediaDevice_->cameraController();
  return camera ? camera->usingFrontCamera() : true;
}

void RTCVideoViewLocalMedia::cameraSwitch() {
  if (auto camera = mediaDevice_->cameraController()) camera->switchCamera();
}

void RTCVideoViewLocalMedia::cameraSetFocusPoint(double x, double y) {
  if (auto camera = mediaDevice_->cameraController()) camera->setCameraFocusPoint({x, y});
}

void RTCVideoViewLocalMedia::cameraSetEnableAutoUpdateOrientation(bool enable) {
  if (auto camera = mediaDevice_->cameraController()) camera->setEnableAutoUpdateOrientation(enable);
}

void RTCVideoViewLocalMedia::cameraSetOutputOrientation(int64_t orientation) {
  if (auto camera = mediaDevice_->cameraController()) camera->setOutputOrientation(orientation);
}

// --- application capturers ---

void RTCVideoViewLocalMedia::setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer,
                                              const std::string& mediaTarget) {
  if (!capturer || mediaTarget.empty()) return;
  mediaCapturers_[mediaTarget] = std::move(capturer);
}

void RTCVideoViewLocalMedia::removeMediaCapturer(const std::string& mediaTarget) {
  mediaCapturers_.erase(mediaTarget);
}

void RTCVideoViewLocalMedia::setCustomVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) {
  if (processor) customProcessor_ = std::move(processor);
}

std::shared_ptr<MirelMediaCapturer> RTCVideoViewLocalMedia::customCapturerForMediaTarget(
    const std::string& mediaTarget) {
  auto it = mediaCapturers_.find(mediaTarget);
  return it == mediaCapturers_.end() ? nullptr : it->second;
}

// --- external audio ---

std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> RTCVideoViewLocalMedia::makeExternalRecord(
    std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
    std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
  return std::make_shared<MirelRtcRoomApiAudioExternalRecord>(delegate.lock(), std::move(client));
}

std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> RTCVideoViewLocalMedia::makeExternalPlayer(
    std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
    std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
  return std::make_shared<MirelRtcRoomApiAudioExternalPlayer>(delegate.lock(), std::move(client));
}

std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> RTCVideoViewLocalMedia::makeExternalProcess(
    std::shared_ptr<RTCExtensionObject> processManager, bool enablePlayStereo) {
  auto manager = std::dynamic_pointer_cast<MirelRtcAudioProcessManager>(processManager);
  if (!manager) return nullptr;
  auto process = std::make_shared<MirelRtcRoomApiAudioExternalProcess>(manager);
  process->setEnablePlayStereo(enablePlayStereo);
  return process;
}

// --- screen share ---

// No screen-capture plug-in is built here: the factory makes none and nothing is registered, so
// the session publishes the screen target without a capturer of the plug-in's.
bool RTCVideoViewLocalMedia::registerScreenPlugin(const char* type) {
  auto capturer = std::dynamic_pointer_cast<MirelMediaCapturer>(RTCExtensionFactory::createInstanceForExtType(type));
  if (!capturer) return false;
  setMediaCapturer(capturer, kScreenTarget);
  return true;
}

bool RTCVideoViewLocalMedia::startAppScreenCapturer(bool) {
  return registerScreenPlugin(kRtcExtScreenAppCapturer);
}

bool RTCVideoViewLocalMedia::startSystemScreenHostCapturer(bool, const std::string&, const std::string&,
                                                           const std::string&, const std::string&, int64_t,
                                                           std::shared_ptr<RtcParameterSettings>,
                                                           std::shared_ptr<RTCSettingContext>) {
  return registerScreenPlugin(kRtcExtScreenSystemHostCapturer);
}
