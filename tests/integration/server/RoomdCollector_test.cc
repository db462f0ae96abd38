// The collector and the log-upload endpoint of roomd, fed by the SDK's reporter and by a raw
// HTTP client that posts the uploader's multipart form.

#include "server/collect/RoomdCollector.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"
#include "sdk/util/RTCUtilities.h"
#include "server/net/RoomdServer.h"
#include "support/tcp_nodelay.h"

namespace {

using namespace std::chrono_literals;

// Starts a RoomdServer on loopback with a RoomdCollector as its HTTP handler, sends it real
// requests and then checks what the collector kept. Requests come either from the SDK's reporter
// or from Exchange, which writes one hand-built text on a raw socket and reads until the server
// closes. Get and Upload build such texts and ask for the connection to be closed, because that
// close is what ends Exchange's read loop. SetUp gives each test its own data folder, collector
// and server, and TearDown removes the folder after the server is gone.
class RoomdCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/roomd-data-XXXXXX";
    // mkdtemp writes the generated name over the X's, so the template has to be a writable array
    // and not a string literal.
    dataDir_ = mkdtemp(tmpl);
    collector_ = std::make_shared<RoomdCollector>(dataDir_);
    server_ = std::make_unique<RoomdServer>(RoomdServer::Options{});
    // The handler holds its own shared_ptr to the collector, so it depends on neither the fixture
    // nor the order in which the members are destroyed.
    auto collector = collector_;
    server_->setHttpHandler([collector](const RoomdServer::HttpRequest& r) { return collector->handle(r); });
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
    base_ = "http://127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(dataDir_);
  }

  // A connection to the server.
  int Connect() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server_->port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  // One request on a fresh connection; the whole response text.
  std::string Exchange(const std::string& request) {
    int fd = Connect();
    EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string response;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) response.append(buffer, n);
    close(fd);
    return response;
  }
  static std::string Get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  }
  // The uploader's form: text parts, then the file, with its boundary and head.
  static std::string Upload(const std::string& fileName, const std::string& data) {
    const std::string boundary = "----------------Mrtc";
    std::string body;
    auto field = [&](const std::string& name, const std::string& value) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    field("app_id", "abcdef");
    field("device_id", "654-ios");
    field("sdk_type", "rtos");
    field("zip", "true");
    field("timestamp", "1767182400");
    // The file part goes last and is followed by the closing delimiter, which ends in two extra
    // dashes. The line break before that delimiter belongs to the delimiter, so it must not show
    // up in the stored data.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    // Content-Length is taken from the finished string's size, so NUL bytes in the data count like
    // others.
    return "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-type:multipart/form-data; boundary=" + boundary + "\r\nConnection: close\r\n\r\n" + body;
  }

  std::string dataDir_;
  std::string base_;
  std::shared_ptr<RoomdCollector> collector_;
  std::unique_ptr<RoomdServer> server_;
};

// Every accepted connection (WebSocket or plain HTTP) sends its answers without waiting for an ACK.
TEST_F(RoomdCollectorTest, AcceptedConnectionsSendWithoutDelay) {
  // Exchange is no help here, as it closes its socket; this one must stay open while the option is
  // looked up.
  int fd = Connect();
  const std::string request = "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  char buffer[256];
  ASSERT_GT(recv(fd, buffer, sizeof buffer, 0), 0);  // answered: the connection was set up
  EXPECT_EQ(testing_support::TcpNoDelayOn(server_->port(), false), true);
  close(fd);
}

TEST_F(RoomdCollectorTest, ReportsFromTheSdkReporterAreStoredDecoded) {
  // The base URL is static state of the reporter and outlives this test, so it is pointed
  // elsewhere again below, once both reports are in.
  RtcLogInfoReporter::setCollectorBaseURL(base_);
  Json::Value report;
  report["sli"]["note"] = ">>>???~~ é";  // Base64 with "+" and "/"
  RtcLogInfoReporter::deliveryDict(report, 3);
  RtcLogInfoReporter::delivery("x", 4);
  ASSERT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return collector_->reports().size() == 2; }, 10s));
  RtcLogInfoReporter::setCollectorBaseURL("http://127.0.0.1:8990");
  auto reports = collector_->reports();
  // The two deliveries may arrive in either order. Sorted, the "[RTC_LOG]" entry comes before
  // "[RTC_SLI]".
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (std::vector<std::string>{"[RTC_LOG]x", "[RTC_SLI]" + jsonStr(report)}));
}

TEST_F(RoomdCollectorTest, BadCollectRequestsAreRefused) {
  // In order: no message, Base64 of a wrong length, a character outside the Base64 alphabet, a
  // broken percent escape, an unknown path, and a GET where only a POST fits.
  const std::pair<std::string, std::string> cases[] = {
      {"/collect", "400"},           {"/collect?message=abc", "400"}, {"/collect?message=ab!=", "400"},
      {"/collect?message=%zz", "400"}, {"/nothing", "404"},            {"/upload", "405"},
  };
  for (const auto& [target, status] : cases) {
    // The status code starts at offset 9, just after the nine characters of "HTTP/1.1 ".
    EXPECT_EQ(Exchange(Get(target)).substr(9, 3), status) << target;
  }
  // "%3D" is an escaped "=", so the message is "YWI=", which decodes to "ab". It is the sole
  // report afterwards, which shows that the refused requests left nothing behind.
  EXPECT_EQ(Exchange(Get("/collect?message=YWI%3D")).substr(9, 3), "200");
  EXPECT_EQ(collector_->reports(), (std::vector<std::string>{"ab"}));
}

TEST_F(RoomdCollectorTest, UploadsAreStoredWithTheirFieldsInsideTheDataFolder) {
  // The data holds a line break with two dashes, which looks like the start of a delimiter, and a
  // NUL. Taking the length from sizeof keeps the NUL, and the minus one drops the terminator.
  static const char kGzip[] = "\x1f\x8b\x08\x00\r\n--not-a-boundary\0tail";
  std::string gzip(kGzip, sizeof kGzip - 1);
  EXPECT_EQ(Exchange(Upload("251231-120000-654-iPhone-def-1001", gzip)).substr(9, 3), "200");
  EXPECT_EQ(Exchange(Upload("../../escape", "x")).substr(9, 3), "200");
  EXPECT_EQ(Exchange("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc").substr(9, 3),
            "400");
  auto uploads = collector_->uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].data, gzip);
  EXPECT_EQ(uploads[0].appId, "abcdef");
  EXPECT_EQ(uploads[0].deviceId, "654-ios");
  EXPECT_EQ(uploads[0].sdkType, "rtos");
  EXPECT_EQ(uploads[0].zip, "true");
  EXPECT_EQ(uploads[0].timestamp, "1767182400");
  EXPECT_NE(uploads[0].fileName.find("251231-120000-654-iPhone-def-1001"), std::string::npos);
  EXPECT_EQ(uploads[1].fileName.find('/'), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dataDir_) / "uploads" / uploads[1].fileName));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir_) / "escape"));
  // Joined as sent, "uploads/../../escape" would land beside the data folder, which is the place
  // checked here.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir_).parent_path() / "escape"));
}

}  // namespace
