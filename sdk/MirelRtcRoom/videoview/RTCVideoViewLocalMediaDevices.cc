// The local media's devices: the media device, camera controls, application capturers, external
// audio adapters and the screen-capture plug-ins.
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/media/audio_session.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalPlayer.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalProcess.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalRecord.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/capture/MirelMediaCapturer.h"
#include "sdk/capture/MirelRtcAudioProcessManager.h"
#include "sdk/pipeline/RTCPluginProtocols.h"

namespace {
// Registration in makeScreenPlugin and lookup in screenCapturer share this key; if the two
// differed, the screen calls below would find no capturer.
constexpr const char* kScreenTarget = "video_screen";
}

// --- media device and audio session ---

std::shared_ptr<MCloudRTCAudioSessionDelegate> RTCVideoViewLocalMedia::mediaDeviceAudioSessionDelegate() {
  // The caller shares ownership of the media device itself, which acts as the session delegate; no
  // adapter stands between them.
  return mediaDevice_;
}

void RTCVideoViewLocalMedia::configAudioSessionNotificationWithHandler(
    std::function<void(const std::string& name)> handler) {
  // An empty std::function throws when called, so an empty handler is never registered.
  if (!handler) return;
  // Only the notification's name is passed on, which keeps the platform's notification type out of
  // the facade's interface.
  mediaDevice_->configAudioSessionNotificationWithHandler(
      [handler = std::move(handler)](const platform::foundation::Notification& n) { handler(n.name); });
}

void RTCVideoViewLocalMedia::configAudioSessionWithOverride(uint64_t portOverride, bool enableRecord,
                                                            bool enableStereo, bool mixWithOthers,
                                                            double sampleRate,
                                                            std::function<void()> completion) {
  // Stays empty when the caller gave no completion, so the device is never handed a wrapper around
  // an empty function.
  MirelRtcRoomMediaDevice::ConfigurationCompletion done;
  if (completion) {
    // The session and the optional error are dropped here: the caller's completion says that the
    // configuration ended, not whether it succeeded.
    done = [completion = std::move(completion)](MCloudRTCAudioSession&, const std::optional<std::string>&) {
      completion();
    };
  }
  mediaDevice_->configAudioSessionWithOverride(static_cast<uint32_t>(portOverride), enableRecord, enableStereo,
                                               mixWithOthers, sampleRate, std::move(done));
}

bool RTCVideoViewLocalMedia::overrideOutputAudioPort(uint64_t portOverride, std::string* error) {
  using platform::media::AudioSession;
  // Any value other than the speaker constant becomes "no override", so an unknown number never
  // reaches the platform session.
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
  // The lock is taken before the category and options are read, so that another holder of the same
  // lock cannot change them between the read and the write.
  session.lockForConfiguration();
  auto& platformSession = platform::media::AudioSession::sharedInstance();
  // The platform sets category, mode and options together; passing the current category and
  // options back leaves the mode as the only change.
  const bool ok = platformSession.setCategory(platformSession.category(), mode,
                                              platformSession.categoryOptions(), error);
  // Reached on failure too, because the result waits in ok; an early return above this line would
  // leave the session locked.
  session.unlockForConfiguration();
  return ok;
}

// --- camera ---

bool RTCVideoViewLocalMedia::hasCameraController() { return mediaDevice_->cameraController() != nullptr; }

bool RTCVideoViewLocalMedia::cameraUsingFrontCamera() {
  auto camera = mediaDevice_->cameraController();
  // Without a camera controller the answer is the front camera.
  return camera ? camera->usingFrontCamera() : true;
}

void RTCVideoViewLocalMedia::cameraSwitch() {
  // Without a camera controller the request is dropped, not kept for a later one; the focus and
  // orientation setters below behave the same way.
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
  // A null capturer does not clear the target; removeMediaCapturer does that.
  if (!capturer || mediaTarget.empty()) return;
  // A second capturer for the same target replaces the first in the map; the first is not stopped
  // here.
  mediaCapturers_[mediaTarget] = std::move(capturer);
}

