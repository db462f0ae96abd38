// The signalling transport in mode 1 with the real QUIC socket against the ngtcp2 test server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cindra_core/source/quic/quic_conn.h"
#include "sdk/MirelRtcRoom/signal/CindraQUICCarrier.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelTransport.h"
#include "support/quic_test_server.h"
#include "support/test_certs.h"

namespace {

using namespace std::chrono_literals;

struct TransportRecorder : RtcSignalChannelTransportDelegate {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events, messages;
  void Add(std::vector<std::string>& to, const std::string& s) {
    std::lock_guard<std::mutex> lock(m);
    to.push_back(s);
    cv.notify_all();
  }
  void onMessage(const std::string& message) override { Add(messages, message); }
  void onOpen() override { Add(events, "open"); }
  void onClosedWithCode(int64_t code, const std::string&) override { Add(events, "closed:" + std::to_string(code)); }
  void onFailed(const platform::Error& e) override { Add(events, "failed:" + std::to_string(e.code)); }
  void onConnectTimeout() override { Add(events, "connect-timeout"); }
  void onIdleTimeout() override { Add(events, "idle-timeout"); }
  template <typename P>
  bool Wait(P pred) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, 5s, pred);
  }
};

TEST(RtcSignalChannelQuic, SetupRoundTripInModeOne) {
  auto pki = testing_support::TestPki::Create();
  std::string cert = pki.Issue("server", "DNS:localhost,IP:127.0.0.1");
  cindra::quic::QUICConn::set_ca_file(pki.caCert);
  CindraQUICCarrier::install();
  quic_test::QuicTestServer server(cert + ".pem", cert + ".key");

  RtcSignalOptions options;
  options.type = 1;
  options.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/janus?appid=app-1";
  auto transport = RtcSignalChannelTransport::initSignalChanelTransport(options);
  auto rec = std::make_shared<TransportRecorder>();
  transport->setDelegate(rec);
  transport->open();
  ASSERT_TRUE(rec->Wait([&] { return !rec->events.empty(); }));
  EXPECT_EQ(rec->events[0], "open");
  transport->sendString("{\"janus\":\"setup\",\"transaction\":\"setup-1\"}", nullptr);
  ASSERT_TRUE(rec->Wait([&] { return !rec->messages.empty(); }));
  EXPECT_EQ(rec->messages[0], "{\"janus\":\"success\",\"transaction\":\"setup-1\"}");
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  Json::Value sent;
  ASSERT_TRUE(Json::Reader().parse(got[0], sent));
  EXPECT_EQ(sent["janus"].asString(), "setup");
  EXPECT_EQ(sent["rtcUrlInfo"]["appid"].asString(), "app-1");
  transport->close();
  RtcSignalCarrierFactory::setQuicMaker(nullptr);
  cindra::quic::QUICConn::set_ca_file("");
  pki.Remove();
}

}  // namespace
