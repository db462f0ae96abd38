// QUIC signalling on a lossy path: the client socket against roomd's QUIC listener, with nftables
// dropping a tenth of the datagrams each way. Runs only in the loopback-only test namespace.
#include <utility>  // before Asio: g++ 12 in C++20 needs it first

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cindra_core/source/quic/CindraQUIC.h"
#include "server/net/RoomdQuicListener.h"
#include "support/netns.h"
#include "support/test_certs.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMessages = 1000;

// Message i: its number, then filler derived from it, of one of several sizes (one byte to several
// datagrams).
std::string Message(const std::string& tag, int i) {
  static const size_t kSizes[] = {1, 37, 500, 1199, 1400, 2900, 8192, 20000};
  // Seeded from number and tag alone, so the checks at the end can build message i again instead
  // of storing it.
  std::mt19937 rng(static_cast<uint32_t>(i) * 7919u + (tag == "up" ? 1u : 2u));
  // The size is a minimum for the whole text. With 1 drawn, "up:7:" is already longer and gets no
  // filler.
  size_t size = kSizes[rng() % (sizeof kSizes / sizeof kSizes[0])];
  std::string text = tag + ":" + std::to_string(i) + ":";
  while (text.size() < size) text.push_back(static_cast<char>('a' + rng() % 26));
  return text;
}

// Callbacks write and the test thread waits, so every field is guarded by m. Close and both
// time-outs set the same flag, as each ends the wait.
struct Received : cindra::CindraQUICDelegate {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> messages;
  bool open = false, ended = false;

  void onOpen(cindra::CindraQUIC*) override { Set(&open); }
  void onClose(cindra::CindraQUIC*) override { Set(&ended); }
  void onConnectTimeout(cindra::CindraQUIC*) override { Set(&ended); }
  void onIdleTimeout(cindra::CindraQUIC*) override { Set(&ended); }
  void onMessage(cindra::CindraQUIC*, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m);
    messages.push_back(text);
    cv.notify_all();
  }
  void Set(bool* flag) {
    std::lock_guard<std::mutex> lock(m);
    *flag = true;
    cv.notify_all();
  }
  template <typename P>
  bool Wait(P pred, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(m);
    // A connection that has ended stops the wait early instead of using up the limit. The second
    // pred() then tells success from such an end.
    return cv.wait_for(lock, limit, [&] { return pred() || ended; }) && pred();
  }
};

// The arguments pass through a shell, which is why the braces and the '<' in the rules are quoted.
void Nft(const std::string& args) { ASSERT_EQ(std::system(("nft " + args).c_str()), 0) << args; }

TEST(RoomdQuicLoss, ThousandMixedSizeMessagesEachWayArriveWholeAndInOrderAtTenPercentLoss) {
  // Comes before any nft call, so the packet filter of an ordinary host is left alone.
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs the loopback-only test namespace";
  auto pki = testing_support::TestPki::Create();
  std::string cert = pki.Issue("server", "IP:127.0.0.1");
  cindra::quic::QUICConn::set_ca_file(pki.caCert);

  // roomd's listener with a host that echoes every text back on its connection.
  boost::asio::io_context io;
  std::mutex hostMutex;
  std::vector<std::string> atServer;
  // Holds the send function of the latest connection; one is enough because the test opens a
  // single client.
  RoomdCarrierHost::Send reply;
  RoomdCarrierHost host;
  host.opened = [&](RoomdCarrierHost::Send send) {
    reply = std::move(send);
    return uint64_t{1};
  };
  host.closed = [](uint64_t) {};
  host.alive = [](uint64_t) {};
  host.received = [&](uint64_t, const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(hostMutex);
      atServer.push_back(text);
    }
    // Dropping the two letters of "up" turns "up:5:abc" into "down:5:abc", so an echo can't be
    // confused with what was sent.
    reply("down" + text.substr(2));
  };
  RoomdQuicListener::Options options;
  options.tlsCert = cert + ".pem";
  options.tlsKey = cert + ".key";
  RoomdQuicListener listener(io, options, host);
  std::string error;
  ASSERT_TRUE(listener.start(&error)) << error;
  // Keeps io.run() from returning whenever no work is pending.
  auto guard = boost::asio::make_work_guard(io);
  std::thread network([&] { io.run(); });

  std::string port = std::to_string(listener.port());
  // A table of its own lets one delete remove the chain and both rules afterwards.
  Nft("add table inet quicloss");
  Nft("add chain inet quicloss out '{ type filter hook output priority 0; }'");
  // The generator yields 0 to 99, and the ten values below 10 are dropped. Both directions leave
  // through the output hook on loopback: dport matches client to server, sport the way back. The
  // rules are in place before connect, so the handshake suffers the loss too.
  Nft("add rule inet quicloss out udp dport " + port + " numgen random mod 100 '<' 10 drop");
  Nft("add rule inet quicloss out udp sport " + port + " numgen random mod 100 '<' 10 drop");

  auto received = std::make_shared<Received>();
  auto socket = cindra::CindraQUIC::init(10000, 10000, "mrtc-protocol");
  socket->setDelegate(received);
  ASSERT_TRUE(socket->connect("127.0.0.1", listener.port()));
  // Sent at once, most of them before the handshake has finished.
  for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(socket->send(Message("up", i)));
  EXPECT_TRUE(received->Wait([&] { return received->open; }, 20s));
  EXPECT_TRUE(received->Wait([&] { return received->messages.size() >= kMessages; }, 240s))
      << received->messages.size() << " of " << kMessages << " arrived";

  socket->close();
  (void)std::system("nft delete table inet quicloss");
  guard.reset();
  io.stop();
  // Once this thread has ended nobody appends to atServer, so the checks below read it without
  // hostMutex.
  network.join();
  cindra::quic::QUICConn::set_ca_file("");
  pki.Remove();

  std::lock_guard<std::mutex> lock(received->m);
  // The sizes are asserted first, because the loop indexes both vectors up to kMessages. Comparing
  // by index proves order as well as content.
  ASSERT_EQ(atServer.size(), static_cast<size_t>(kMessages));
  ASSERT_EQ(received->messages.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(atServer[i], Message("up", i)) << "message " << i << " to the server";
    ASSERT_EQ(received->messages[i], "down" + Message("up", i).substr(2)) << "message " << i << " to the client";
  }
}

}  // namespace