void RTCVideoViewLocalMedia::removeMediaCapturer(const std::string& mediaTarget) {
  // Gives up this object's reference without stopping the capturer; an unknown target is ignored.
  mediaCapturers_.erase(mediaTarget);
}

void RTCVideoViewLocalMedia::setCustomVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) {
  // Null leaves the earlier processor in place, so this call can replace it but not clear it.
  if (processor) customProcessor_ = std::move(processor);
}

std::shared_ptr<MirelMediaCapturer> RTCVideoViewLocalMedia::customCapturerForMediaTarget(
    const std::string& mediaTarget) {
  auto it = mediaCapturers_.find(mediaTarget);
  // Uses find, not operator[], because asking for an unknown target must not insert a null entry.
  return it == mediaCapturers_.end() ? nullptr : it->second;
}

// --- external audio ---

std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> RTCVideoViewLocalMedia::makeExternalRecord(
    std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
    std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
  // The weak delegate is locked once, here; if the application's object is already gone, the
  // adapter is built with a null delegate.
  return std::make_shared<MirelRtcRoomApiAudioExternalRecord>(delegate.lock(), std::move(client));
}

std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> RTCVideoViewLocalMedia::makeExternalPlayer(
    std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
    std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
  return std::make_shared<MirelRtcRoomApiAudioExternalPlayer>(delegate.lock(), std::move(client));
}

std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> RTCVideoViewLocalMedia::makeExternalProcess(
    std::shared_ptr<RTCExtensionObject> processManager, bool enablePlayStereo) {
  // The manager arrives as a general extension object; the cast gives null both for a null
  // argument and for another kind of extension, and the caller then gets no adapter.
  auto manager = std::dynamic_pointer_cast<MirelRtcAudioProcessManager>(processManager);
  if (!manager) return nullptr;
  auto process = std::make_shared<MirelRtcRoomApiAudioExternalProcess>(manager);
  // Set before the adapter is returned, so its receiver finds the stereo choice already in place.
  process->setEnablePlayStereo(enablePlayStereo);
  return process;
}

// --- screen share ---

std::shared_ptr<RTCScreenVideoCapturer> RTCVideoViewLocalMedia::screenCapturer() const {
  // Looked up anew on each call and never cached, so a capturer that was replaced or removed takes
  // effect at once. One that is no screen capturer counts as absent.
  auto it = mediaCapturers_.find(kScreenTarget);
  return it == mediaCapturers_.end() ? nullptr : std::dynamic_pointer_cast<RTCScreenVideoCapturer>(it->second);
}

int64_t RTCVideoViewLocalMedia::screenCaptureState() {
  auto capturer = screenCapturer();
  // Without a screen capturer the state is 0; hasScreenCapturer() is the direct test for its
  // presence.
  return capturer ? capturer->captureState() : 0;
}

int64_t RTCVideoViewLocalMedia::screenCaptureType() {
  auto capturer = screenCapturer();
  return capturer ? capturer->captureType() : 0;
}

void RTCVideoViewLocalMedia::stopScreenCapture() {
  // The local shared pointer keeps the capturer alive through the call even if its map entry goes
  // meanwhile. The capturer stays registered after the stop.
  if (auto capturer = screenCapturer()) capturer->stopCapture();
}

void RTCVideoViewLocalMedia::updateScreenCapturerParams(const MRTCScreenShareParams& params) {
  // Parameters, frame rate and resolution reach only the capturer registered now. makeScreenPlugin
  // carries nothing over to a new instance, so they have to be set again after it.
  if (auto capturer = screenCapturer()) capturer->updateScreenShareParams(params);
}

void RTCVideoViewLocalMedia::setScreenCapturerFps(int fps) {
  if (auto capturer = screenCapturer()) capturer->setFps(fps);
}

void RTCVideoViewLocalMedia::setScreenCapturerResolution(int width, int height) {
  // The explicit conversions are needed because braces reject an implicit int to double; 1280 by
  // 720 becomes {1280.0, 720.0}.
  if (auto capturer = screenCapturer()) capturer->setResolution({double(width), double(height)});
}

