/*
 * Runs a real signal channel against a scripted WebSocket server in a child process and captures
 * both ends of the exchange. The JSON builders at the bottom form a scenario, SignalRoom writes it
 * to a temporary file for the server, and the server reports its port and the messages it receives
 * as lines of text. A test creates the room, adjusts the delegate if needed, calls login() and
 * then pump(), and finally inspects requests() and the delegate's lists. Channel callbacks and
 * posted answers depend on the main run loop, so little moves between pumps.
 */
#pragma once

#include <json/json.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "support/child_process.h"

namespace signal2 {

// Pass well-formed JSON only: a parse failure is not reported to the caller.
inline Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errs);
  return v;
}

// Binary mode keeps the carriage returns of SDP fixtures. A file that cannot be opened gives an
// empty string.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records what the channel reports; answers subscriber offers the way the session does, later on
// the main queue.
class RecordingDelegate : public RtcSignalChannelDelegate {
 public:
  // Weak, so the recorder does not keep the channel alive after SignalRoom has dropped it.
  std::weak_ptr<RtcSignalChannelMS> channel;
  // When false, subscriber offers are still recorded but get no answer, so the channel stays
  // waiting for one.
  bool answerOffers = true;
  bool refuse = false;
  // Ids for which enableSubscribeRemoteUserId says no. Fill it before login() if the publishers
  // come with the login answer.
  std::vector<int64_t> refused;
  // Joins and plain messages share this one list, so their relative order can be checked.
  std::vector<std::string> events;
  std::vector<Json::Value> publisherJseps;
  std::vector<Json::Value> subscriberJseps;
  std::vector<std::pair<int64_t, std::string>> errors;
  std::vector<int64_t> leaving, subscribeStarts;
  std::vector<std::pair<int64_t, std::string>> attributes;
  std::vector<std::pair<int64_t, int64_t>> relay;
  // Set when the publisher has joined; login() waits for it.
  bool joined = false;

  void onChannelEstablishWithState(int64_t) override {}
  void onPublisherJoined(int64_t, int64_t, int64_t) override { joined = true; }
  void onPublisherRemoteJsep(int64_t, const Json::Value& jsep) override { publisherJseps.push_back(jsep); }
  void unsubscriberHandleRemoteJsep(std::optional<int64_t>, const Json::Value&, const StreamInfos&) override {}
  // The offer is recorded at once, while the answer is only queued. A test that sees an entry in
  // subscriberJseps therefore cannot assume that the channel has its answer yet.
  void subscriberHandleRemoteJsep(std::optional<int64_t> handle, const Json::Value& jsep, const StreamInfos&) override {
    subscriberJseps.push_back(jsep);
    if (!answerOffers) return;
    std::weak_ptr<RtcSignalChannelMS> weak = channel;
    // Posting lets the channel return from this callback before it is entered again. The task
    // holds a weak pointer and does nothing if the channel is gone when it runs.
    platform::dispatch::DispatchQueue::Main()->Async([weak, handle] {
      auto c = weak.lock();
      if (!c) return;
      c->getUserIDSubscribed();
      c->subscriberCreateAnswer(handle, "v=0\r\ns=answer\r\n", true);
    });
  }
  void onLeaving(std::optional<int64_t>, int64_t feedId) override { leaving.push_back(feedId); }
  void onSignalError(int64_t code, const std::string& msg) override { errors.emplace_back(code, msg); }
  void onReceivedMessageFromSignalChannel(const Json::Value&) override { events.push_back("message"); }
  void onReceivedMessageAttribute(int64_t id, const std::string& a) override { attributes.emplace_back(id, a); }
  void onSubscribeStart(int64_t value) override { subscribeStarts.push_back(value); }
  void onMRtcUp(uint64_t, const std::string&) override {}
  void onUserDisShutUp(int64_t) override {}
  void onUserShutUp(int64_t) override {}
  void onRoomDisbanded(std::optional<int64_t>) override {}
  void onUserKickOff(int64_t) override {}
  void onUserJoinedRoom(int64_t id, const std::string&, const std::optional<std::string>&) override {
    events.push_back("joined " + std::to_string(id));
  }
  void onUserLeavedRoom(int64_t, const std::string&) override {}
  void onMediaStreamingEvent(int64_t, bool) override {}
  void onHangup() override {}
  void onLivePublishState(int64_t, const std::string&, int64_t) override {}
  void onMediaRelayState(int64_t type, int64_t state) override { relay.emplace_back(type, state); }
  void onSubscribeUserAbnormal(int64_t, bool) override {}
  void onUnSubscribeUserAbnormal(int64_t, bool) override {}
  void onTranceiverStatusChanged(int64_t, bool, bool) override {}
  bool enableSubscribeRemoteUserId(int64_t id) override {
    return std::find(refused.begin(), refused.end(), id) == refused.end();
  }
  void onMockRemoteSdp(int64_t, int64_t, int64_t, int64_t, const Json::Value&) override {}
  void onRemotePublishStateChange(int, int64_t, bool) override {}
  void onSetRoomBaseData(int64_t, int64_t, int64_t) override {}
  void onDetached(int64_t) override {}
};

