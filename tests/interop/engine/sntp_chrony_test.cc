// The SNTP client against a real chronyd and against scripted responders, all on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/native_setting.h"
#include "engine/rtc_base/sntp_client.h"
#include "engine/rtc_base/sntp_packet.h"
#include "engine/sdk/MCloudMRTCSetting.h"
#include "platform/dispatch/clock.h"
#include "support/child_process.h"

namespace webrtc {
namespace {

using namespace std::chrono_literals;

// The scripted replies and the direct queries take their time from this one clock, so a reply
// built from WallMs() + 5000 stands for a server five seconds ahead.
int64_t WallMs() { return platform::dispatch::RealClock()->WallTimeMillis(); }

// A UDP socket on 127.0.0.1 with an ephemeral port.
class UdpSocket {
 public:
  // The port is left at zero in the bind, so the kernel picks one; getsockname then reads back the
  // number that port() and address() report.
  UdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(address_);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &len);
  }
  ~UdpSocket() { close(fd_); }
  uint16_t port() const { return ntohs(address_.sin_port); }
  const sockaddr_in& address() const { return address_; }

  // The next datagram and its sender, waiting up to `timeout`.
  std::optional<std::pair<std::array<uint8_t, 48>, sockaddr_in>> Receive(
      std::chrono::milliseconds timeout) {
    // A zero timeout only checks what is already queued. A datagram shorter than 48 bytes leaves
    // zeros at the end, and a longer one is cut.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::array<uint8_t, 48> data{};
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    if (recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &len) < 0)
      return std::nullopt;
    return std::make_pair(data, from);
  }
  void SendTo(const std::array<uint8_t, 48>& data, const sockaddr_in& to) {
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }

 private:
  int fd_ = -1;
  sockaddr_in address_{};
};

// The socket closes on return, which frees the number for chronyd to bind.
uint16_t FreeUdpPort() {
  UdpSocket s;
  return s.port();
}

// A server reply to `request` whose transmit time is `server_ms`.
std::array<uint8_t, 48> Reply(const std::array<uint8_t, 48>& request, int64_t server_ms,
                              bool echo_originate = true) {
  std::array<uint8_t, 48> reply{};
  reply[0] = 0x1C;  // LI 0, version 3, mode 4
  // Stratum 2 is an ordinary server; 0 would mark a kiss-o'-death packet instead of a time.
  reply[1] = 2;
  // The client's transmit time (bytes 40 to 47) becomes the reply's originate time (bytes 24 to
  // 31), which ties a reply to its request. Without the echo the field stays zero and matches no
  // real request.
  if (echo_originate) std::copy(request.begin() + 40, request.end(), reply.begin() + 24);
  NtpTimestamp t = UnixMsToNtpTimestamp(server_ms);
  // Writes both halves in network order, top byte first: seconds 0x01020304 become 01 02 03 04.
  // The receive time at bytes 32 to 39 stays zero.
  for (int i = 0; i < 4; ++i) {
    reply[40 + i] = static_cast<uint8_t>(t.seconds >> (24 - 8 * i));
    reply[44 + i] = static_cast<uint8_t>(t.fraction >> (24 - 8 * i));
  }
  return reply;
}

// chronyd serving this host's own clock on 127.0.0.1, never touching the system clock.
class Chronyd {
 public:
  Chronyd() : port_(FreeUdpPort()) {
    // mkdtemp writes the chosen name over the XXXXXX, so this has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/sntp-chrony-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "";
    std::ofstream conf(dir_ + "/chrony.conf");
    // "local stratum 10" lets chronyd serve time with no upstream source, and "cmdport 0" turns
    // off its command port. The pid and drift files go into the private directory, away from those
    // of a system chronyd.
    conf << "allow 127.0.0.1\n"
         << "bindaddress 127.0.0.1\n"
         << "local stratum 10\n"
         << "port " << port_ << "\n"
         << "cmdport 0\n"
         << "pidfile " << dir_ << "/chronyd.pid\n"
         << "driftfile " << dir_ << "/chrony.drift\n";
    // Flushes the file before the process that reads it is started.
    conf.close();
    process_.emplace(
        std::vector<std::string>{"chronyd", "-x", "-d", "-u", "root", "-f", dir_ + "/chrony.conf"});
  }
  ~Chronyd() {
    // The process goes first, as its files live in the directory being removed. The error_code
    // overload keeps a failed removal from throwing out of a destructor.
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  uint16_t port() const { return port_; }
  sockaddr_in address() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  // Waits until chronyd answers.
  std::optional<int64_t> WaitReady() {
    // Each query doubles as the probe: a failed one leads to the next try until ten seconds have
    // passed, and the first success hands back its measured offset.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto offset = QuerySntpOffsetMs(address(), 200, WallMs)) return offset;
    }
    return std::nullopt;
  }
  // The destructor resets again, which does nothing on an empty optional.
  void Stop() { process_.reset(); }

