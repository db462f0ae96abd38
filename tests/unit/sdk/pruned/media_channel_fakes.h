/*
 * Turns outgoing texts and delegate callbacks into lists that a test can compare. The sender keeps
 * each text with its flag and label, while the session delegate flattens a callback into one
 * colon-separated string and appends it through a common helper. The lists are written under a
 * mutex and read as copies, so a test may look at them while callbacks still arrive on another
 * thread.
 */
#pragma once

// Doubles for the media channel: a data-channel sender and a session delegate that record.

#include <json/value.h>

#include <mutex>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/signal/RtcDataChannelSender.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannelDelegate.h"
#include "sdk/util/RTCUtilities.h"

namespace pruned_test {

struct SentText {
  bool publisher;
  std::string label, text;
  // Parses the text anew at each call; the stored text stays as it was sent.
  Json::Value json() const { return dictionaryWithJSONString(text); }
};

class FakeDataChannelSender : public RtcDataChannelSender {
 public:
  bool sendText(bool publisher, const std::string& label, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m);
    sent.push_back({publisher, label, text});
    // Reports success for each text, so a failed send cannot be simulated with this double.
    return true;
  }
  std::vector<SentText> texts() {
    std::lock_guard<std::mutex> lock(m);
    return sent;
  }

 private:
  std::mutex m;
  std::vector<SentText> sent;
};

class MediaRecorder : public RtcMediaChannelDelegate {
 public:
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(m);
    return list;
  }
  bool has(const std::string& e) {
    // events() hands back a copy and releases m, so the search runs unlocked; an entry must equal
    // the whole string, not just start with it.
    for (const auto& x : events()) {
      if (x == e) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m);
    list.clear();
  }
  void onSendMessage(int64_t direction, int64_t type, const std::string&) override {
    // The payload is left out: direction 1 and type 2 give "send:1:2" whatever the message says.
    add("send:" + std::to_string(direction) + ":" + std::to_string(type));
  }
  void didNotifyMessageArrival(const RtcMessageInfo& info) override {
    // User 7 saying "hi" gives "message:7:hi"; without a user id it is "message:nil:hi".
    add("message:" + (info.userId ? std::to_string(*info.userId) : std::string("nil")) + ":" + info.message);
  }
  void onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) override {
    add("levels:" + std::to_string(levels.size()));
  }
  void onReceiveRemoteTrack(int64_t userId, int type, const std::string& name, const std::string& ssrc,
                            const std::string& mid, const RtcMediaTrack& track) override {
    add("track:" + std::to_string(userId) + ":" + std::to_string(type) + ":" + name + ":" + ssrc + ":" + mid +
        (track ? ":t" : ":nil"));
  }
  void onRemotePublishStateChange(int type, int64_t feedId, bool streaming) override {
    add("pubstate:" + std::to_string(type) + ":" + std::to_string(feedId) + ":" + (streaming ? "1" : "0"));
  }
  void onRemoveRemoteUser(int64_t userId, const std::string& name, bool subscribed, bool leaving) override {
    // The two flags share the last field without a colon: subscribed but not leaving ends in "10".
    add("remove:" + std::to_string(userId) + ":" + name + ":" + (subscribed ? "1" : "0") + (leaving ? "1" : "0"));
  }
  void onLeaving(int64_t, int64_t) override { add("leaving"); }
  void onMRtcUp(int64_t handleId, const std::string& ip) override { add("up:" + std::to_string(handleId) + ":" + ip); }
  bool enableSubscribeRemoteUserId(int64_t userId) override {
    add("ask:" + std::to_string(userId));
    return allowSubscribe;
  }
  bool onReceivedBroadcastMessage(const std::string& message) override {
    add("broadcast:" + message);
    return true;
  }
  // Tenths, cut off rather than rounded: 0.25 gives "volume:2".
  void setVolume(float volume, const RtcMediaTrack&) override { add("volume:" + std::to_string(int(volume * 10))); }
  void notifyRemotePublishResult(bool published, int64_t userId) override {
    add(std::string("published:") + (published ? "1" : "0") + ":" + std::to_string(userId));
  }
  void onShutdown(int64_t handleId, int code) override {
    add("shutdown:" + std::to_string(handleId) + ":" + std::to_string(code));
  }

  // The answer to each subscribe question. It is read outside m, so set it before callbacks can
  // arrive on another thread.
  bool allowSubscribe = true;

 private:
  // Takes m itself, and std::mutex is not recursive, so a callback must not hold m when it calls
  // this.
  void add(std::string e) {
    std::lock_guard<std::mutex> lock(m);
    list.push_back(std::move(e));
  }
  std::mutex m;
  std::vector<std::string> list;
};

}  // namespace pruned_test
