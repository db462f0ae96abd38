#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiSession.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/MirelRtcRoomDelegate.h"

namespace facade_test {

// Every call of a fake, as text, in order.
using Log = std::shared_ptr<std::vector<std::string>>;

inline std::string Ids(const std::vector<int64_t>& ids) {
  std::string text;
  for (auto id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return "[" + text + "]";
}

// A session that writes down what the facade asks of it.
class FakeSession : public MirelRtcRoomApiSession {
 public:
  FakeSession(Log log, const Params& params)
      : log_(std::move(log)), params_(params), clientData_(params.clientData->copy()) {}

  std::shared_ptr<RtcRoomClientData> clientData() override { return clientData_; }
  std::shared_ptr<RtcRoomModel> roomModel() override { return nullptr; }
  void clearDelegate() override { params_.events.reset(); }
  void connectToRoom(bool compulsive) override { Add("connectToRoom " + B(compulsive)); }
  void createPeerConnectionFactory() override { Add("createPeerConnectionFactory"); }
  void preparePeerConnection() override { Add("preparePeerConnection"); }
  void getStats() override { Add("getStats"); }
  void releaseClient() override { Add("releaseClient"); }
  void publishStreaming() override { Add("publishStreaming"); }
  void stopPublishStreaming(bool close) override { Add("stopPublishStreaming " + B(close)); }
  void publishStreamingWithAudio(bool a, bool v) override { Add("publishWithAudio " + B(a) + B(v)); }
  void unpublishStreamingWithAudio(bool a, bool v, bool l) override {
    Add("unpublishWithAudio " + B(a) + B(v) + B(l));
  }
  void publishStreamingForMediaTarget(const std::string& t) override { Add("publishTarget " + t); }
  void stopPublishStreamingForMediaTargets(const std::vector<std::string>& t) override {
    Add("stopPublishTargets " + std::to_string(t.size()));
  }
  void setSubscribeState(bool s, bool a, bool v, const std::vector<int64_t>& ids) override {
    Add("setSubscribeState " + B(s) + B(a) + B(v) + " " + Ids(ids));
  }
  std::vector<int64_t> getStreamUserListOfRoom() override { return streamUsers; }
  std::vector<RtcRoomUserInfo> getMessageUserListOfRoom() override { return messageUsers; }
  void setRemoteVideoPlayState(bool, int64_t) override {}
  void setRemoteAudioPlayState(bool, int64_t) override {}
  void setRemoteAudioPlayVolume(float, int64_t) override {}
  void setRemoteAudioPlayVolume(float) override {}
  void setLocalAudioCaptureVolume(float) override {}
  void setLocalAudioExternalCaptureVolume(float) override {}
  std::vector<RtcRoomAudioLevel> getRemoteAudioLevels() override { return {}; }
  void enableAudioVolumeIndication(bool, int) override {}
  void enableMediaStreaming(bool e, const std::string& t) override {
    Add("enableMediaStreaming " + B(e) + " " + t);
  }
  bool hasTrackForMediaTarget(const std::string&) override { return hasTracks; }
  void setAudioSourceVolume(const std::string&, double) override {}
  void createCameraCapturer() override { Add("createCameraCapturer"); }
  void setMinBitrate(int, int, int, const std::string&) override {}
  int sendMessageByDataChannel(const std::string& m, int64_t uid, bool reliable) override {
    Add("dataChannel " + m + " " + std::to_string(uid) + " " + B(reliable));
    return 0;
  }
  int sendMessageBySignalChannel(const std::string& m) override {
    Add("signalChannel " + m);
    return 0;
  }
  int sendMessageWithUseIDBySignalChannel(const std::string& m, int64_t) override {
    Add("signalChannelTo " + m);
    return 0;
  }
  void setUserAttribute(const std::string& a) override { Add("setUserAttribute " + a); }
  int getUserAttribute(int64_t) override { return 0; }
  void startLiveServerStreaming(const std::string&, bool, bool, const std::string&, int64_t) override {}
  void stopLiveServerStreaming(int64_t) override {}
  void startRoomMediaRelay(const std::string&, int64_t, const std::string&) override {}
  void stopRoomMediaRelay(const std::string&, int64_t) override {}
  void stopRoomMediaRelayAll() override {}
  void kickoffUser(int64_t) override {}
  void shutupUser(int64_t, bool) override {}
  void disbandRtcRoom() override {}
  void switchRole(int64_t role) override { Add("switchRole " + std::to_string(role)); }
  void sendSEIMsg(const std::vector<uint8_t>&, int) override {}
  void reportRoomEventInfo(const std::string& e) override { Add("event " + e); }

  std::shared_ptr<MirelRtcRoomApiSessionEvents> events() const { return params_.events.lock(); }

  std::vector<int64_t> streamUsers;
  std::vector<RtcRoomUserInfo> messageUsers;
  bool hasTracks = false;

 private:
  static std::string B(bool b) { return b ? "Y" : "N"; }
  void Add(const std::string& entry) { log_->push_back(entry); }
  Log log_;
  Params params_;
  std::shared_ptr<RtcRoomClientData> clientData_;
};

// Local media that writes down the facade's steps.
class FakeLocalMedia : public MirelRtcRoomApiLocalMedia {
 public:
  explicit FakeLocalMedia(Log log) : log_(std::move(log)) {}
  void configAudioSessionNotificationWithHandler(std::function<void(const std::string&)> h) override {
    notificationHandler = std::move(h);
    log_->push_back("media configAudioSessionNotification");
  }
  void configAudioSessionWithOverride(uint64_t port, bool, bool, bool, double rate,
                                      std::function<void()> completion) override {
    log_->push_back("media configAudioSession " + std::to_string(port) + " " +
                    std::to_string(static_cast<int>(rate)));
    if (completion) completion();
  }
  bool overrideOutputAudioPort(uint64_t port, std::string* error) override {
    if (failOverride) *error = "no route";
    return !failOverride;
  }
  void stopCameraCapture() override { log_->push_back("media stopCamera"); }
  void stopAllCaptureControllers() override { log_->push_back("media stopAllCaptureControllers"); }
  void setPreviewEnabled(bool e) override { log_->push_back(std::string("media preview ") + (e ? "on" : "off")); }
  void recorderMuteCameraSource(bool m) override {
    log_->push_back(std::string("media recorderMute ") + (m ? "Y" : "N"));
  }
  void cameraSetFocusPoint(double x, double y) override {
    log_->push_back("media focus " + std::to_string(x) + " " + std::to_string(y));
  }
  void bindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                 const std::shared_ptr<RTCRemoteVideoView>& view, int64_t uid, bool stats, bool) override {
    log_->push_back("media bind " + track->trackId() + " view" + ViewName(view) + " " + std::to_string(uid) +
                    (stats ? "" : " nostats"));
  }
  void unbindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                   const std::shared_ptr<RTCRemoteVideoView>& view, int64_t uid, bool) override {
    log_->push_back("media unbind " + track->trackId() + " view" + ViewName(view) + " " + std::to_string(uid));
  }
  void destroyRecorder() override {}
  bool hasCameraCapturer() override { return cameraCapturer; }
  bool hasCameraController() override { return cameraController; }
  bool cameraUsingFrontCamera() override { return front; }
  void cameraSwitch() override {
    front = !front;
    log_->push_back("media cameraSwitch");
  }
  void dropCameraCapturer() override {
    cameraCapturer = false;
    log_->push_back("media dropCamera");
  }
  void removeCaptureController(const std::string& target) override {
    log_->push_back("media removeController " + target);
  }
  void stopCaptureController(const std::string& target) override {
    log_->push_back("media stopController " + target);
  }
  bool hasScreenCapturer() override { return screenState >= 0; }
  int64_t screenCaptureState() override { return screenState; }
  bool startAppScreenCapturer(bool) override {
    log_->push_back("media startAppScreenCapturer");
    if (!screenPlugin) return false;
    screenState = 0;
    return true;
  }

