/*
 * Connects the call screen's interface to the SDK: makeRoomApi creates the SDK object and wraps it
 * in RoomApi, which passes each call straight on. The wrapper keeps no state besides the SDK
 * pointer, so order and threading rules are those of the SDK. The version and verbosity calls are
 * static and need no room object.
 */
#include "app/RTCRoomApiClient.h"

#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"

namespace {

// Hidden in the unnamed namespace, so other code can obtain one only through makeRoomApi and sees
// just the interface.
class RoomApi : public RTCRoomApiClient {
 public:
  // Expects a non-null pointer, since the methods use it unchecked; makeRoomApi tests it
  // beforehand.
  explicit RoomApi(std::shared_ptr<MirelRtcRoomApi> api) : api_(std::move(api)) {}

  void setSignalServerWithUrl(const std::string& url) override { api_->setSignalServerWithUrl(url); }
  void setKcpEnvelopeKeys(const std::vector<std::string>& keys) override { api_->setKcpEnvelopeKeys(keys); }
  // Unlike the interface's default, this returns the SDK's own verdict on the URL.
  bool setCollectorServerWithUrl(const std::string& url) override { return api_->setCollectorServerWithUrl(url); }
  bool setLogUploadServerWithUrl(const std::string& url) override { return api_->setLogUploadServerWithUrl(url); }
  void setParamSettings(std::shared_ptr<RtcParameterSettings> settings, int paramType) override {
    api_->setParamSettings(std::move(settings), paramType);
  }
  void setCameraFace(bool front) override { api_->setCameraFace(front); }
  void presetLoudSpeaker(bool speaker) override { api_->presetLoudSpeaker(speaker); }
  // Moving the pointer on saves a reference count change; the caller's own copy is not affected.
  void setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view) override {
    api_->setLocalDisplay(std::move(view));
  }
  bool loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID,
                                const std::string& displayName) override {
    return api_->loginRtcRoomWithRoomName(roomName, userID, displayName);
  }
  void stopPublishStreaming(bool close) override { api_->stopPublishStreaming(close); }
  bool logoutRtcRoom() override { return api_->logoutRtcRoom(); }
  void muteMicphone(bool mute) override { api_->muteMicphone(mute); }
  void switchCamera() override { api_->switchCamera(); }
  void muteCamera(bool enable) override { api_->muteCamera(enable); }
  void switchLoundSpeaker() override { api_->switchLoundSpeaker(); }
  void setRemoteVideoPlayState(bool play, int64_t userId) override {
    api_->setRemoteVideoPlayState(play, userId);
  }
  void setRemoteAudioPlayState(bool play, int64_t userId) override {
    api_->setRemoteAudioPlayState(play, userId);
  }
  void setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) override {
    api_->setRemoteDisplay(std::move(view), userId);
  }
  int enableLocalAudio(bool enable) override { return api_->enableLocalAudio(enable); }
  void setEngineStateStatistics(bool enable) override { api_->setEngineStateStatistics(enable); }
  // The interface uses four plain numbers, which are grouped here into the point and the size the
  // SDK takes.
  void cameraFocusWithPoint(double x, double y, double width, double height) override {
    api_->cameraFocusWithPoint({x, y}, {width, height});
  }
  // An absent list is passed on as it is and not turned into an empty one.
  std::optional<std::vector<RtcRoomUserInfo>> queryMessageUserListOfRoom() override {
    return api_->queryMessageUserListOfRoom();
  }

 private:
  // Shared ownership keeps the SDK object alive for at least as long as this wrapper.
  std::shared_ptr<MirelRtcRoomApi> api_;
};

}  // namespace

std::shared_ptr<RTCRoomApiClient> RTCRoomApiClient::makeRoomApi(
    const std::string& appId, const std::string& token,
    std::shared_ptr<MirelRtcRoomDelegate> delegate) {
  // The SDK can refuse to give an object. Returning null then, and not a wrapper around null, lets
  // the caller find out with one test before the first call.
  auto api = MirelRtcRoomApi::initSDKWithAppID(appId, token, std::move(delegate));
  if (!api) return nullptr;
  return std::make_shared<RoomApi>(std::move(api));
}

std::string RTCRoomApiClient::sdkVersion() { return MirelRtcRoomApi::version(); }
void RTCRoomApiClient::setVerbose(bool verbose) { MirelRtcRoomApi::setVerbose(verbose); }
