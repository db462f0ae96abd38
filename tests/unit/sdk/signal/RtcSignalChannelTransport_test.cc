#include "sdk/MirelRtcRoom/signal/RtcSignalChannelTransport.h"

#include <gtest/gtest.h>

#include "cindra_core/source/kcp/skcp_envelope.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"
#include "sdk/util/RTCUtilities.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace signal_test {
namespace {

class TransportEvents : public RtcSignalChannelTransportDelegate {
 public:
  void onMessage(const std::string& m) override { events.push_back("message:" + m); }
  void onOpen() override { events.push_back("open"); }
  void onClosedWithCode(int64_t code, const std::string& reason) override {
    events.push_back("closed:" + std::to_string(code) + ":" + reason);
  }
  void onFailed(const platform::Error& e) override {
    events.push_back("failed:" + e.domain + ":" + std::to_string(e.code) + (e.userInfo.isNull() ? "" : ":info"));
  }
  void onConnectTimeout() override { events.push_back("connecttimeout"); }
  void onIdleTimeout() override { events.push_back("idletimeout"); }
  std::vector<std::string> events;
};

class RtcSignalChannelTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RtcSignalCarrierFactory::setQuicMaker([this](int64_t c, int64_t i, const std::string& p) {
      quic_ = std::make_shared<FakeQuic>(c, i, p);
      return quic_;
    });
  }
  void TearDown() override { RtcSignalCarrierFactory::setQuicMaker(nullptr); }

  std::shared_ptr<RtcSignalChannelTransport> Make(int64_t type, const std::string& url) {
    RtcSignalOptions options;
    options.type = type;
    options.url = url;
    auto t = RtcSignalChannelTransport::initSignalChanelTransport(options);
    t->setDelegate(events_);
    return t;
  }

  std::shared_ptr<FakeQuic> quic_;
  std::shared_ptr<TransportEvents> events_ = std::make_shared<TransportEvents>();
};

TEST_F(RtcSignalChannelTransportTest, QuicFirstMessageCarriesUrlInfoAfterEveryOpen) {
  auto t = Make(1, "quic://127.0.0.1:8201/janus?a=1&b=2&a=3&flag");
  ASSERT_TRUE(quic_);
  EXPECT_TRUE(t->isQuicSocket());
  EXPECT_FALSE(t->isWebSocket());
  EXPECT_FALSE(t->webSocket());
  EXPECT_EQ(quic_->connectTimeoutMs, 10000);
  EXPECT_EQ(quic_->idleTimeoutMs, 10000);
  EXPECT_EQ(quic_->proto, "mrtc-protocol");
  t->open();
  EXPECT_EQ(quic_->host, "127.0.0.1");
  EXPECT_EQ(quic_->port, 8201);
  platform::Error error;
  t->sendString(R"({"janus":"setup","x":1})", &error);
  t->sendString(R"({"janus":"keepalive"})", &error);
  ASSERT_EQ(quic_->sent.size(), 2u);
  EXPECT_EQ(quic_->sent[0], R"({"janus":"setup","rtcUrlInfo":{"a":"3","b":"2"},"x":1})");
  EXPECT_EQ(quic_->sent[1], R"({"janus":"keepalive"})");
  EXPECT_TRUE(t->isHookSetup());
  t->close();
  EXPECT_FALSE(t->isHookSetup());
  t->open();
  t->sendString(R"({"janus":"setup"})", &error);
  EXPECT_EQ(dictionaryWithJSONString(quic_->sent.back())["rtcUrlInfo"]["b"].asString(), "2");
}

TEST_F(RtcSignalChannelTransportTest, QuicEventsAreTranslated) {
  auto t = Make(1, "quic://127.0.0.1:8201/janus");
  auto d = quic_->delegate.lock();
  ASSERT_TRUE(d);
  d->onOpen(quic_.get());
  d->onMessage(quic_.get(), "hello");
  d->onConnectTimeout(quic_.get());
  d->onIdleTimeout(quic_.get());
  d->onClose(quic_.get());
  EXPECT_EQ(events_->events,
            (std::vector<std::string>{"open", "message:hello", "connecttimeout", "idletimeout", "closed:0:"}));
}