  // Views are opaque to the facade; the test's views are numbered stand-ins.
  static std::shared_ptr<RTCRemoteVideoView> MakeView(int number) {
    auto holder = std::make_shared<int>(number);
    return std::shared_ptr<RTCRemoteVideoView>(holder, reinterpret_cast<RTCRemoteVideoView*>(holder.get()));
  }
  static std::string ViewName(const std::shared_ptr<RTCRemoteVideoView>& view) {
    return std::to_string(*reinterpret_cast<const int*>(view.get()));
  }

  std::function<void(const std::string&)> notificationHandler;
  bool failOverride = false;
  bool cameraCapturer = false;
  bool cameraController = false;
  bool front = true;
  int64_t screenState = -1;  // -1: no screen capturer
  bool screenPlugin = true;  // a screen-capture plug-in is linked in

 private:
  Log log_;
};

// The application's delegate, writing down every callback it gets.
class RecordingDelegate : public MirelRtcRoomDelegate {
 public:
  explicit RecordingDelegate(Log log) : log_(std::move(log)) {}
  void onLoginSuccess(int64_t room, int64_t uid, int32_t) override {
    Add("loginSuccess " + std::to_string(room) + " " + std::to_string(uid));
  }
  void onError(int64_t code, const std::string& msg, const Json::Value& ext) override {
    Add("error " + std::to_string(code) + " " + msg + (ext.isNull() ? "" : " " + ext.toStyledString()));
    lastErrorInfo = ext;
  }
  void onConnectionStateChanged(int64_t state, int64_t reason) override {
    Add("connection " + std::to_string(state) + " " + std::to_string(reason));
  }
  void onMediaStreamStateChange(bool up, int64_t state) override {
    Add(std::string("media ") + (up ? "up " : "down ") + std::to_string(state));
  }
  void onRemoteUserVideoAvailable(int64_t uid, const std::string& desc, bool available) override {
    Add("videoAvailable " + std::to_string(uid) + " " + desc + " " + (available ? "Y" : "N"));
  }
  void onShareScreenStartComplete(int32_t code) override { Add("shareStart " + std::to_string(code)); }
  void onSendMediaState(int64_t type, int32_t state) override {
    Add("sendMediaState " + std::to_string(type) + " " + std::to_string(state));
  }
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : *log_) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }
  Json::Value lastErrorInfo;

 private:
  void Add(const std::string& e) { log_->push_back(e); }
  Log log_;
};

}  // namespace facade_test
