/*
 * Lets a test drive the channel from below and watch it from above. FakeQuic is a socket whose
 * connect, send and close change only its own fields, while playOpen and playMessage pass events
 * to the delegate that was registered. What the channel then reports reaches Recorder, whose
 * reporting callbacks go through add(), so the text and the thread it came on are stored together.
 * Connecting raises no open event by itself; the test has to play it.
 */
#pragma once

// Test doubles for the signal channel: a delegate that records every report as a line of text, and
// a QUIC socket that records what it is asked to do.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/signal/CindraQUIC.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelDelegate.h"

namespace signal_test {

// Writes an absent id as "nil", which keeps it apart from a real id of 0.
inline std::string id(std::optional<int64_t> v) { return v ? std::to_string(*v) : "nil"; }

class Recorder : public RtcSignalChannelDelegate {
 public:
  // Returns a copy made under the lock, so a test can go through it while other threads still
  // report.
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  bool has(const std::string& event) const { return count(event) > 0; }
  // Counts on the copy and takes no lock of its own: events() locks the same non-recursive mutex,
  // so holding it here would deadlock.
  size_t count(const std::string& event) const {
    auto e = events();
    return static_cast<size_t>(std::count(e.begin(), e.end(), event));
  }
  // Whether every event recorded under `prefix` came on the main thread.
  bool onMain(const std::string& prefix) const {
    // Also true when no event has the prefix, so pair it with has() where the event must have
    // happened.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].rfind(prefix, 0) == 0 && !main_[i]) return false;
    }
    return true;
  }

  void onChannelEstablishWithState(int64_t state) override { add("state:" + std::to_string(state)); }
  void onPublisherJoined(int64_t h, int64_t r, int64_t s) override {
    add("joined:" + std::to_string(h) + ":" + std::to_string(r) + ":" + std::to_string(s));
  }
  void onPublisherRemoteJsep(int64_t h, const Json::Value& jsep) override {
    add("pubjsep:" + std::to_string(h) + ":" + jsep["type"].asString());
  }
  // Of the streams only their number is kept, so 2 streams on handle 99 give "unsubjsep:99:2".
  void unsubscriberHandleRemoteJsep(std::optional<int64_t> h, const Json::Value&, const StreamInfos& s) override {
    add("unsubjsep:" + id(h) + ":" + std::to_string(s.size()));
  }
  void subscriberHandleRemoteJsep(std::optional<int64_t> h, const Json::Value&, const StreamInfos& s) override {
    add("subjsep:" + id(h) + ":" + std::to_string(s.size()));
  }
  void onLeaving(std::optional<int64_t> h, int64_t feed) override { add("leaving:" + id(h) + ":" + std::to_string(feed)); }
  void onSignalError(int64_t code, const std::string& msg) override { add("error:" + std::to_string(code) + ":" + msg); }
  // The content is dropped here, as in the other callbacks that add a bare word. Such a line shows
  // that the report came, not what it carried.
  void onReceivedMessageFromSignalChannel(const Json::Value&) override { add("message"); }
  void onReceivedMessageAttribute(int64_t, const std::string&) override { add("attribute"); }
  void onSubscribeStart(int64_t) override { add("subscribestart"); }
  void onMRtcUp(uint64_t h, const std::string& ip) override { add("mrtcup:" + std::to_string(h) + ":" + ip); }
  void onUserDisShutUp(int64_t) override { add("disshutup"); }
  void onUserShutUp(int64_t) override { add("shutup"); }
  void onRoomDisbanded(std::optional<int64_t> room) override { add("disbanded:" + id(room)); }
  void onUserKickOff(int64_t user) override { add("kickoff:" + std::to_string(user)); }
  // An absent attribute ends the line with "nil", while an empty one leaves nothing after the last
  // colon.
  void onUserJoinedRoom(int64_t user, const std::string& name, const std::optional<std::string>& attr) override {
    add("userjoined:" + std::to_string(user) + ":" + name + ":" + (attr ? *attr : "nil"));
  }
  void onUserLeavedRoom(int64_t, const std::string&) override { add("userleft"); }
  void onMediaStreamingEvent(int64_t kind, bool sending) override {
    add("media:" + std::to_string(kind) + ":" + (sending ? "1" : "0"));
  }
  void onHangup() override { add("hangup"); }
  void onLivePublishState(int64_t, const std::string&, int64_t) override { add("livepublish"); }
  void onMediaRelayState(int64_t, int64_t) override { add("mediarelay"); }
  void onSubscribeUserAbnormal(int64_t, bool) override { add("subabnormal"); }
  void onUnSubscribeUserAbnormal(int64_t, bool) override { add("unsubabnormal"); }
  void onTranceiverStatusChanged(int64_t, bool, bool) override { add("transceiver"); }
  // A question rather than a report: it allows every user and records nothing.
  bool enableSubscribeRemoteUserId(int64_t) override { return true; }
  void onMockRemoteSdp(int64_t, int64_t, int64_t, int64_t, const Json::Value&) override { add("mocksdp"); }
  void onRemotePublishStateChange(int type, int64_t feed, bool streaming) override {
    add("publishstate:" + std::to_string(type) + ":" + std::to_string(feed) + ":" + (streaming ? "1" : "0"));
  }
  void onSetRoomBaseData(int64_t, int64_t, int64_t) override { add("roombase"); }
  void onDetached(int64_t h) override { add("detached:" + std::to_string(h)); }