TEST_F(RtcSignalChannelTransportTest, KcpConnectFailureIsTimeout401WithoutInfo) {
  auto t = Make(2, "udp://127.0.0.1:8202/janus");
  ASSERT_TRUE(t->kcpSocket());
  EXPECT_FALSE(t->isQuicSocket());
  EXPECT_FALSE(quic_);
  t->onKcpConnectTimeout(t->kcpSocket().get());
  t->onKcpClose(t->kcpSocket().get());
  t->onKcpIdleTimeout(t->kcpSocket().get());
  EXPECT_EQ(events_->events, (std::vector<std::string>{"failed:timeout:401", "closed:0:", "idletimeout"}));
}

TEST_F(RtcSignalChannelTransportTest, CarriersThatCannotStartReportAFailure) {
  auto noPort = Make(1, "quic://127.0.0.1/janus");
  noPort->open();
  EXPECT_EQ(quic_->connects, 0);
  RtcSignalCarrierFactory::setQuicMaker(nullptr);
  auto none = Make(1, "quic://127.0.0.1:8201/janus");
  EXPECT_FALSE(none->quicSocket());
  none->open();
  platform::Error error;
  none->sendString("{}", &error);  // nothing to send on, nothing breaks
  EXPECT_EQ(events_->events, (std::vector<std::string>{"failed:RtcSignalChannelTransport:-2:info",
                                                       "failed:RtcSignalChannelTransport:-1:info"}));
}

// What the carrier does not take comes back as the send's error, at once: too large for the carrier
// (KCP's envelope holds 6078 bytes), or not open.
TEST_F(RtcSignalChannelTransportTest, CarrierRefusalsFillTheSendError) {
  auto quic = Make(1, "quic://127.0.0.1:8201/janus");
  quic->open();
  quic_->connected = false;  // the connection went away underneath
  platform::Error error;
  quic->sendString("{\"janus\":\"keepalive\"}", &error);
  EXPECT_EQ(error.domain, RtcSignalChannelTransport::kErrorDomain);
  EXPECT_EQ(error.code, RtcSignalChannelTransport::kErrorNotSent);

  auto kcp = Make(2, "udp://127.0.0.1:8202/janus");
  platform::Error large, small;
  kcp->sendString(std::string(7000, 'x'), &large);
  EXPECT_EQ(large.code, RtcSignalChannelTransport::kErrorTooLarge);
  EXPECT_NE(large.description().find("more than the KCP carrier takes (6078)"), std::string::npos);
  kcp->sendString("{}", &small);  // not open
  EXPECT_EQ(small.code, RtcSignalChannelTransport::kErrorNotSent);
}

// KCP keys come with the options; without them (and none set in the process) the open fails with its
// own error rather than a connect failure.
TEST_F(RtcSignalChannelTransportTest, KcpOpenNeedsEnvelopeKeys) {
  skcp_clear_envelope_keys_for_testing();
  auto none = Make(2, "udp://127.0.0.1:8202/janus");
  none->open();
  RtcSignalOptions bad;
  bad.type = 2;
  bad.url = "udp://127.0.0.1:8202/janus";
  bad.kcpEnvelopeKeys = {"only", "three", "keys"};
  auto t = RtcSignalChannelTransport::initSignalChanelTransport(bad);
  t->setDelegate(events_);
  t->open();
  EXPECT_EQ(events_->events, (std::vector<std::string>{"failed:RtcSignalChannelTransport:-3:info",
                                                       "failed:RtcSignalChannelTransport:-3:info"}));
  EXPECT_FALSE(skcp_envelope_keys_ready());
}

TEST(RtcSignalChannelTransportParse, URLParams) {
  EXPECT_EQ(jsonStr(RtcSignalChannelTransport::parseURLParams("wss://h/p?appid=a%20b&token=t&uid=7&empty=&x")),
            R"({"appid":"a b","empty":"","token":"t","uid":"7"})");
  EXPECT_EQ(jsonStr(RtcSignalChannelTransport::parseURLParams("wss://h/p")), "{}");
  EXPECT_EQ(jsonStr(RtcSignalChannelTransport::parseURLParams("not a url")), "{}");
}

}  // namespace
}  // namespace signal_test
