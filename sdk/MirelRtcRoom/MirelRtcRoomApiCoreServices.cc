// Messages, attributes, live push, relay, screen share and room control.
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"
#include "sdk/util/RTCLogging.h"

namespace {
constexpr const char* kVideo = "video";
constexpr const char* kVideoScreen = "video_screen";
constexpr const char* kAudioScreen = "audio_screen";
// Starting a capture of this type records the system-share user id on the client's data; types 1
// and 2 take the publishing branch on stop.
constexpr int64_t kSystemCaptureType = 3;
}  // namespace

int MirelRtcRoomApiCore::sendMessage(const std::string& message) {
  // The zero id names no single user, so the two-argument form passes the client a false flag with
  // it.
  return sendMessage(message, int64_t{0});
}

// An absent userId is refused with -1, but a present 0 is accepted. The last argument tells the
// client whether a user was named: userId 42 sends true, userId 0 sends false.
int MirelRtcRoomApiCore::sendMessage(const std::string& message, std::optional<int64_t> userId) {
  if (!userId || !rtcClient()) return -1;
  return rtcClient()->sendMessageByDataChannel(message, *userId, *userId != 0);
}

// A result of -1 can come from a missing client or an empty message; otherwise the client's own
// result is passed through.
int MirelRtcRoomApiCore::sendMessage2(const std::string& message) {
  if (!rtcClient() || message.empty()) return -1;
  return rtcClient()->sendMessageBySignalChannel(message);
}

int MirelRtcRoomApiCore::sendMessage2WithUserId(const std::string& message,
                                                std::optional<int64_t> userId) {
  if (!userId || !rtcClient()) return -1;
  return rtcClient()->sendMessageWithUseIDBySignalChannel(message, *userId);
}

// A result of 0 means the attribute was handed to the client, not that it has taken effect.
int MirelRtcRoomApiCore::setUserAttribute(const std::string& attribute) {
  if (!rtcClient() || attribute.empty()) return -1;
  rtcClient()->setUserAttribute(attribute);
  return 0;
}

int MirelRtcRoomApiCore::getUserAttribute(std::optional<int64_t> userId) {
  if (!userId || !rtcClient()) return -1;
  return rtcClient()->getUserAttribute(*userId);
}

// Only records settings, without calling the client. Mode 0 fills roomTransInfo and mode 1 fills
// anchorTransInfo, so both can be held side by side, and a second call with the same mode replaces
// the first. Any other mode leaves both as they were.
void MirelRtcRoomApiCore::configLiveServerWithUrl(const std::string& url, bool isMix,
                                                  bool isRecording, const std::string& mixTemplate,
                                                  int64_t transferMode,
                                                  std::optional<RtcLiveAuidoVideoParameters> avParam) {
  if (transferMode != 0 && transferMode != 1) return;
  auto info = std::make_shared<LiveServerInfo>(url, isMix, isRecording, mixTemplate);
  info->avParam = avParam;
  if (transferMode == 0) {
    clientData_->roomTransInfo = info;
  } else {
    clientData_->anchorTransInfo = info;
  }
}

// Unlike configLiveServerWithUrl, this passes transferMode on as given and stores nothing. Without
// a client the call is dropped silently.
void MirelRtcRoomApiCore::startLiveServerStreaming(const std::string& url, bool isMix,
                                                   bool isRecording, const std::string& mixTemplate,
                                                   int64_t transferMode) {
  if (rtcClient()) rtcClient()->startLiveServerStreaming(url, isMix, isRecording, mixTemplate, transferMode);
}

void MirelRtcRoomApiCore::stopLiveServerStreaming(int64_t transferMode) {
  if (rtcClient()) rtcClient()->stopLiveServerStreaming(transferMode);
}

bool MirelRtcRoomApiCore::setMixLayoutPositionIndex(const std::string& index) {
  clientData_->mixLayoutPositionIndex = index;
  return true;
}

void MirelRtcRoomApiCore::startRoomMediaRelay(const std::string& roomName, int64_t userId,
                                              const std::string& token) {
  if (rtcClient()) rtcClient()->startRoomMediaRelay(roomName, userId, token);
}

void MirelRtcRoomApiCore::stopRoomMediaRelay(const std::string& roomName, int64_t userId) {
  if (rtcClient()) rtcClient()->stopRoomMediaRelay(roomName, userId);
}

void MirelRtcRoomApiCore::stopRoomMediaRelayAll() {
  if (rtcClient()) rtcClient()->stopRoomMediaRelayAll();
}

