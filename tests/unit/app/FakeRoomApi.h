/*
 * Stands in for the room facade in the screen tests. A test passes factoryFor(api) to a
 * controller, the controller calls the returned object as if it were real, and the test then reads
 * what was stored. Most setters append a text entry to calls, so the order across different
 * methods can be compared with one vector. Values too rich for a text entry go to their own
 * fields.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/RTCRoomApiClient.h"

// Records what the call screen asks of the room facade.
class FakeRoomApi : public RTCRoomApiClient {
 public:
  // One entry per logged call, in call order. A logged flag is appended as 1 or 0, so
  // muteCamera(false) becomes "muteCamera:0".
  std::vector<std::string> calls;
  std::shared_ptr<RtcParameterSettings> settings;
  int paramType = -1;
  std::shared_ptr<RTCLocalVideoView> localView;
  std::string room;
  // Starts at -1 so that a login with user 0 can be told from no login.
  int64_t loginUser = -1;
  std::vector<std::pair<std::shared_ptr<RTCRemoteVideoView>, int64_t>> remoteDisplays;
  std::vector<std::pair<bool, int64_t>> videoPlayStates;
  // Weak, because the tests' own api pointer outlives the controller; a strong one would keep the
  // controller alive after reset() and its destructor would not run.
  std::weak_ptr<MirelRtcRoomDelegate> delegate;
  std::string appId, token, signalUrl;

  void setSignalServerWithUrl(const std::string& url) override { signalUrl = url; calls.push_back("setSignalServerWithUrl"); }
  void setKcpEnvelopeKeys(const std::vector<std::string>& keys) override {
    kcpKeys = keys;
    calls.push_back("setKcpEnvelopeKeys");
  }
  std::vector<std::string> kcpKeys;
  void setParamSettings(std::shared_ptr<RtcParameterSettings> s, int type) override {
    settings = std::move(s);
    paramType = type;
    calls.push_back("setParamSettings");
  }
  void setCameraFace(bool front) override { calls.push_back(std::string("setCameraFace:") + (front ? "1" : "0")); }
  void presetLoudSpeaker(bool s) override { calls.push_back(std::string("presetLoudSpeaker:") + (s ? "1" : "0")); }
  void setLocalDisplay(std::shared_ptr<RTCLocalVideoView> v) override { localView = std::move(v); calls.push_back("setLocalDisplay"); }
  bool loginRtcRoomWithRoomName(const std::string& r, int64_t u, const std::string&) override {
    room = r;
    loginUser = u;
    calls.push_back("login");
    return true;
  }
  void stopPublishStreaming(bool close) override { calls.push_back(std::string("stopPublishStreaming:") + (close ? "1" : "0")); }
  bool logoutRtcRoom() override { calls.push_back("logout"); return true; }
  void muteMicphone(bool m) override { calls.push_back(std::string("muteMicphone:") + (m ? "1" : "0")); }
  void switchCamera() override { calls.push_back("switchCamera"); }
  void muteCamera(bool e) override { calls.push_back(std::string("muteCamera:") + (e ? "1" : "0")); }
  void switchLoundSpeaker() override { calls.push_back("switchLoundSpeaker"); }
  // Goes to videoPlayStates and not to calls, so the exact comparisons of calls are unaffected by
  // it; setRemoteDisplay works alike.
  void setRemoteVideoPlayState(bool play, int64_t uid) override { videoPlayStates.emplace_back(play, uid); }
  void setRemoteAudioPlayState(bool, int64_t) override { calls.push_back("setRemoteAudioPlayState"); }
  void setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> v, int64_t uid) override { remoteDisplays.emplace_back(v, uid); }
  int enableLocalAudio(bool e) override { calls.push_back(std::string("enableLocalAudio:") + (e ? "1" : "0")); return 0; }
  void setEngineStateStatistics(bool e) override { calls.push_back(std::string("setEngineStateStatistics:") + (e ? "1" : "0")); }
  void cameraFocusWithPoint(double, double, double, double) override { calls.push_back("cameraFocus"); }
  std::optional<std::vector<RtcRoomUserInfo>> queryMessageUserListOfRoom() override { return std::nullopt; }

  // A factory that hands out this object.
  static RTCRoomApiClient::Factory factoryFor(std::shared_ptr<FakeRoomApi> api) {
    // The lambda holds its own reference, and repeated calls return the same object with appId,
    // token and delegate overwritten.
    return [api](const std::string& appId, const std::string& token, std::shared_ptr<MirelRtcRoomDelegate> d) {
      api->appId = appId;
      api->token = token;
      api->delegate = d;
      return api;
    };
  }
};