 private:
  // Runs on the thread that made the report, so the flag describes the reporter. Both lists grow
  // under one lock, which keeps main_[i] paired with events_[i] as onMain requires.
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    main_.push_back(platform::dispatch::RunLoop::isMainThread());
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<bool> main_;
};

// A QUIC socket without a network: keeps the calls, and the test plays the events.
class FakeQuic : public CindraQUIC {
 public:
  // The parameters have the same names as the members. Inside the initialisers the plain names
  // mean the parameters, so std::move(proto) empties the argument and not the field.
  FakeQuic(int64_t connectTimeoutMs, int64_t idleTimeoutMs, std::string proto)
      : connectTimeoutMs(connectTimeoutMs), idleTimeoutMs(idleTimeoutMs), proto(std::move(proto)) {}

  // An empty host, port 0 or an empty proto is refused and changes nothing, not even the connects
  // counter. On success the socket counts as connected at once, before playOpen.
  bool connect(const std::string& h, int32_t p) override {
    if (h.empty() || p == 0 || proto.empty()) return false;
    host = h;
    port = p;
    ++connects;
    connected = true;
    return true;
  }
  // A message sent while disconnected is refused and not stored, so the list holds accepted
  // messages only.
  bool send(const std::string& text) override {
    if (!connected) return false;
    sent.push_back(text);
    return true;
  }
  // A second close returns false and is not counted. The delegate is not told about a close.
  bool close() override {
    if (!connected) return false;
    connected = false;
    ++closes;
    return true;
  }
  void setDelegate(std::weak_ptr<CindraQUICDelegate> d) override { delegate = std::move(d); }

  // Does nothing once the delegate is gone. The local shared pointer keeps the delegate alive
  // until the callback returns.
  void playOpen() {
    if (auto d = delegate.lock()) d->onOpen(this);
  }
  void playMessage(const std::string& text) {
    if (auto d = delegate.lock()) d->onMessage(this, text);
  }

  int64_t connectTimeoutMs, idleTimeoutMs;
  std::string proto;
  std::string host;
  int32_t port = 0;
  int connects = 0, closes = 0;
  bool connected = false;
  // In sending order, which the fixture's Sent(i) relies on. Unlike the recorder, this class has
  // no lock, so calls to it must not overlap between threads.
  std::vector<std::string> sent;
  std::weak_ptr<CindraQUICDelegate> delegate;
};

}  // namespace signal_test
