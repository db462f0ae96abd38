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
constexpr int64_t kSystemCaptureType = 3;
}  // namespace

int MirelRtcRoomApiCore::sendMessage(const std::string& message) {
  return sendMessage(message, int64_t{0});
}

int MirelRtcRoomApiCore::sendMessage(const std::string& message, std::optional<int64_t> userId) {
  if (!userId || !rtcClient_) return -1;
  return rtcClient_->sendMessageByDataChannel(message, *userId, *userId != 0);
}

int MirelRtcRoomApiCore::sendMessage2(const std::string& message) {
  if (!rtcClient_ || message.empty()) return -1;
  return rtcClient_->sendMessageBySignalChannel(message);
}

int MirelRtcRoomApiCore::sendMessage2WithUserId(const std::string& message,
                                                std::optional<int64_t> userId) {
  if (!userId || !rtcClient_) return -1;
  return rtcClient_->sendMessageWithUseIDBySignalChannel(message, *userId);
}

int MirelRtcRoomApiCore::setUserAttribute(const std::string& attribute) {
  if (!rtcClient_ || attribute.empty()) return -1;
  rtcClient_->setUserAttribute(attribute);
  return 0;
}

int MirelRtcRoomApiCore::getUserAttribute(std::optional<int64_t> userId) {
  if (!userId || !rtcClient_) return -1;
  return rtcClient_->getUserAttribute(*userId);
}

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

void MirelRtcRoomApiCore::startLiveServerStreaming(const std::string& url, bool isMix,
                                                   bool isRecording, const std::string& mixTemplate,
                                                   int64_t transferMode) {
  if (rtcClient_) rtcClient_->startLiveServerStreaming(url, isMix, isRecording, mixTemplate, transferMode);
}

void MirelRtcRoomApiCore::stopLiveServerStreaming(int64_t transferMode) {
  if (rtcClient_) rtcClient_->stopLiveServerStreaming(transferMode);
}

bool MirelRtcRoomApiCore::setMixLayoutPositionIndex(const std::string& index) {
  clientData_->mixLayoutPositionIndex = index;
  return true;
}

void MirelRtcRoomApiCore::startRoomMediaRelay(const std::string& roomName, int64_t userId,
                                              const std::string& token) {
  if (rtcClient_) rtcClient_->startRoomMediaRelay(roomName, userId, token);
}

void MirelRtcRoomApiCore::stopRoomMediaRelay(const std::string& roomName, int64_t userId) {
  if (rtcClient_) rtcClient_->stopRoomMediaRelay(roomName, userId);
}

void MirelRtcRoomApiCore::stopRoomMediaRelayAll() {
  if (rtcClient_) rtcClient_->stopRoomMediaRelayAll();
}

void MirelRtcRoomApiCore::kickOffUserWithId(int64_t userId) {
  if (rtcClient_) rtcClient_->kickoffUser(userId);
}

void MirelRtcRoomApiCore::shutUpUserWithId(int64_t userId, bool isDisable) {
  if (rtcClient_) rtcClient_->shutupUser(userId, isDisable);
}

void MirelRtcRoomApiCore::disbandRoom() {
  if (rtcClient_) rtcClient_->disbandRtcRoom();
}

void MirelRtcRoomApiCore::sendSEIMsg(const std::vector<uint8_t>& data, int repeatCount) {
  if (rtcClient_) rtcClient_->sendSEIMsg(data, repeatCount);
}

void MirelRtcRoomApiCore::switchRole(int64_t role) {
  if (settings_->roleType() == 1 && role == 2) {
    if (localMedia_->hasCameraCapturer()) {
      RTCLogInfo("switchRole RoleAnchor => RoleAudience closeCamera");
      localMedia_->dropCameraCapturer();
    }
    localMedia_->removeCaptureController(kVideo);
  }
  if (rtcClient_) rtcClient_->switchRole(role);
}

