/*
 * Gives the room model tests a fixture in which time and the main queue move on request. SetUp
 * builds a model with reports on, and its sink appends each envelope to a list that the helpers
 * filter by type or error code. Tests call the model, advance or pump, then read the list.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"

// A room model on a simulated clock whose reports land in `sent` instead of the collector.
class RtcRoomModelTest : public ::testing::Test {
 protected:
  struct Sent {
    Json::Value envelope;
    int type;
  };

  void SetUp() override { model_ = MakeModel(true); }
  // A test may have destroyed the model already, so destroy has to bear a second call.
  void TearDown() override {
    if (model_) model_->destroy();
    platform::dispatch::RunLoop::runPending();
  }

  // Leaves the room id unset, since several tests depend on that. Every model made here writes to
  // the same list.
  std::shared_ptr<RtcRoomModel> MakeModel(bool reports) {
    auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("token"));
    data->isEnableStatsReportServer = reports;
    data->userId = 1001;
    data->nickName = "alice";
    auto model = RtcRoomModel::init(data, std::make_shared<RTCSettingContext>());
    model->setReportSink([this](const Json::Value& envelope, int type) {
      sent_.push_back({envelope, type});
    });
    model->setSessionId(555);
    return model;
  }

  // Advances the clock and runs what fell due on the main queue.
  void Advance(std::chrono::milliseconds ms) {
    clock_->AdvanceBy(ms);
    platform::dispatch::RunLoop::runPending();
  }
  void Pump() { platform::dispatch::RunLoop::runPending(); }

  std::vector<Sent> OfType(int type) const {
    std::vector<Sent> out;
    for (const auto& s : sent_) {
      if (s.type == type) out.push_back(s);
    }
    return out;
  }
  // Values of the error reports with this code.
  std::vector<int64_t> ErrorValues(int64_t code) const {
    std::vector<int64_t> out;
    // A report without a value shows up as -1.
    for (const auto& s : OfType(4)) {
      if (s.envelope["code"].asInt64() == code)
        out.push_back(s.envelope.get("value", -1).asInt64());
    }
    return out;
  }
  std::vector<Json::Value> SliReports() const {
    std::vector<Json::Value> out;
    for (const auto& s : OfType(3)) out.push_back(s.envelope["message"]["sli"]);
    return out;
  }

  std::shared_ptr<platform::dispatch::SimulatedClock> clock_ =
      std::make_shared<platform::dispatch::SimulatedClock>();
  // Declared before the model, so the simulated clock is still installed while the model is being
  // destroyed.
  platform::dispatch::ScopedClock scoped_{clock_};
  std::vector<Sent> sent_;
  std::shared_ptr<RtcRoomModel> model_;
};