int RTCVideoViewLocalMedia::screenCapturerFps() {
  auto capturer = screenCapturer();
  return capturer ? capturer->fps() : 0;
}

// A fresh plug-in instance with this object as its delegate, registered for "video_screen";
// null (nothing registered) when no plug-in of that name is linked in.
std::shared_ptr<RTCScreenVideoCapturer> RTCVideoViewLocalMedia::makeScreenPlugin(const char* type, bool verbose) {
  // Must come before the lookup by name below; it runs again for each new plug-in instance.
  RTCRegisterPluginProtocols();
  auto capturer = std::dynamic_pointer_cast<RTCScreenVideoCapturer>(RTCExtensionFactory::createInstanceForExtType(type));
  if (!capturer) return nullptr;
  // Weak, because this object owns the capturer through mediaCapturers_ and a strong reference
  // back would keep both alive forever. It is empty unless a shared pointer owns this object.
  capturer->setDelegate(weak_from_this());
  capturer->enableLog(verbose);
  // Registered last, so the screen calls find only a capturer that has its delegate; an earlier
  // one under the same key is replaced.
  setMediaCapturer(capturer, kScreenTarget);
  return capturer;
}

bool RTCVideoViewLocalMedia::startAppScreenCapturer(bool verbose) {
  // True means that the plug-in was found and registered; no capture is started by this call.
  return makeScreenPlugin(kRtcExtScreenAppCapturer, verbose) != nullptr;
}

bool RTCVideoViewLocalMedia::startSystemScreenHostCapturer(bool verbose, const std::string& appGroup,
                                                           const std::string& appId, const std::string& token,
                                                           const std::string& roomName, int64_t userId,
                                                           std::shared_ptr<RtcParameterSettings> paramSettings,
                                                           std::shared_ptr<RTCSettingContext> settings) {
  auto capturer = makeScreenPlugin(kRtcExtScreenSystemHostCapturer, verbose);
  // Casting a null pointer gives null again, so the single test below covers both a missing
  // plug-in and one of another kind.
  auto host = std::dynamic_pointer_cast<RTCScreenSystemHostCapturer>(capturer);
  if (!host) return false;
  // The host capturer gets its group, room and user before the caller learns of the success.
  host->setupSystemScreenShareAppGroup(appGroup, appId, token, roomName, userId, std::move(paramSettings),
                                       std::move(settings));
  return true;
}

namespace {

// Always queued: a capturer may report from inside a start or stop that the facade is making.
void OnMain(std::function<void()> block) { platform::dispatch::DispatchQueue::Main()->Async(std::move(block)); }

// Folds the optional error into one number: no error gives 0, an error with code 5 gives 5, and an
// error with code 0 gives -1.
int32_t ErrorCode(const std::optional<RTCScreenCaptureError>& error) {
  if (!error) return 0;
  return error->code != 0 ? error->code : -1;  // an error is never reported as success
}

}  // namespace

void RTCVideoViewLocalMedia::rtcScreenVideoCapturerDidStartCompleted(RTCScreenVideoCapturer& capturer,
                                                                     const std::optional<RTCScreenCaptureError>& error) {
  // Type and code are copied now, because the capturer and the error are references that may no
  // longer be valid when the queued block runs.
  const int64_t type = capturer.captureType();
  const int32_t code = ErrorCode(error);
  // Captures the weak facade and not this object, so the block can outlive the local media; if the
  // facade is gone by then, the result is dropped.
  OnMain([facade = facade_, type, code] {
    if (auto f = facade.lock()) f->rtcScreenVideoCapturerDidStartCompleted(type, code);
  });
}

void RTCVideoViewLocalMedia::rtcScreenVideoCapturerDidStopped(RTCScreenVideoCapturer& capturer,
                                                              const std::optional<RTCScreenCaptureError>& error) {
  const int64_t type = capturer.captureType();
  const int32_t code = ErrorCode(error);
  // Goes through the same main queue as the start result, so a stop reported after a start also
  // reaches the facade after it.
  OnMain([facade = facade_, type, code] {
    if (auto f = facade.lock()) f->rtcScreenVideoCapturerDidStopped(type, code);
  });
}
