/*
 * HTTP helpers are exercised against a small Python server on the loopback interface, covering
 * success, bad statuses, dropped connections, time-outs and refused connections. The fixture
 * starts one server for the whole suite and collects log lines anew for each test. Requests
 * complete asynchronously, so a Waiter carries the handler's result back to the test thread, and
 * the log is guarded by a mutex for the same reason.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCUtilities.h"

// Passed to posix_spawn so that the Python process inherits the test's environment.
extern char** environ;

namespace {

using platform::foundation::HTTPURLResponse;
using platform::foundation::URLError;
using platform::foundation::URLRequest;

// The Python server beside this file, on an ephemeral loopback port; it exits when we close its
// standard input.
class LocalHttpServer {
 public:
  // Returns once the child has printed its first line, which must be the bare port number. By then
  // the port is known and requests can be sent. If a pipe cannot be made or the line is empty, the
  // port stays 0 and SetUp() fails the test.
  LocalHttpServer() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep a copy of the write end of its own input, or it would never see end
    // of file when the parent closes its side.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script =
        std::string(MRTC_SOURCE_DIR) + "/tests/integration/sdk/util/http_test_server.py";
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With the parent's copy closed, the read loop below ends even if the child dies without
    // printing anything.
    close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    port_ = line.empty() ? 0 : std::stoi(line);
  }
  // Closing the input asks the server to exit, the signal covers a server that is busy, and
  // waitpid reaps the process so that no zombie is left.
  ~LocalHttpServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// socket never listens, so once it is closed a connection to that port should be refused.
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Hands one value from a handler's thread to the test thread. The value is kept under the lock and
// the wait tests for it, so a Set that comes before Wait is not lost.
template <class T>
class Waiter {
 public:
  void Set(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    cv_.notify_all();
  }
  // Gives an empty optional when the time runs out.
  std::optional<T> Wait(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

struct PostResult {
  bool success;
  std::string body;
};

class RTCUtilitiesHttpTest : public ::testing::Test {
 protected:
  // One server serves the whole suite, which saves starting Python for each test.
  static void SetUpTestSuite() { server_ = new LocalHttpServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_GT(server_->port(), 0);
    // The sink can be called off the test thread, hence the lock. It captures this fixture, so
    // TearDown() has to remove it before the fixture is destroyed.
    MCloudRTCSetLogSink([this](MCloudRTCLoggingSeverity, const std::string& line) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      log_.push_back(line);
    });
  }
  void TearDown() override { MCloudRTCSetLogSink(nullptr); }

  // Turns the asynchronous post into a blocking call. The Waiter allows 20 seconds, longer than
  // the default request time-out of 10, so a time-out reaches the handler before the wait gives
  // up.
  PostResult Post(const std::string& path, const std::string& body, double timeout = 10) {
    Waiter<PostResult> done;
    sendAsyncPostToURL(
        server_->url(path), std::vector<uint8_t>(body.begin(), body.end()),
        [&](bool ok, const std::vector<uint8_t>& data) {
          done.Set(PostResult{ok, std::string(data.begin(), data.end())});
        },
        timeout);
    auto result = done.Wait();
    EXPECT_TRUE(result.has_value());
    return result.value_or(PostResult{false, "no completion"});
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    return log_;
  }

  static LocalHttpServer* server_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};
LocalHttpServer* RTCUtilitiesHttpTest::server_ = nullptr;

TEST_F(RTCUtilitiesHttpTest, PostWith200ReportsSuccessAndTheBody) {
  PostResult r = Post("/ok", "payload bytes");
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.body, "payload bytes");
  EXPECT_TRUE(Log().empty());
}

// Success means exactly 200 here: even 204, normally a good status, counts as failure. An empty
// body is logged as "(null)", a non-empty one as its text.
TEST_F(RTCUtilitiesHttpTest, PostWith204Or500ReportsFailureAndLogsTheBody) {
  PostResult no_content = Post("/nocontent", "x");
  EXPECT_FALSE(no_content.success);
  EXPECT_EQ(no_content.body, "");
  PostResult error = Post("/error", "x");
  EXPECT_FALSE(error.success);
  EXPECT_EQ(error.body, "boom");
  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Received bad response: (null)"), std::string::npos) << log[0];
  // The line must start with the source file name, not merely contain it.
  EXPECT_EQ(log[0].rfind("(RTCUtilities.cc:", 0), 0u) << log[0];
  EXPECT_NE(log[1].find("Received bad response: boom"), std::string::npos) << log[1];
}

TEST_F(RTCUtilitiesHttpTest, DroppedConnectionAndTimeOutAreTransportErrors) {
  EXPECT_FALSE(Post("/drop", "x").success);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Post("/hang", "x", 1.0).success);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 100 ms of slack below the requested second. The upper bound shows that
  // the 1.0 was honoured and not the default of 10.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& line : log)
    EXPECT_NE(line.find("Error posting data: "), std::string::npos) << line;
}

TEST_F(RTCUtilitiesHttpTest, GetRequestHandsBackResponseBodyAndErrorOffTheCallingThread) {
  struct Outcome {
    std::optional<HTTPURLResponse> response;
    std::string body;
    std::optional<URLError> error;
    // Recorded inside the handler so it can be compared with the test's own thread afterwards.
    std::thread::id thread;
  };
  auto get = [&](const std::string& url, double timeout) {
    Waiter<Outcome> done;
    URLRequest request;
    request.url = url;
    request.timeoutInterval = timeout;
    sendAsyncRequest(request,
                     [&](const std::optional<HTTPURLResponse>& response,
                         const std::vector<uint8_t>& data, const std::optional<URLError>& error) {
                       done.Set(Outcome{response, std::string(data.begin(), data.end()), error,
                                        std::this_thread::get_id()});
                     });
    // Throws if no completion arrives, which fails the test instead of returning an invented
    // outcome.
    return done.Wait().value();
  };
  Outcome ok = get(server_->url("/ok"), 10);
  ASSERT_TRUE(ok.response.has_value());
  EXPECT_EQ(ok.response->statusCode, 200);
  EXPECT_EQ(ok.body, "hello");
  EXPECT_FALSE(ok.error.has_value());
  EXPECT_NE(ok.thread, std::this_thread::get_id());
  Outcome missing = get(server_->url("/missing"), 10);
  ASSERT_TRUE(missing.response.has_value());
  // An HTTP error status still arrives as a response; only a failed transport, as in the next
  // case, leaves the response empty and sets the error.
  EXPECT_EQ(missing.response->statusCode, 404);
  // Nothing listens on the port of a socket we bound and closed.
  Outcome refused = get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/ok", 5);
  EXPECT_FALSE(refused.response.has_value());
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->domain, platform::foundation::kURLErrorDomain);
  EXPECT_NE(refused.error->code, 0);
  EXPECT_FALSE(refused.error->userInfo["NSLocalizedDescription"].asString().empty());
  // Nil handlers are allowed.
  URLRequest request;
  request.url = server_->url("/ok");
  sendAsyncRequest(request, nullptr);
  // Neither call is waited for; the point is that a null handler is accepted, here together with
  // an empty body.
  sendAsyncPostToURL(server_->url("/ok"), {}, nullptr);
}

}  // namespace