// The scripted server of tests/support with one scenario, and a channel logged in against it.
class SignalRoom {
 public:
  // Prepares everything but does not connect, which gives the test a chance to change the delegate
  // or settings before login().
  explicit SignalRoom(const Json::Value& scenario, bool autoSubscribe = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "signal2-scenario-XXXXXX").string();
    // mkstemp overwrites the six X characters in place and needs a terminated, writable buffer,
    // hence the copy with an added zero. The final path is read back from that buffer afterwards.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    scenarioPath_ = name.data();
    Json::StreamWriterBuilder w;
    std::string text = Json::writeString(w, scenario);
    if (fd >= 0) {
      (void)!write(fd, text.data(), text.size());
      // The scenario has to be complete on disk before the server starts, since the server is
      // given only its path.
      close(fd);
    }
    server_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", MRTC_SOURCE_DIR "/tests/support/signal_server.py", scenarioPath_});
    auto port = server_->WaitFor("PORT ");
    // No port line leaves 0 here, and login() then returns false instead of trying to connect.
    port_ = port ? std::stoi(*port) : 0;

    clientData = RtcRoomClientData::initSDKWithAppID("app-1", std::string("secret-token"));
    clientData->updateUserId(42, "me", "room-a");
    settings = std::make_shared<RTCSettingContext>();
    settings->loadDefault();
    settings->setIsAutoSubscribe(autoSubscribe);
    settings->setHasRemoteAudio(true);
    settings->setHasRemoteVideo(true);
    delegate = std::make_shared<RecordingDelegate>();
    channel = RtcSignalChannelMS::create();
    delegate->channel = channel;
  }

  ~SignalRoom() {
    if (channel) channel->disConnect();
    // The predicate is never true, so this simply runs the loop for 20 ms to let work queued by
    // the disconnect finish while the channel still exists. The server is killed only after that.
    platform::dispatch::RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(20));
    channel.reset();
    server_->Kill();
    unlink(scenarioPath_.c_str());
  }

  bool login() {
    if (!port_) return false;
    auto url = RtcServerUrl::Parse("ws://127.0.0.1:" + std::to_string(port_) + "/");
    if (!url) return false;
    // The delegate, user data and settings have to be in place before the channel is started on
    // the next line.
    channel->setupWithURL(*url, delegate, clientData, settings);
    channel->setupSignaleChannel();
    return pump([&] { return delegate->joined; });
  }

  // Pumps the main run loop, collecting what the server received, until the predicate holds.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return platform::dispatch::RunLoop::runUntil(
        [&] {
          // Draining first lets the predicate judge the newest messages. It also reads the child's
          // output continually, so the pipe does not fill up during a long wait.
          drain();
          return done();
        },
        timeout);
  }

  // Messages the client sent, in order (keep-alives left out).
  std::vector<Json::Value> received() {
    drain();
    return received_;
  }
  std::vector<Json::Value> requests(const std::string& request) {
    std::vector<Json::Value> out;
    for (const auto& m : received()) {
      // Set-ups are recognised by their "janus" value, other requests by body.request. A message
      // without a body yields an empty text there and matches no named request.
      if (m["body"]["request"].asString() == request || (request == "setup" && m["janus"] == "setup")) out.push_back(m);
    }
    return out;
  }
  // Looks at all lines the server printed, not just the received messages; rfind with position 0
  // is a starts-with test.
  bool sawLine(const std::string& prefix) {
    drain();
    for (const auto& l : lines_) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  std::shared_ptr<RtcRoomClientData> clientData;
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<RtcSignalChannelMS> channel;

 private:
  // Stops when no line has come for 3 ms, so a call costs at least that wait when the server is
  // quiet. It returns what has arrived so far, not what is still on its way.
  void drain() {
    while (auto line = server_->ReadLine(std::chrono::milliseconds(3))) {
      lines_.push_back(*line);
      if (line->rfind("RECV ", 0) == 0) {
        // Skips the five characters of "RECV " to reach the JSON.
        Json::Value m = parse(line->substr(5));
        if (m["janus"] != "keepalive") received_.push_back(m);
      }
    }
  }

  std::string scenarioPath_;
  std::unique_ptr<testing_support::ChildProcess> server_;
  int port_ = 0;
  std::vector<std::string> lines_;
  std::vector<Json::Value> received_;
};

