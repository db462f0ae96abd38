// Server-reflexive gathering against coturn's STUN service on 127.0.0.1.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/p2p/base/p2p_transport_channel.h"
#include "integration/engine/p2p/channel_test_util.h"

extern char** environ;

namespace cricket {
namespace {

// coturn in STUN-only mode, its files in a scratch folder of its own.
class Coturn {
 public:
  // Launches the server on `port` with its log, database and pid file in the scratch folder, and
  // does not wait until it listens.
  explicit Coturn(int port) {
    std::string tmpl = ::testing::TempDir() + "coturn-XXXXXX";
    // mkdtemp replaces the X's inside tmpl and returns that same buffer; dir_ keeps a copy, since
    // tmpl ends with the constructor.
    dir_ = mkdtemp(tmpl.data());
    std::vector<std::string> args = {"turnserver", "-n", "--listening-ip=127.0.0.1",
                                     "--listening-port=" + std::to_string(port), "--stun-only",
                                     "--no-tls", "--no-dtls", "--no-cli", "--simple-log",
                                     "--no-stdout-log", "--log-file=" + dir_ + "/log",
                                     "--db=" + dir_ + "/turndb", "--pidfile=" + dir_ + "/pid"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Zero means only that the process was created.
    started_ = posix_spawnp(&pid_, "turnserver", &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Coturn() {
    if (started_) {
      kill(pid_, SIGTERM);
      // The wait makes sure the server is gone before its folder is deleted.
      waitpid(pid_, nullptr, 0);
    }
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }
  bool started() const { return started_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  bool started_ = false;
};

TEST(UDPPortCoturnTest, GathersServerReflexiveCandidate) {
  // Each interop test has a network namespace of its own: the port is free.
  constexpr int kStunPort = 3478;
  Coturn coturn(kStunPort);
  ASSERT_TRUE(coturn.started());
  const rtc::SocketAddress server(rtc::GetLoopbackIP(AF_INET), kStunPort);

  ChannelUnderTest ours("srfx");
  bool done = false;
  ours.OnNetwork([&](P2PTransportChannel& c) {
    c.SetStunServers({server});
    c.SetGatheringDoneCallback([&done](P2PTransportChannel*) { done = true; });
    // Just the loopback address is given, with port 0 so that the system picks a free one. One
    // address should yield one host candidate and one reflexive candidate.
    c.MaybeStartGathering({rtc::SocketAddress(rtc::GetLoopbackIP(AF_INET), 0)});
  });
  // Retransmissions cover coturn's start-up.
  ASSERT_TRUE(ours.WaitFor([&] { return ours.candidates_locked() >= 2; }, 15000));
  std::vector<Candidate> cands = ours.candidates();
  // The checks rely on order: the host candidate is reported first, and the reflexive one follows
  // once the STUN answer is in.
  const Candidate& host = cands[0];
  const Candidate& srflx = cands[1];
  EXPECT_EQ(host.type(), LOCAL_PORT_TYPE);
  EXPECT_EQ(srflx.type(), STUN_PORT_TYPE);
  // On loopback the mapped address is the socket's own.
  EXPECT_EQ(srflx.address(), host.address());
  // The related address of a reflexive candidate is the local address it was derived from.
  EXPECT_EQ(srflx.related_address(), host.address());
  // The type preference dominates an ICE priority, and a host candidate's is the higher.
  EXPECT_LT(srflx.priority(), host.priority());
  // Candidates of different types must not share a foundation, even with equal addresses as here.
  EXPECT_NE(srflx.foundation(), host.foundation());
  // Read through OnNetwork, so the flag is looked at on the channel's own thread.
  EXPECT_TRUE(ours.OnNetwork([&](P2PTransportChannel&) { return done; }));
}

}  // namespace
}  // namespace cricket