 private:
  uint16_t port_;
  std::string dir_;
  std::optional<testing_support::ChildProcess> process_;
};

class SntpChronyTest : public ::testing::Test {
 protected:
  // The offset is kept for the whole process, so without a reset a test would see an earlier
  // test's result and send no request. TearDown also puts the default server back.
  void SetUp() override { ResetNtpTimeOffsetForTesting(); }
  void TearDown() override {
    ResetNtpTimeOffsetForTesting();
    SetNtpServer(kDefaultNtpServerHost, kDefaultNtpServerPort);
  }
};

TEST_F(SntpChronyTest, ChronyOnTheSameClockGivesAnOffsetNearZero) {
  Chronyd chronyd;
  auto first = chronyd.WaitReady();
  ASSERT_TRUE(first) << "chronyd did not answer";
  EXPECT_LE(std::abs(*first), 20);  // chronyd serves this very clock

  SetNtpServer("localhost", chronyd.port());  // through the resolver
  MCloudMRTCSetting::syncNTPTime();
  int64_t offset = GetNtpTimeOffsetMs();
  // Needed beside the next check: -1 means failure, yet its absolute value of 1 would pass as an
  // offset near zero.
  EXPECT_NE(offset, -1);
  EXPECT_LE(std::abs(offset), 20);

  // One success serves the process: with the server gone the offset stays and nothing waits.
  chronyd.Stop();
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(SyncNtpTimeOffset(), offset);
  // 50 ms is well under the 200 ms that a query to the stopped server could wait, so a new
  // exchange would show.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 50ms);
}

TEST_F(SntpChronyTest, ChronyAndTheClientAgreeWithAnIndependentQuery) {
  Chronyd chronyd;
  ASSERT_TRUE(chronyd.WaitReady());
  // Python's own SNTP arithmetic (the RFC 4330 formula with all four times) as the oracle.
  testing_support::ChildProcess oracle(
      {"/usr/bin/python3", "-c",
       "import socket,struct,time\n"
       "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);s.settimeout(2)\n"
       "t1=time.time();s.sendto(b'\\x1b'+bytes(47),('127.0.0.1'," +
           std::to_string(chronyd.port()) +
           "))\n"
           "d=s.recv(64);t4=time.time()\n"
           "f=lambda o:struct.unpack('!II',d[o:o+8]);g=lambda v:v[0]-2208988800+v[1]/2**32\n"
           "t2=g(f(32));t3=g(f(40))\n"
           "print('offset',round(((t2-t1)+(t3-t4))/2*1000))\n"});
  // The script prints the rounded offset in milliseconds. With t1 = 100.000, t2 = 100.010, t3 =
  // 100.011 and t4 = 100.003 it is (0.010 + 0.008) / 2 = 0.009 s, printed as 9.
  auto line = oracle.WaitFor("offset ");
  ASSERT_TRUE(line);
  SetNtpServer("127.0.0.1", chronyd.port());
  int64_t ours = SyncNtpTimeOffset();
  ASSERT_NE(ours, -1);
  EXPECT_LE(std::abs(ours - std::stoll(*line)), 20);
}

// Collects the log text under a mutex, so messages may come from a thread other than the one that
// reads them.
class LineSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += message;
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

