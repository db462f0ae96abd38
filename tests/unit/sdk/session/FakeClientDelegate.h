/*
 * Turns the callbacks of a session into text lines that tests compare literally, so the words,
 * spacing and argument order used here are part of those expectations. Most callbacks format their
 * arguments and pass the line to add(), which appends it under the mutex; lines(), has(), count()
 * and starting() read a copy taken under the same mutex. Control also flows the other way: the two
 * flags and the capturers map decide what the session is told, so a test sets them before it
 * triggers the event.
 */
#pragma once

#include <json/json.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/common/RTCClient.h"

namespace session_test {

// Records every report of a session as one line of text ("method arg arg ..."), from any thread.
class FakeClientDelegate : public RTCClientDelegate {
 public:
  // What reConnect() returns. It is read without the lock, so set it before the event: with false,
  // signalling error 400 goes on to "error 502", with true it stops at "reconnect 2".
  bool acceptReconnect = false;
  // One switch for the four respondsTo... queries. With false the optional callbacks still record
  // a line if they are called, so a test can notice a caller that did not ask first.
  bool optionalMethods = true;

  // Returns a copy, so callers can loop over it without the lock while other threads keep adding.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  // Compares whole lines: has("sei 0 3") is not met by "sei 0 30".
  bool has(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  // Matches a prefix, so a trailing space matters: "stats 1" also counts "stats 10", while
  // "quality 0 " counts user 0 alone. An empty prefix counts every line.
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 can match only at the start of the line, and the comparison adds 0 or
    // 1.
    for (const auto& l : lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  // Empties the text lines only; seis, levelTicks and controllers keep what they have gathered.
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.clear();
  }
  // Whole payloads, one for each "sei" line. Tests read this vector directly, without mu_, so read
  // it when no callback can be running.
  std::vector<std::vector<uint8_t>> seis;
  std::vector<std::vector<RtcRoomAudioLevel>> levelTicks;

  void didChangeSignalChannelState(RTCClient*, int64_t state) override { add("signal " + std::to_string(state)); }
  void didChangeMediaChannelState(RTCClient*, int64_t state, bool uplink) override {
    add("media " + std::to_string(state) + (uplink ? " up" : " down"));
  }
  // A target missing from the map gives nullptr. The question mark keeps this line apart from
  // those of didCreateCapturer(): count("capturer ") does not count it.
  std::shared_ptr<MirelMediaCapturer> getCustomCapturerForMediaTarget(RTCClient*, const std::string& t) override {
    add("capturer? " + t);
    auto it = capturers.find(t);
    return it == capturers.end() ? nullptr : it->second;
  }
  void didCreateCapturer(RTCClient*, std::shared_ptr<MirelVideoCapturer>, std::shared_ptr<RTCCaptureController> c,
                         const std::string& t) override {
    add("capturer " + t);
    // A null controller leaves an earlier entry for the same target in place.
    if (c) controllers[t] = c;
  }
  // The application's capturers by media target, and the controllers the session made.
  std::map<std::string, std::shared_ptr<MirelMediaCapturer>> capturers;
  std::map<std::string, std::shared_ptr<RTCCaptureController>> controllers;
  void didReceiveRemoteVideoTrack(RTCClient*, std::shared_ptr<MCloudRTCVideoTrack> track, const std::string& desc,
                                  std::optional<int64_t> userId, const std::string& mid) override {
    // A missing track is marked by a final " null", so a test can tell it from a real one without
    // holding the track.
    add("video " + desc + " " + id(userId) + " " + mid + (track ? "" : " null"));
  }
  void didRemotePublishStream(RTCClient*, bool result, std::optional<int64_t> userId) override {
    add("remotePublish " + std::to_string(result) + " " + id(userId));
  }
  void didReceiveRemoteAudioTrack(RTCClient*, std::shared_ptr<MCloudRTCAudioTrack> track,
                                  std::optional<int64_t> userId, const std::string& mid) override {
    add("audio " + id(userId) + " " + mid + (track ? "" : " null"));
  }
  void didRemoveRemoteVideoAudioTrackWithStreamID(RTCClient*, const std::string& s, std::optional<int64_t> u) override {
    add("removed " + s + " " + id(u));
  }
  void didError(RTCClient*, int64_t code, const std::string& msg, const Json::Value& ext) override {
    // A null ext adds nothing, not even a space; otherwise the line ends in JSON, as in "error 502
    // timeout {"code":400}". didWarn() appends ext in both cases, so there a null one shows as
    // "null".
    add("error " + std::to_string(code) + " " + msg + (ext.isNull() ? "" : " " + compact(ext)));
  }
  void didWarn(RTCClient*, int64_t code, const std::string& msg, const Json::Value& ext) override {
    add("warn " + std::to_string(code) + " " + msg + " " + compact(ext));
  }
  void onNetworkQuality(RTCClient*, uint64_t userId, uint64_t tx, uint64_t rx) override {
    add("quality " + std::to_string(userId) + " " + std::to_string(tx) + " " + std::to_string(rx));
  }
  void didGetStats(RTCClient*, const std::vector<MCloudRTCLegacyStatsReport>& stats) override {
    add("stats " + std::to_string(stats.size()));
  }
  bool reConnect(RTCClient*, int32_t reason) override {
    add("reconnect " + std::to_string(reason));
    return acceptReconnect;
  }
  void didLogin(RTCClient*, std::optional<int64_t> roomId) override { add("login " + id(roomId)); }
  void onUserDisShutUp(RTCClient*, int64_t u) override { add("disShutUp " + std::to_string(u)); }
  void onUserShutUp(RTCClient*, int64_t u) override { add("shutUp " + std::to_string(u)); }
  void onRoomDisbanded(RTCClient*, std::optional<int64_t> r) override { add("disbanded " + id(r)); }
  void onUserKickOff(RTCClient*, int64_t u) override { add("kickOff " + std::to_string(u)); }
  // The last argument is left out of the line, so tests cannot see it here.
  void onUserJoined(RTCClient*, int64_t u, const std::string& name, const std::optional<std::string>&) override {
    add("joined " + std::to_string(u) + " " + name);
  }
  void onUserLeaved(RTCClient*, int64_t u, const std::string& name) override {
    add("left " + std::to_string(u) + " " + name);
  }
  void onMediaStreamingEvent(RTCClient*, int64_t type, bool sending) override {
    add("sending " + std::to_string(type) + " " + std::to_string(sending));
  }
  // Only whether the pointer is set is recorded, since an address would differ from run to run.
  void onHangup(RTCClient*, const void* p) override { add(std::string("hangup ") + (p ? "obj" : "nil")); }
  void onPullRemoteState(RTCClient*, int64_t u, int32_t level, int32_t demote) override {
    add("pull " + std::to_string(u) + " " + std::to_string(level) + " " + std::to_string(demote));
  }
  void onLivePublishState(RTCClient*, int64_t kind, const std::string& url, int64_t state) override {
    add("live " + std::to_string(kind) + " " + url + " " + std::to_string(state));
  }
  void onMediaRelayState(RTCClient*, int64_t a, int64_t b) override {
    add("relay " + std::to_string(a) + " " + std::to_string(b));
  }
  void onStreamChangeState(RTCClient*, int64_t u, const std::string& name, const std::string& desc, int64_t state,
                           int64_t type) override {
    add("stream " + std::to_string(u) + " " + name + " " + desc + " " + std::to_string(state) + " " +
        std::to_string(type));
  }
  void didNotifyMessageArrivalFromSignalChannel(RTCClient*, const RtcMessageInfo& m) override {
    add("signalMessage " + id(m.userId) + " " + m.message);
  }
  void didNotifyMessageAttribute(RTCClient*, std::optional<int64_t> u, const std::string& a) override {
    add("attribute " + id(u) + " " + a);
  }
  void didWebRtcUp(RTCClient*, bool publisher) override { add("webrtcup " + std::to_string(publisher)); }
  void updateSubscribedUsers(RTCClient*, std::optional<int64_t> u) override { add("unpublished " + id(u)); }

  void didNotifyMessageArrival(RTCClient*, const RtcMessageInfo& m) override { add("dcMessage " + m.message); }
  void didNotifySEIArrival(RTCClient*, int64_t u, const std::vector<uint8_t>& m) override {
    // Locks here instead of calling add(), so that the line and its payload appear together.
    // Calling add() inside this block would lock the non-recursive mutex a second time.
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back("sei " + std::to_string(u) + " " + std::to_string(m.size()));
    seis.push_back(m);
  }
  void onSwitchRole(RTCClient*, int64_t code, const std::string& msg) override {
    add("switchRole " + std::to_string(code) + " " + msg);
  }
  void onAudioLevelIndication(RTCClient*, const std::vector<RtcRoomAudioLevel>& levels) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back("levels " + std::to_string(levels.size()));
    levelTicks.push_back(levels);
  }
  bool respondsToDidNotifyMessageArrival() const override { return optionalMethods; }
  bool respondsToDidNotifySEIArrival() const override { return optionalMethods; }
  bool respondsToOnSwitchRole() const override { return optionalMethods; }
  bool respondsToOnAudioLevelIndication() const override { return optionalMethods; }

 private:
  // Writes "nil" for an absent value, which keeps it apart from a real 0.
  static std::string id(std::optional<int64_t> v) { return v ? std::to_string(*v) : "nil"; }
  static std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    // Empty indentation puts the JSON on one line without extra spaces, as the literal
    // expectations need.
    w["indentation"] = "";
    return Json::writeString(w, v);
  }
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(std::move(line));
  }

  // Mutable so that the const readers can lock it. Guards lines_ and the appends to seis and
  // levelTicks.
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace session_test