void MirelRtcRoomApiCore::kickOffUserWithId(int64_t userId) {
  if (rtcClient()) rtcClient()->kickoffUser(userId);
}

void MirelRtcRoomApiCore::shutUpUserWithId(int64_t userId, bool isDisable) {
  if (rtcClient()) rtcClient()->shutupUser(userId, isDisable);
}

void MirelRtcRoomApiCore::disbandRoom() {
  if (rtcClient()) rtcClient()->disbandRtcRoom();
}

void MirelRtcRoomApiCore::sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) {
  if (rtcClient()) rtcClient()->sendSEIMsg(data, repeatCount);
}

// Going from role 1 to role 2 releases the camera before the client hears of the new role, and
// does so even when there is no client. Every other change, such as 2 to 1, is only forwarded;
// nothing here starts the camera again.
void MirelRtcRoomApiCore::switchRole(int64_t role) {
  if (settings_->roleType() == 1 && role == 2) {
    if (localMedia_->hasCameraCapturer()) {
      RTCLogInfo("switchRole RoleAnchor => RoleAudience closeCamera");
      localMedia_->dropCameraCapturer();
    }
    // Removal only forgets the controller and does not stop it, so the capturer is dropped first.
    // This runs even when no camera capturer exists.
    localMedia_->removeCaptureController(kVideo);
  }
  if (rtcClient()) rtcClient()->switchRole(role);
}

// nullopt means there is no client, which callers can tell apart from a room whose list is empty.
std::optional<std::vector<RtcRoomUserInfo>> MirelRtcRoomApiCore::queryMessageUserListOfRoom() {
  if (!rtcClient()) return std::nullopt;
  auto users = rtcClient()->getMessageUserListOfRoom();
  for (auto& user : users) {
    // For the local user's own streaming entry, the facade's camera and microphone flags replace
    // what the client listed. Remote entries stay as the client gave them.
    if (user.userID == clientData_->userId && !user.remote && user.streaming) {
      user.video = clientData_->isEnableCamera;
      user.audio = clientData_->isEnableMicphone;
    }
  }
  return users;
}

Json::Value MirelRtcRoomApiCore::queryEngineStatisticsInfo() const {
  return apiData_->engineStatisticsInfo;
}

// --- screen share ---

void MirelRtcRoomApiCore::startShareAppScreen() {
  auto d = delegate();
  if (!rtcClient()) {
    if (d) d->onShareScreenStartComplete(1);
    return;
  }
  if (localMedia_->hasScreenCapturer() && localMedia_->screenCaptureState() != 0) {
    if (d) d->onShareScreenStartComplete(5);
    return;
  }
  // Without a screen-capture plug-in there is nothing to publish.
  if (!localMedia_->startAppScreenCapturer(verbose())) {
    RTCLogError("[Screen] no screen capturer: %s", kRtcExtScreenAppCapturer);
    if (d) d->onShareScreenStartComplete(kShareScreenNoCapturer);
    return;
  }
  // Reached only once the capturer is registered for "video_screen", so the target has a source
  // when publishing begins.
  rtcClient()->publishStreamingForMediaTarget(kVideoScreen);
}

// The host app starts the capturer that serves the system share, while any other process only
// publishes the screen target and returns. The host flag is recorded before the client check, so
// it is set even when the call then ends with code 1.
void MirelRtcRoomApiCore::startShareSystemScreenWithAppGroup(const std::string& appGroup) {
  const bool hostApp = checkIsHostApp();
  clientData_->isHostApp = hostApp;
  if (rtcClient()) {
    // The client hands out its own client data, which may be null, so the flag is written there as
    // well as to the facade's.
    if (auto copy = rtcClient()->clientData()) copy->isHostApp = hostApp;
  }
  if (!hostApp) {
    if (rtcClient()) rtcClient()->publishStreamingForMediaTarget(kVideoScreen);
    return;
  }
  auto d = delegate();
  if (!rtcClient()) {
    if (d) d->onShareScreenStartComplete(1);
    return;
  }
  if (localMedia_->hasScreenCapturer() && localMedia_->screenCaptureState() != 0) {
    if (d) d->onShareScreenStartComplete(5);
    return;
  }
  // The host capturer gets the room name, token and a separate user id for the share. Nothing is
  // published from this branch.
  if (!localMedia_->startSystemScreenHostCapturer(verbose(), appGroup, clientData_->appId,
                                                  clientData_->tokenStr, clientData_->roomName,
                                                  clientData_->systemScreenShareUserId, rtcParamSettings_,
                                                  settings_)) {
    RTCLogError("[Screen] no screen capturer: %s", kRtcExtScreenSystemHostCapturer);
    if (d) d->onShareScreenStartComplete(kShareScreenNoCapturer);
  }
}

