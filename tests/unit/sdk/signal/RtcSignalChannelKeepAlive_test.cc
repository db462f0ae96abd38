#include <gtest/gtest.h>

#include "platform/dispatch/simulated_clock.h"
#include "unit/sdk/signal/signal_channel_fixture.h"

namespace signal_test {
namespace {

using namespace std::chrono_literals;
using platform::dispatch::ScopedClock;
using platform::dispatch::SimulatedClock;

class RtcSignalChannelKeepAliveTest : public SignalChannelFixture {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<SimulatedClock>();
    scoped_ = std::make_unique<ScopedClock>(clock_);
    SignalChannelFixture::SetUp();
  }
  void TearDown() override {
    SignalChannelFixture::TearDown();
    scoped_.reset();
  }
  void Advance(std::chrono::milliseconds by) {
    clock_->AdvanceBy(by);
    Drain();
  }
  size_t KeepAlives() const {
    size_t n = 0;
    for (size_t i = 0; i < quic_->sent.size(); ++i) n += Sent(i)["janus"].asString() == "keepalive";
    return n;
  }

  std::shared_ptr<SimulatedClock> clock_;
  std::unique_ptr<ScopedClock> scoped_;
};

TEST_F(RtcSignalChannelKeepAliveTest, ThirdUnansweredTickReportsTimeout) {
  Setup();
  Advance(5s);
  quic_->playOpen();
  Advance(5s);  // before the login answer a tick sends nothing and counts nothing
  EXPECT_EQ(quic_->sent.size(), 1u);
  Play(R"({"janus":"setuped","data":{"ptype":"publisher","room":1234,"session_id":5678,"handle_id":91011}})");
  for (size_t tick = 1; tick <= 2; ++tick) {
    Advance(9999ms);
    EXPECT_EQ(KeepAlives(), tick - 1);
    Advance(1ms);
    ASSERT_EQ(KeepAlives(), tick);
    Json::Value k = Sent(quic_->sent.size() - 1);
    EXPECT_EQ(k.getMemberNames(), (std::vector<std::string>{"janus", "session_id", "transaction"}));
    EXPECT_EQ(k["session_id"].asInt64(), kSession);
  }
  EXPECT_FALSE(recorder_->has("error:400:keep alive timeout"));
  Advance(10s);
  EXPECT_EQ(KeepAlives(), 2u);
  EXPECT_EQ(recorder_->count("error:400:keep alive timeout"), 1u);
  EXPECT_FALSE(channel_->hasKeepAliveTimer());
  Advance(60s);
  EXPECT_EQ(KeepAlives(), 2u);
  EXPECT_EQ(recorder_->count("error:400:keep alive timeout"), 1u);
  EXPECT_EQ(channel_->signalChannelStates(), 202);  // the state is left to the session
}

TEST_F(RtcSignalChannelKeepAliveTest, AnsweredKeepAlivesGoOnEveryTenSeconds) {
  Login();
  for (size_t tick = 1; tick <= 6; ++tick) {
    Advance(10s);
    ASSERT_EQ(KeepAlives(), tick);
    std::string tid = Sent(quic_->sent.size() - 1)["transaction"].asString();
    Play(std::string(R"({"janus":")") + (tick % 2 ? "ack" : "success") + R"(","transaction":")" + tid + R"("})");
  }
  EXPECT_FALSE(recorder_->has("error:400:keep alive timeout"));
  EXPECT_TRUE(channel_->hasKeepAliveTimer());
}

TEST_F(RtcSignalChannelKeepAliveTest, UnsentTicksStillCount) {
  Login();
  channel_->setSignalChannelStates(203);  // sends fail from now on
  Advance(20s);
  EXPECT_EQ(KeepAlives(), 0u);
  Advance(10s);
  EXPECT_EQ(recorder_->count("error:400:keep alive timeout"), 1u);
}

TEST_F(RtcSignalChannelKeepAliveTest, UnansweredLoginFailsAfterTenSeconds) {
  Open();
  Advance(9999ms);
  EXPECT_EQ(recorder_->events().back(), "state:202");
  Advance(1ms);
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "state:202",
                                                           "error:408:login answer timeout", "state:203"}));
}

TEST_F(RtcSignalChannelKeepAliveTest, AnsweredLoginsDoNotTimeOut) {
  Login();
  Advance(15s);
  EXPECT_FALSE(recorder_->has("state:203"));

  TearDown();
  SetUp();
  Open();
  Play(R"({"janus":"event","transaction":"$tid","plugindata":{"data":{"videoroom":"event","error_code":451}}})");
  Advance(15s);
  EXPECT_EQ(recorder_->events(),
            (std::vector<std::string>{"state:201", "state:202", "error:436:RTC_USERID_ALREADY_EXIST_ERROR"}));
}

TEST_F(RtcSignalChannelKeepAliveTest, NoTimerInUdpMode) {
  data_->signalChannelMode = 2;
  Setup("udp://127.0.0.1:8202/janus");
  EXPECT_FALSE(channel_->hasKeepAliveTimer());
}

}  // namespace
}  // namespace signal_test