// The publisher's "setuped" with the given publishers.
inline Json::Value publisherSetuped(const Json::Value& publishers) {
  Json::Value m;
  m["janus"] = "setuped";
  m["transaction"] = "$transaction";
  m["data"]["ptype"] = "publisher";
  m["data"]["room"] = 1234;
  m["data"]["session_id"] = 77;
  m["data"]["handle_id"] = 88;
  m["data"]["publishers"] = publishers;
  return m;
}

// Audio is always first with mid "0" and video second with mid "1". Tests rely on that order, for
// instance when they cut the list to get an audio-only user.
inline Json::Value publisher(int64_t id) {
  Json::Value p;
  p["id"] = Json::Int64(id);
  p["display"] = "user" + std::to_string(id);
  Json::Value a, v;
  a["mid"] = "0";
  a["type"] = "audio";
  a["description"] = "audio";
  v["mid"] = "1";
  v["type"] = "video";
  v["description"] = "camera";
  p["streams"].append(a);
  p["streams"].append(v);
  return p;
}

// A video-room plug-in "event" answering the request it follows, with an optional jsep.
inline Json::Value pluginEvent(const Json::Value& data, const Json::Value& jsep = Json::Value()) {
  Json::Value e;
  e["janus"] = "event";
  // The same number as the subscriber handle_id in the scenarios, so the event appears to come
  // from that handle.
  e["sender"] = 99;
  e["transaction"] = "$transaction";
  e["plugindata"]["plugin"] = "janus.plugin.videoroom";
  e["plugindata"]["data"] = data;
  // The key is left out altogether when there is no jsep, rather than sent as null.
  if (!jsep.isNull()) e["jsep"] = jsep;
  return e;
}

inline Json::Value ackAnswer() {
  Json::Value a;
  a["janus"] = "ack";
  a["transaction"] = "$transaction";
  return a;
}

inline Json::Value step(const Json::Value& expect, const std::vector<Json::Value>& send) {
  Json::Value s;
  s["expect"] = expect;
  // Set explicitly so that an empty reply list is written as an array and not as null.
  s["send"] = Json::Value(Json::arrayValue);
  for (const auto& m : send) s["send"].append(m);
  return s;
}

// Only the given parts enter the pattern: "message" with "start" becomes a janus value plus
// body.request, with no ptype.
inline Json::Value expectJanus(const std::string& janus, const std::string& request = "",
                               const std::string& ptype = "") {
  Json::Value e;
  e["janus"] = janus;
  if (!request.empty()) e["body"]["request"] = request;
  if (!ptype.empty()) e["body"]["ptype"] = ptype;
  return e;
}

inline Json::Value scenarioWith(const std::vector<Json::Value>& steps) {
  Json::Value s;
  Json::Value ack;
  ack["janus"] = "ack";
  ack["transaction"] = "$transaction";
  // Keep-alives are answered apart from the steps, because their timing is not tied to the
  // scripted order.
  s["auto"]["keepalive"] = ack;
  s["steps"] = Json::Value(Json::arrayValue);
  for (const auto& st : steps) s["steps"].append(st);
  return s;
}

}  // namespace signal2