// Only asks a running capturer to stop. The capturer and its controller are released in
// rtcScreenVideoCapturerDidStopped, so this can be called when nothing is shared.
void MirelRtcRoomApiCore::stopShareScreen() {
  if (localMedia_->hasScreenCapturer() && localMedia_->screenCaptureState() != 0) {
    localMedia_->stopScreenCapture();
  }
}

// Applies new settings to a running share and returns -1 when there is none. State 0 counts as not
// running.
int MirelRtcRoomApiCore::updateScreenShareParams(MRTCScreenShareParams params) {
  if (!localMedia_->hasScreenCapturer() || localMedia_->screenCaptureState() == 0) return -1;
  // For a system share in the host app the capturer takes the whole parameter set, and the client
  // is not touched.
  if (checkIsHostApp() && localMedia_->screenCaptureType() == kSystemCaptureType) {
    localMedia_->updateScreenCapturerParams(params);
    return 0;
  }
  if (rtcClient()) {
    rtcClient()->enableMediaStreaming(params.enableAudioCapture, kAudioScreen);
    rtcClient()->setAudioSourceVolume(kAudioScreen,
                                     static_cast<double>(params.audioCaptureParams().volume));
    rtcClient()->enableMediaStreaming(params.enableVideoCapture, kVideoScreen);
  }
  const auto& video = params.videoCaptureParams();
  // Zero means "leave as is". The size changes only when both sides are given: 1280 by 0 keeps the
  // current resolution.
  if (video.videoFps != 0) localMedia_->setScreenCapturerFps(video.videoFps);
  if (video.videoWidth != 0 && video.videoHeight != 0) {
    localMedia_->setScreenCapturerResolution(video.videoWidth, video.videoHeight);
  }
  // Must follow the frame rate update above, because the rate is read back from the capturer and
  // sent along with the bitrate limits.
  if (video.videoBitrate > 0 && rtcClient()) {
    rtcClient()->setMinBitrate(video.videoMinBitrate, video.videoBitrate,
                              localMedia_->screenCapturerFps(), kVideoScreen);
  }
  return 0;
}

// Ends the start sequence. Zero is success and, for a system capture, also stores the share's user
// id on the client's data; any other code is passed to the delegate unchanged.
void MirelRtcRoomApiCore::rtcScreenVideoCapturerDidStartCompleted(int64_t captureType,
                                                                  int errorCode) {
  auto d = delegate();
  if (errorCode == 0) {
    if (captureType == kSystemCaptureType && rtcClient()) {
      if (auto copy = rtcClient()->clientData()) {
        copy->currentSystemScreenUid = clientData_->systemScreenShareUserId;
      }
    }
    if (d) d->onShareScreenStartComplete(0);
    return;
  }
  if (d) d->onShareScreenStartComplete(errorCode);
  // startShareAppScreen publishes before the capturer has reported, so a failed start has to take
  // the screen targets down again.
  if (rtcClient()) rtcClient()->stopPublishStreamingForMediaTargets({kAudioScreen, kVideoScreen});
}

void MirelRtcRoomApiCore::rtcScreenVideoCapturerDidStopped(int64_t captureType, int errorCode) {
  // Types 1 and 2 end the client's screen publishing. The remaining types only clear the
  // system-share user id, undoing what a successful system start stored.
  if (captureType == 1 || captureType == 2) {
    if (rtcClient()) rtcClient()->stopPublishStreamingForMediaTargets({kAudioScreen, kVideoScreen});
  } else if (rtcClient()) {
    if (auto copy = rtcClient()->clientData()) copy->currentSystemScreenUid = 0;
  }
  localMedia_->removeMediaCapturer(kVideoScreen);
  // Stop has to come before remove, since removal forgets the controller without stopping it.
  localMedia_->stopCaptureController(kVideoScreen);
  localMedia_->removeCaptureController(kVideoScreen);
  // The delegate is told last, when the capturer and controller for the screen target have already
  // been released.
  if (auto d = delegate()) d->onShareScreenStopped(errorCode);
}
