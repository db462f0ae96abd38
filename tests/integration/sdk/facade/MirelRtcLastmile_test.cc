// The last-mile facade against a local HTTPS lookup stub and the scripted UDP probe server.
#include "sdk/MirelRtcRoom/MirelRtcLastmile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "support/child_process.h"
#include "support/test_certs.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

// Runs the last-mile test object through failing and working lookups and checks what its delegate
// is told. The fixture makes one certificate authority for the suite and issues the lookup stub a
// certificate from it; Stub() starts a stub in a given mode and points the facade at its port.
// Results are awaited by pumping the run loop, and Results notes for each whether it came on the
// main thread. Server URL and CA file are static settings shared by all the tests, so a test that
// changes the CA file has to put it back.
struct Results : MirelRtcLastmileDelegate {
  std::vector<RtcLastmileResult> results;
  std::vector<bool> onMain;
  void rtcLastmile(MirelRtcLastmile&, const RtcLastmileResult& result) override {
    results.push_back(result);
    onMain.push_back(RunLoop::isMainThread());
  }
};

class MirelRtcLastmileTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new testing_support::TestPki(testing_support::TestPki::Create());
    // Issued for the loopback address because the server URL names the host by address, and the
    // client checks the certificate against the host in the URL.
    cert_ = pki_->Issue("lookup", "IP:127.0.0.1");
    MirelRtcLastmile::setServerCaFile(pki_->caCert);
  }
  static void TearDownTestSuite() {
    MirelRtcLastmile::setServerCaFile("");
    pki_->Remove();
    delete pki_;
  }

  // Starts the stub and points the facade at it; returns the stub.
  std::unique_ptr<testing_support::ChildProcess> Stub(const std::string& mode, int probePort = 0) {
    auto stub = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", MRTC_SOURCE_DIR "/tests/integration/sdk/facade/lookup_stub.py",
        cert_ + ".pem", cert_ + ".key", mode, std::to_string(probePort)});
    // The stub's first line is its port. What it prints later is the request it received, which
    // the tests read with another ReadLine.
    auto port = stub->ReadLine(10s);
    EXPECT_TRUE(port.has_value());
    // A function that returns a value cannot use ASSERT, so a missing port is recorded by EXPECT
    // and port 0 makes the lookup fail.
    MirelRtcLastmile::setServerUrl("https://127.0.0.1:" + port.value_or("0"));
    return stub;
  }

  static testing_support::TestPki* pki_;
  static std::string cert_;
};
testing_support::TestPki* MirelRtcLastmileTest::pki_ = nullptr;
std::string MirelRtcLastmileTest::cert_;

TEST_F(MirelRtcLastmileTest, FailedLookupsGiveOneStateThreeResult) {
  for (const char* mode : {"404", "notjson", "noserver"}) {
    auto stub = Stub(mode);
    auto results = std::make_shared<Results>();
    auto lastmile = MirelRtcLastmile::initProbeTest("app1", "tok", 1999, 8000, results);
    ASSERT_TRUE(RunLoop::runUntil([&] { return !results->results.empty(); }, 10s)) << mode;
    // The condition is never true, so this simply pumps the run loop for the full 100 ms and gives
    // a second result the chance to show up.
    RunLoop::runUntil([] { return false; }, 100ms);  // nothing else follows
    ASSERT_EQ(results->results.size(), 1u) << mode;
    const auto& r = results->results[0];
    EXPECT_EQ(r.state, 3u);
    EXPECT_EQ(r.rtt + r.quality + r.uplinkReport.bandwidth + r.downlinkReport.lossRate, 0u);
    EXPECT_TRUE(results->onMain[0]);
    // The request line shows that the lookup reached the stub in all three modes, so the failure
    // lies in the answer and not in the connection.
    EXPECT_EQ(stub->ReadLine(5s), "/mrtc/client/mediaserver/ip?appId=app1&token=tok&kcpturn=false");
  }
}

TEST_F(MirelRtcLastmileTest, UntrustedCertificateIsAFailedLookup) {
  auto stub = Stub("ok");
  // Cleared after Stub() has started the server, so trust is the one thing that differs from a
  // working lookup.
  MirelRtcLastmile::setServerCaFile("");  // the system's authorities do not know the test CA
  auto results = std::make_shared<Results>();
  auto lastmile = MirelRtcLastmile::initProbeTest("app1", "tok", 1000, 1000, results);
  bool got = RunLoop::runUntil([&] { return !results->results.empty(); }, 10s);
  // Put back before the assertion: a failed ASSERT returns from the test at once and would leave
  // the later tests without their CA.
  MirelRtcLastmile::setServerCaFile(pki_->caCert);
  ASSERT_TRUE(got);
  EXPECT_EQ(results->results[0].state, 3u);
}

TEST_F(MirelRtcLastmileTest, DelegateGoneBeforeTheResultDropsIt) {
  auto stub = Stub("404");
  auto results = std::make_shared<Results>();
  std::weak_ptr<Results> watch = results;
  auto lastmile = MirelRtcLastmile::initProbeTest("app1", "tok", 1000, 1000, results);
  // Drops the last strong reference the test holds; watch can expire only if the facade kept none
  // of its own.
  results.reset();
  EXPECT_TRUE(stub->ReadLine(10s).has_value());  // the lookup was made
  // Time for the stub's answer to come in and be handled with no delegate left to tell.
  RunLoop::runUntil([] { return false; }, 200ms);
  EXPECT_TRUE(watch.expired());
}

TEST_F(MirelRtcLastmileTest, ProbesTheLookedUpServer) {
  testing_support::ChildProcess probe({"/usr/bin/python3",
                                       MRTC_SOURCE_DIR "/tests/interop/cindra_core/lastmile/probe_server.py"});
  auto probePort = probe.ReadLine(10s);
  ASSERT_TRUE(probePort.has_value());
  // The lookup stub is given the probe server's port, so the probe server has to be started and
  // read first.
  auto stub = Stub("ok", std::stoi(*probePort));
  auto results = std::make_shared<Results>();
  auto lastmile = MirelRtcLastmile::initProbeTest("app1", "tok", 500000, 800000, results);
  ASSERT_TRUE(RunLoop::runUntil([&] { return !results->results.empty(); }, 20s));
  const auto& r = results->results[0];
  EXPECT_EQ(r.state, 1u);
  // The values are measured, so the test checks ranges instead of exact numbers.
  EXPECT_GE(r.quality, 1u);
  EXPECT_LE(r.quality, 5u);
  EXPECT_LE(r.uplinkReport.lossRate, 100u);
  EXPECT_GT(r.downlinkReport.bandwidth, 0u);
  EXPECT_TRUE(results->onMain[0]);
  lastmile->stopProbeTest();
}

TEST_F(MirelRtcLastmileTest, EmptyServerUrlKeepsThePrevious) {
  MirelRtcLastmile::setServerUrl("https://127.0.0.1:1");
  // This URL stays set after the test; tests that need a server set their own through Stub().
  MirelRtcLastmile::setServerUrl("");
  EXPECT_EQ(MirelRtcLastmile::serverUrl(), "https://127.0.0.1:1");
}

}  // namespace