TEST_F(SntpChronyTest, SilentServerGivesMinusOneAfter200MsAndTheNextCallRetries) {
  LineSink log;
  rtc::LogMessage::AddLogToStream(&log, rtc::LS_INFO);
  // Bound but never answering: the requests queue up here, whereas a closed port could bring back
  // an ICMP error and end the wait early.
  UdpSocket silent;
  SetNtpServer("127.0.0.1", silent.port());
  // The second round shows that a failure is not remembered: it has to wait and send again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(SyncNtpTimeOffset(), -1);
    auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 1000ms);
    EXPECT_EQ(GetNtpTimeOffsetMs(), -1);
    // The request is already queued, so no wait is needed. Taking it out also keeps the second
    // round from passing on the first round's datagram.
    EXPECT_TRUE(silent.Receive(0ms)) << "attempt " << attempt << " sent no request";
  }
  // The sink is a local object, so it is unregistered before it goes out of scope.
  rtc::LogMessage::RemoveLogToStream(&log);
  EXPECT_NE(log.text().find("read socket fail:"), std::string::npos) << log.text();
}

TEST_F(SntpChronyTest, RepliesFromAnotherAddressOrToAnotherRequestAreIgnored) {
  UdpSocket server;
  UdpSocket impostor;
  // SyncNtpTimeOffset blocks the test thread, so the server side runs on its own. The bounded
  // Receive lets join() return even if no request comes.
  std::thread responder([&] {
    auto request = server.Receive(2000ms);
    if (!request) return;
    const auto& [bytes, client] = *request;
    int64_t now = WallMs();
    // The three replies carry different shifts, -60 s, -30 s and +5 s, so the resulting offset
    // tells which one was accepted.
    impostor.SendTo(Reply(bytes, now - 60000), client);       // wrong source
    server.SendTo(Reply(bytes, now - 30000, false), client);  // wrong originate
    // Gives the client time to meet the two bad replies first, while staying well inside its 200
    // ms limit.
    std::this_thread::sleep_for(20ms);
    server.SendTo(Reply(bytes, now + 5000), client);  // the answer
  });
  SetNtpServer("127.0.0.1", server.port());
  int64_t offset = SyncNtpTimeOffset();
  responder.join();
  // The accepted reply was stamped before the 20 ms pause, so the offset may fall slightly short
  // of 5000; the 100 ms margin covers that.
  EXPECT_GE(offset, 4900);
  EXPECT_LE(offset, 5100);
}

TEST_F(SntpChronyTest, OnlyIgnoredRepliesMeanFailure) {
  UdpSocket server;
  UdpSocket impostor;
  std::thread responder([&] {
    auto request = server.Receive(2000ms);
    if (!request) return;
    // The time and the echoed originate are right, so the source address is the only ground for
    // refusing this reply.
    impostor.SendTo(Reply(request->first, WallMs()), request->second);
  });
  SetNtpServer("127.0.0.1", server.port());
  EXPECT_EQ(SyncNtpTimeOffset(), -1);
  responder.join();
  EXPECT_EQ(GetNtpTimeOffsetMs(), -1);
}

// The media path takes the clear list for every video packet: it must not wait for an exchange.
// The server answers only after the clear-list calls returned, so a lock held across the exchange
// would make them outlast the client's time-out and the exchange fail.
TEST_F(SntpChronyTest, ClearListCallsDoNotWaitForAnExchangeInProgress) {
  UdpSocket server;
  SetNtpServer("127.0.0.1", server.port());
  std::thread client([] { MCloudMRTCSetting::syncNTPTime(); });
  // Once the request is here the client is waiting for its reply, so the calls below really run
  // during an exchange.
  auto request = server.Receive(2000ms);
  ASSERT_TRUE(request);
  NativeSetting::GetInstance()->ClearVideoTransport(4242);
  EXPECT_TRUE(NativeSetting::GetInstance()->TakeClearVideoTransport(4242));
  NativeSetting::GetInstance()->DestroyVideoTransport();
  // Sent only now, so an offset near 7000 shows that the calls above returned before the client
  // gave up.
  server.SendTo(Reply(request->first, WallMs() + 7000), request->second);
  // The offset is read only after the client thread has finished storing it.
  client.join();
  EXPECT_GE(GetNtpTimeOffsetMs(), 6900);
  EXPECT_LE(GetNtpTimeOffsetMs(), 7100);
}

}  // namespace
}  // namespace webrtc
