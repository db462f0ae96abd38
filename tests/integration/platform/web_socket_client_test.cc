/*
 * Runs a WebSocket client against a Python server in a child process and checks the events that
 * reach the client's delegate. Callbacks go into a locked queue, and the test thread takes them
 * out one at a time, so the order of Next calls is the order the events must come in. StartServer
 * has to run before Connect wherever the server is reached, because it sets the port used in the
 * URL. Certificates are shared by a whole suite through statics, while port and recorder belong to
 * one test. The TLS cases take the same path with a certificate, host and CA choice per case.
 */
#include "platform/net/web_socket_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "support/child_process.h"
#include "support/tcp_nodelay.h"
#include "support/test_certs.h"

using platform::Error;
using platform::net::WebSocketClient;
using platform::net::WebSocketDelegate;
using testing_support::ChildProcess;
using testing_support::TestPki;

namespace {

const std::string kServer = std::string(MRTC_SOURCE_DIR) + "/tests/integration/platform/ws_test_server.py";

// One delegate callback in flat form. The text is the message, the close reason or the error
// domain, depending on kind; info is filled for "fail" alone.
struct Event {
  std::string kind;  // open, fail, message, close
  std::string text;
  int64_t code = 0;
  Json::Value info;
};

class Recorder : public WebSocketDelegate {
 public:
  void webSocketDidOpen() override { Push({"open"}); }
  void webSocketDidFail(const Error& e) override { Push({"fail", e.domain, e.code, e.userInfo}); }
  void webSocketDidReceiveMessage(const std::string& t) override { Push({"message", t}); }
  void webSocketDidClose(int code, const std::string& reason, bool) override { Push({"close", reason, code}); }

  // Returns at once if an event is already queued. After 15 seconds without one it gives kind
  // "none", so a missing event fails the comparison instead of hanging the test.
  Event Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::seconds(15), [&] { return !events_.empty(); })) return {"none"};
    Event e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  void Push(Event e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Event> events_;
};

class WebSocketClientTest : public ::testing::Test {
 protected:
  // Runs once per suite, and the TLS suite inherits it, so the statics are filled anew there after
  // the earlier teardown has deleted the old TestPki.
  static void SetUpTestSuite() {
    pki_ = new TestPki(TestPki::Create());
    good_ = pki_->Issue("good", "DNS:localhost,IP:127.0.0.1");
    // Differs from the good certificate in its names, so with the CA given it is the host check
    // that has to refuse it.
    wrongName_ = pki_->Issue("wrongname", "DNS:other.invalid");
    untrusted_ = pki_->Issue("untrusted", "DNS:localhost,IP:127.0.0.1", /*selfSigned=*/true);
  }
  static void TearDownTestSuite() {
    pki_->Remove();
    delete pki_;
  }

  // Waits for the child to report its port before returning, so a test can connect straight away.
  // Without certBase the server gets no certificate arguments. The check is EXPECT because ASSERT
  // cannot be used in a function that returns a value; "0" then keeps the URL well formed.
  std::unique_ptr<ChildProcess> StartServer(const std::string& certBase = "") {
    std::vector<std::string> argv = {"/usr/bin/python3", kServer};
    if (!certBase.empty()) {
      argv.push_back(certBase + ".pem");
      argv.push_back(certBase + ".key");
    }
    auto child = std::make_unique<ChildProcess>(argv);
    auto port = child->WaitFor("PORT ");
    EXPECT_TRUE(port.has_value());
    port_ = port ? *port : "0";
    return child;
  }

  std::shared_ptr<WebSocketClient> Connect(const std::string& url, const std::string& ca = "") {
    platform::net::WebSocketOptions options;
    options.subprotocols = {"janus-protocol"};
    options.caFile = ca;
    auto client = WebSocketClient::Create(url, options);
    client->setDelegate(recorder_);
    // Runs each callback in place, on whichever thread the client posts it from, which is why
    // Recorder locks. Delegate and queue are set before open() so that the first event cannot be
    // missed.
    client->setEventQueue([](std::function<void()> f) { f(); });
    client->open();
    return client;
  }

  static TestPki* pki_;
  static std::string good_, wrongName_, untrusted_;
  std::string port_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TestPki* WebSocketClientTest::pki_ = nullptr;
std::string WebSocketClientTest::good_, WebSocketClientTest::wrongName_, WebSocketClientTest::untrusted_;

TEST_F(WebSocketClientTest, PlainEchoOffersTheOneSubprotocolAndClosesCleanly) {
  auto server = StartServer();
  auto client = Connect("ws://127.0.0.1:" + port_ + "/echo?x=1");
  ASSERT_EQ(recorder_->Next().kind, "open");
  EXPECT_EQ(client->protocol(), "janus-protocol");
  Error error;
  ASSERT_TRUE(client->sendString("{\"janus\":\"keepalive\"}", &error));
  ASSERT_TRUE(client->sendString("second", &error));
  Event first = recorder_->Next();
  EXPECT_EQ(first.kind, "message");
  EXPECT_EQ(first.text, "{\"janus\":\"keepalive\"}");
  EXPECT_EQ(recorder_->Next().text, "second");
  client->close();
  // Waiting for the close event comes first, since the closing handshake must finish before the
  // state is read. Code 1000 is a normal closure.
  Event closed = recorder_->Next();
  EXPECT_EQ(closed.kind, "close");
  EXPECT_EQ(closed.code, 1000);
  EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::kClosed);
}