std::optional<std::vector<RtcRoomUserInfo>> MirelRtcRoomApiCore::queryMessageUserListOfRoom() {
  if (!rtcClient_) return std::nullopt;
  auto users = rtcClient_->getMessageUserListOfRoom();
  for (auto& user : users) {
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
  if (!rtcClient_) {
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
  rtcClient_->publishStreamingForMediaTarget(kVideoScreen);
}

void MirelRtcRoomApiCore::startShareSystemScreenWithAppGroup(const std::string& appGroup) {
  const bool hostApp = checkIsHostApp();
  clientData_->isHostApp = hostApp;
  if (rtcClient_) {
    if (auto copy = rtcClient_->clientData()) copy->isHostApp = hostApp;
  }
  if (!hostApp) {
    if (rtcClient_) rtcClient_->publishStreamingForMediaTarget(kVideoScreen);
    return;
  }
  auto d = delegate();
  if (!rtcClient_) {
    if (d) d->onShareScreenStartComplete(1);
    return;
  }
  if (localMedia_->hasScreenCapturer() && localMedia_->screenCaptureState() != 0) {
    if (d) d->onShareScreenStartComplete(5);
    return;
  }
  if (!localMedia_->startSystemScreenHostCapturer(verbose(), appGroup, clientData_->appId,
                                                  clientData_->tokenStr, clientData_->roomName,
                                                  clientData_->systemScreenShareUserId, rtcParamSettings_,
                                                  settings_)) {
    RTCLogError("[Screen] no screen capturer: %s", kRtcExtScreenSystemHostCapturer);
    if (d) d->onShareScreenStartComplete(kShareScreenNoCapturer);
  }
}

void MirelRtcRoomApiCore::stopShareScreen() {
  if (localMedia_->hasScreenCapturer() && localMedia_->screenCaptureState() != 0) {
    localMedia_->stopScreenCapture();
  }
}

int MirelRtcRoomApiCore::updateScreenShareParams(MRTCScreenShareParams params) {
  if (!localMedia_->hasScreenCapturer() || localMedia_->screenCaptureState() == 0) return -1;
  if (checkIsHostApp() && localMedia_->screenCaptureType() == kSystemCaptureType) {
    localMedia_->updateScreenCapturerParams(params);
    return 0;
  }
  if (rtcClient_) {
    rtcClient_->enableMediaStreaming(params.enableAudioCapture, kAudioScreen);
    rtcClient_->setAudioSourceVolume(kAudioScreen,
                                     static_cast<double>(params.audioCaptureParams().volume));
    rtcClient_->enableMediaStreaming(params.enableVideoCapture, kVideoScreen);
  }
  const auto& video = params.videoCaptureParams();
  if (video.videoFps != 0) localMedia_->setScreenCapturerFps(video.videoFps);
  if (video.videoWidth != 0 && video.videoHeight != 0) {
    localMedia_->setScreenCapturerResolution(video.videoWidth, video.videoHeight);
  }
  if (video.videoBitrate > 0 && rtcClient_) {
    rtcClient_->setMinBitrate(video.videoMinBitrate, video.videoBitrate,
                              localMedia_->screenCapturerFps(), kVideoScreen);
  }
  return 0;
}

void MirelRtcRoomApiCore::rtcScreenVideoCapturerDidStartCompleted(int64_t captureType,
                                                                  int errorCode) {
  auto d = delegate();
  if (errorCode == 0) {
    if (captureType == kSystemCaptureType && rtcClient_) {
      if (auto copy = rtcClient_->clientData()) {
        copy->currentSystemScreenUid = clientData_->systemScreenShareUserId;
      }
    }
    if (d) d->onShareScreenStartComplete(0);
    return;
  }
  if (d) d->onShareScreenStartComplete(errorCode);
  if (rtcClient_) rtcClient_->stopPublishStreamingForMediaTargets({kAudioScreen, kVideoScreen});
}

void MirelRtcRoomApiCore::rtcScreenVideoCapturerDidStopped(int64_t captureType, int errorCode) {
  if (captureType == 1 || captureType == 2) {
    if (rtcClient_) rtcClient_->stopPublishStreamingForMediaTargets({kAudioScreen, kVideoScreen});
  } else if (rtcClient_) {
    if (auto copy = rtcClient_->clientData()) copy->currentSystemScreenUid = 0;
  }
  localMedia_->removeMediaCapturer(kVideoScreen);
  localMedia_->stopCaptureController(kVideoScreen);
  localMedia_->removeCaptureController(kVideoScreen);
  if (auto d = delegate()) d->onShareScreenStopped(errorCode);
}
