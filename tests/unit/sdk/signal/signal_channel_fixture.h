/*
 * Gives each test a fresh channel wired to a fake socket, a recorder and its own settings. The
 * helpers build on one another: Setup configures the channel, Open also plays the socket's open
 * event, and Login also answers the set-up request. Reports are queued on the run loop, so the
 * helpers drain it before they return, and a test that calls the channel directly drains it itself
 * when it expects a queued report.
 */
#pragma once

// An RtcSignalChannelMS over the fake QUIC socket, on the test's main run loop.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCUtilities.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace signal_test {

constexpr int64_t kRoom = 1234, kSession = 5678, kPublisher = 91011, kUser = 1001;
constexpr const char* kToken = "tok-secret-5ea1";
inline const std::string kQuicUrl = std::string("quic://127.0.0.1:8201/janus?appid=app-1&token=") + kToken;

class SignalChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maker is a static hook that captures this fixture, so TearDown has to clear it. quic_ is
    // the socket made last.
    RtcSignalCarrierFactory::setQuicMaker([this](int64_t c, int64_t i, const std::string& p) {
      quic_ = std::make_shared<FakeQuic>(c, i, p);
      return quic_;
    });
    data_ = RtcRoomClientData::initSDKWithAppID("app-1", std::string(kToken));
    data_->updateUserId(kUser, "alice", "room-a");
    data_->signalChannelMode = 1;
    data_->setSignalUrl(kQuicUrl);
    settings_ = std::make_shared<RTCSettingContext>();
    recorder_ = std::make_shared<Recorder>();
    channel_ = RtcSignalChannelMS::create();
  }

  void TearDown() override {
    RtcSignalCarrierFactory::setQuicMaker(nullptr);
    channel_.reset();
    platform::dispatch::RunLoop::runPending();
  }

  static bool Pump(const std::function<bool()>& until) {
    return platform::dispatch::RunLoop::runUntil(until, std::chrono::seconds(5));
  }
  // Lets every queued report run.
  static void Drain() {
    // Repeats until a pass runs nothing, since a task that runs may queue another.
    while (platform::dispatch::RunLoop::runPending() > 0) {
    }
  }

  // The url must be one that Parse accepts, because its result is dereferenced directly.
  void Setup(const std::string& url = kQuicUrl) {
    channel_->setupWithURL(*RtcServerUrl::Parse(url), recorder_, data_, settings_);
    channel_->setupSignaleChannel();
    Drain();
  }

  void Open(const std::string& url = kQuicUrl) {
    Setup(url);
    ASSERT_TRUE(quic_ && quic_->connected);
    quic_->playOpen();
    Drain();
  }

  // An index past the end gives a null value, so a test fails on its comparison instead of reading
  // outside the list.
  Json::Value Sent(size_t i) const { return i < quic_->sent.size() ? dictionaryWithJSONString(quic_->sent[i]) : Json::Value(); }

  std::string SetupTid() const { return Sent(0)["transaction"].asString(); }

  // Replaces "$tid" with the transaction of the first message sent, so a reply can match the
  // set-up request. Text without it is played unchanged.
  void Play(std::string text) {
    for (size_t at; (at = text.find("$tid")) != std::string::npos;) text.replace(at, 4, SetupTid());
    quic_->playMessage(text);
    Drain();
  }

  // The joined line lists handle, room and session in that order, which differs from their order
  // in the reply.
  void Login() {
    Open();
    ASSERT_EQ(quic_->sent.size(), 1u);
    Play(R"({"janus":"setuped","transaction":"$tid","data":{"ptype":"publisher","room":1234,"session_id":5678,)"
         R"("handle_id":91011,"publishers":[]}})");
    ASSERT_TRUE(recorder_->has("joined:91011:1234:5678"));
  }

  std::shared_ptr<FakeQuic> quic_;
  std::shared_ptr<RtcRoomClientData> data_;
  std::shared_ptr<RTCSettingContext> settings_;
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<RtcSignalChannelMS> channel_;
};

}  // namespace signal_test
