/*
 * Builds an RTCClient on two dispatcher queues, a settings object and a recording delegate, all
 * under a simulated clock, so a test decides when time moves and when queued work runs. SetUp
 * calls the two Configure hooks before the client is created, which is where a derived fixture
 * changes the client's inputs. A test then drives the client with Pump, Advance or PumpUntil and
 * reads the outcome from `delegate_` and `sent_`.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "unit/sdk/session/FakeClientDelegate.h"

namespace session_test {

// A session on a simulated clock with a recording delegate; the room model's reports land in
// `sent` (they are sent once the model has a room id).
class SessionTest : public ::testing::Test {
 protected:
  struct Sent {
    Json::Value envelope;
    int type;
  };

  void SetUp() override {
    data_ = RtcRoomClientData::initSDKWithAppID("app-1", std::string("secret-token"));
    data_->updateUserId(42, "me", "room-a");
    data_->isEnableStatsReportServer = true;
    Configure(*data_);
    settings_ = std::make_shared<RTCSettingContext>();
    settings_->loadDefault();
    ConfigureSettings(*settings_);
    delegate_ = std::make_shared<FakeClientDelegate>();
    client_ = RTCClient::initWithParams(pub_, sub_, settings_, data_, delegate_);
    // The sink keeps a plain `this` and appends to `sent_`, so the client has to be released while
    // the fixture is still alive; TearDown does that.
    client_->roomModel()->setReportSink([this](const Json::Value& e, int type) { sent_.push_back({e, type}); });
  }
  // The first Pump runs work queued by releaseClient while the fixture still holds the client, the
  // second whatever dropping that reference queued.
  void TearDown() override {
    if (client_) client_->releaseClient();
    Pump();
    client_.reset();
    Pump();
  }
  virtual void Configure(RtcRoomClientData&) {}
  virtual void ConfigureSettings(RTCSettingContext&) {}

  // Three passes give work posted during one pass a chance to run in a later one.
  void Pump() {
    for (int i = 0; i < 3; ++i) platform::dispatch::RunLoop::runPending();
  }
  void Advance(std::chrono::milliseconds ms) {
    clock_->AdvanceBy(ms);
    Pump();
  }
  bool PumpUntil(const std::function<bool()>& done) {
    return platform::dispatch::RunLoop::runUntil(done, std::chrono::seconds(10));
  }
  // "code message" of every error report.
  std::vector<std::string> ErrorReports() const {
    std::vector<std::string> out;
    for (const auto& s : sent_) {
      // Only type 4 is kept; code 400 with message "timeout" becomes "400 timeout".
      if (s.type == 4) out.push_back(std::to_string(s.envelope["code"].asInt64()) + " " + s.envelope["message"].asString());
    }
    return out;
  }

  std::shared_ptr<platform::dispatch::SimulatedClock> clock_ = std::make_shared<platform::dispatch::SimulatedClock>();
  // Declared after `clock_` and before the queues and the client: members are built in this order
  // and destroyed in reverse, so the clock is in place for the whole life of both.
  platform::dispatch::ScopedClock scoped_{clock_};
  std::shared_ptr<RtcDispatcherQ> pub_ = std::make_shared<RtcDispatcherQ>("pub");
  std::shared_ptr<RtcDispatcherQ> sub_ = std::make_shared<RtcDispatcherQ>("sub");
  std::shared_ptr<RtcRoomClientData> data_;
  std::shared_ptr<RTCSettingContext> settings_;
  std::shared_ptr<FakeClientDelegate> delegate_;
  std::shared_ptr<RTCClient> client_;
  std::vector<Sent> sent_;
};

}  // namespace session_test