TEST_F(WebSocketClientTest, ConnectionSendsWithoutDelay) {
  auto server = StartServer();
  auto client = Connect("ws://127.0.0.1:" + port_ + "/echo");
  ASSERT_EQ(recorder_->Next().kind, "open");
  // Must be checked while the connection is still open, so close() comes after it.
  EXPECT_EQ(testing_support::TcpNoDelayOn(static_cast<uint16_t>(std::stoi(port_)), true), true);
  client->close();
  EXPECT_EQ(recorder_->Next().kind, "close");
}

TEST_F(WebSocketClientTest, BinaryFramesAreDropped) {
  auto server = StartServer();
  auto client = Connect("ws://127.0.0.1:" + port_ + "/echo");
  ASSERT_EQ(recorder_->Next().kind, "open");
  Error error;
  ASSERT_TRUE(client->sendString("send-binary", &error));
  // Events come out in arrival order, so a binary frame passed on to the delegate would show up
  // here ahead of the text.
  Event next = recorder_->Next();
  EXPECT_EQ(next.kind, "message");
  EXPECT_EQ(next.text, "after-binary");
}

TEST_F(WebSocketClientTest, ServerCloseCarriesCodeAndReason) {
  auto server = StartServer();
  auto client = Connect("ws://127.0.0.1:" + port_ + "/close");
  ASSERT_EQ(recorder_->Next().kind, "open");
  Event closed = recorder_->Next();
  EXPECT_EQ(closed.kind, "close");
  EXPECT_EQ(closed.code, 4001);
  EXPECT_EQ(closed.text, "bye");
}

TEST_F(WebSocketClientTest, RefusedUpgradeReportsHttpStatus) {
  auto server = StartServer();
  auto client = Connect("ws://127.0.0.1:" + port_ + "/refuse");
  Event failed = recorder_->Next();
  ASSERT_EQ(failed.kind, "fail");
  EXPECT_EQ(failed.info[WebSocketClient::kHttpStatusKey].asInt(), 403);
  EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::kClosed);
}

TEST_F(WebSocketClientTest, SendBeforeOpenFails) {
  // The client is never opened, so no server is needed and the error has to come from sendString
  // itself.
  auto client = WebSocketClient::Create("ws://127.0.0.1:9/", {});
  Error error;
  EXPECT_FALSE(client->sendString("x", &error));
  EXPECT_FALSE(error.domain.empty());
}

TEST_F(WebSocketClientTest, ConnectionRefusedAndMalformedUrlFail) {
  auto client = Connect("ws://127.0.0.1:1/");
  EXPECT_EQ(recorder_->Next().kind, "fail");
  // Without the colon this has no valid scheme. The first client's failure is taken out before
  // this one starts, as both share a recorder.
  auto bad = Connect("http//nothing");
  EXPECT_EQ(recorder_->Next().kind, "fail");
}

struct TlsCase {
  const char* name;
  int cert;  // 0 good, 1 wrong name, 2 untrusted
  const char* host;
  bool trustCa;
  bool opens;
};

class WebSocketClientTlsTest : public WebSocketClientTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(WebSocketClientTlsTest, VerifiesChainAndHostName) {
  const TlsCase& c = GetParam();
  const std::string& cert = c.cert == 0 ? good_ : c.cert == 1 ? wrongName_ : untrusted_;
  auto server = StartServer(cert);
  auto client = Connect(std::string("wss://") + c.host + ":" + port_ + "/echo", c.trustCa ? pki_->caCert : "");
  Event e = recorder_->Next();
  EXPECT_EQ(e.kind, c.opens ? "open" : "fail") << c.name << " " << e.info.toStyledString();
  if (c.opens) {
    Error error;
    client->sendString("over tls", &error);
    EXPECT_EQ(recorder_->Next().text, "over tls");
  }
}

// Each failing row differs from a passing one in a single field: "ca not given" is "trusted by ip"
// without the CA, "name mismatch" is "trusted by name" with certificate 1, and "self signed" is
// "trusted by ip" with certificate 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketClientTlsTest,
    ::testing::Values(TlsCase{"trusted by ip", 0, "127.0.0.1", true, true},
                      TlsCase{"trusted by name", 0, "localhost", true, true},
                      TlsCase{"ca not given", 0, "127.0.0.1", false, false},
                      TlsCase{"name mismatch", 1, "localhost", true, false},
                      TlsCase{"self signed", 2, "127.0.0.1", true, false}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores, so "trusted by ip" becomes
      // "trusted_by_ip".
      for (auto& ch : n) if (ch == ' ') ch = '_';
      return n;
    });

}  // namespace
