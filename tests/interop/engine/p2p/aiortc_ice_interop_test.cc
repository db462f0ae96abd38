// Our ICE against aiortc's RTCIceGatherer/RTCIceTransport on 127.0.0.1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/p2p/base/p2p_transport_channel.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "integration/engine/p2p/channel_test_util.h"

// Handed to posix_spawn so that the script inherits the test's environment.
extern char** environ;

namespace cricket {
namespace {

// The python peer, spoken to in lines over its stdin and stdout.
class PythonPeer {
 public:
  explicit PythonPeer(const std::vector<std::string>& args) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the script. If it inherited the write end
    // of its own stdin, closing ours would never give it EOF. The copies made by adddup2 below do
    // not carry the flag, so descriptors 0 and 1 survive the exec.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(MRTC_SOURCE_DIR) +
                                         "/tests/interop/engine/p2p/aiortc_ice_peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers lead into argv's strings, so argv must not change from here until the spawn.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    // Drops our copy of the child's write end; otherwise ReadLine could not see EOF when the
    // script exits.
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  // Waits up to about 5 seconds, 50 rounds of 100 ms, for the script to leave by itself, and kills
  // it after that.
  ~PythonPeer() {
    if (to_child_ >= 0) close(to_child_);
    // Closing stdin ends the script; give it a moment before insisting.
    for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
      // Polling no descriptors is just a 100 ms sleep.
      pollfd none{};
      poll(&none, 0, 100);
    }
    // If the loop already reaped the child, this call returns -1 rather than 0 and the kill is
    // skipped.
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(from_child_);
  }

  void WriteLine(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(to_child_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // The next line, or "" after `timeout_ms` or at EOF.
  std::string ReadLine(int timeout_ms) {
    // The deadline is fixed once, so a line that arrives in pieces does not extend the wait.
    const int64_t end = rtc::TimeMillis() + timeout_ms;
    for (;;) {
      // One read can bring several lines, so the buffer is searched before the pipe is polled
      // again.
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      int64_t left = end - rtc::TimeMillis();
      if (left <= 0) return "";
      pollfd p{from_child_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char buf[4096];
      ssize_t n = read(from_child_, buf, sizeof(buf));
      if (n <= 0) return "";
      buffer_.append(buf, n);
    }
  }
  // Reads lines until one starts with `prefix`; returns it, or "".
  std::string ReadUntil(const std::string& prefix, int timeout_ms) {
    const int64_t end = rtc::TimeMillis() + timeout_ms;
    for (;;) {
      int64_t left = end - rtc::TimeMillis();
      if (left <= 0) return "";
      // Each line gets only what is left of the total time, so a chatty peer cannot stretch it.
      std::string line = ReadLine(static_cast<int>(left));
      if (line.empty()) return "";
      // rfind from position 0 can match only at the start of the line.
      if (line.rfind(prefix, 0) == 0) return line;
      lines_.push_back(line);
    }
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
};

// Collects every engine log line, to prove that no password is in any.
class CapturingSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    // The lock lets text() copy the log while another thread is appending to it.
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

// kBothControlling: both sides start controlling and settle it with 487s.
enum class OurMode { kControlling, kControlled, kLite, kBothControlling };

class AiortcIceInteropTest : public ::testing::TestWithParam<OurMode> {};

TEST_P(AiortcIceInteropTest, ConnectsAndEchoesDatagrams) {
  CapturingSink sink;
  // Added before the channel exists, so the password check at the end covers its setup too.
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_VERBOSE);
  const OurMode mode = GetParam();
  IceConfig config;
  config.ice_lite = mode == OurMode::kLite;
  {
    // The inner scope destroys the channel and the peer before the sink is removed.
    ChannelUnderTest ours("ours", config);
    // The script is controlled only when we alone control. In kBothControlling it gets
    // "controlling" as well, which creates the conflict; in kLite it controls and is told that its
    // remote is lite.
    std::vector<std::string> args = {mode == OurMode::kControlling ? "controlled" : "controlling"};
    const bool we_control = mode == OurMode::kControlling || mode == OurMode::kBothControlling;
    if (mode == OurMode::kLite) args.push_back("remote-lite");
    PythonPeer peer(args);

    // Their credentials and candidates.
    IceParameters theirs;
    std::vector<Candidate> their_candidates;
    // Reads "ufrag", "pwd" and "cand" lines up to "gathered". The credentials have to come before
    // the candidates, since each Candidate is built with what `theirs` holds at that moment.
    for (;;) {
      std::string line = peer.ReadLine(20000);
      ASSERT_FALSE(line.empty()) << "aiortc said nothing";
      std::istringstream in(line);
      std::string key;
      in >> key;
      if (key == "gathered") break;
      if (key == "ufrag") in >> theirs.ufrag;
      if (key == "pwd") in >> theirs.pwd;
      if (key == "cand") {
        std::string foundation, protocol, ip, type;
        int component, port;
        uint32_t priority;
        in >> foundation >> component >> protocol >> priority >> ip >> port >> type;
        Candidate c(component, protocol, rtc::SocketAddress(*rtc::IPAddress::Parse(ip), port),
                    priority, theirs.ufrag, theirs.pwd, type, 0, foundation);
        their_candidates.push_back(c);
      }
    }
    ASSERT_FALSE(their_candidates.empty());
    EXPECT_EQ(their_candidates[0].address().ipaddr().ToString(), "127.0.0.1");

    ours.OnNetwork([&](P2PTransportChannel& c) {
      c.SetIceRole(we_control ? ICEROLE_CONTROLLING : ICEROLE_CONTROLLED);
      c.SetRemoteIceParameters(theirs);
      // Gathering with no address list uses the host's interfaces: only lo here.
      c.MaybeStartGathering();
      // A lite agent sends no checks of its own, so in that mode the candidates are held back and
      // our side has to learn the peer's address from its incoming checks.
      if (mode != OurMode::kLite)
        for (const Candidate& cand : their_candidates) c.AddRemoteCandidate(cand);
    });
    // Nothing waits for gathering here: the host candidates must be there once OnNetwork has
    // returned.
    ASSERT_FALSE(ours.candidates().empty());
    peer.WriteLine("ufrag " + ours.params().ufrag);
    peer.WriteLine("pwd " + ours.params().pwd);
    for (const Candidate& c : ours.candidates()) {
      peer.WriteLine("cand " + c.foundation() + " " + std::to_string(c.component()) + " " +
                     c.protocol() + " " + std::to_string(c.priority()) + " " +
                     c.address().ipaddr().ToString() + " " + std::to_string(c.address().port()) +
                     " " + c.type());
    }
    // Ends our list with the same word that ended theirs.
    peer.WriteLine("gathered");

    std::string verdict = peer.ReadUntil("connected", 25000);
    // ReadUntil matches a prefix and returns "" on timeout, so the whole line is compared here.
    ASSERT_EQ(verdict, "connected");
    // The peer may call itself connected before our side is writable, so ours is awaited
    // separately.
    ASSERT_TRUE(ours.WaitFor([&] { return ours.writable_locked(); }, 10000));
    EXPECT_TRUE(ours.OnNetwork([](P2PTransportChannel& c) {
      return c.selected_connection() != nullptr;
    }));

    // Our datagram reaches them and their echo comes back.
    ASSERT_EQ(ours.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("ping", 4, 0); }), 4);
    // The script reports the datagram on stdout and also sends it back over ICE with "echo:" in
    // front.
    EXPECT_EQ(peer.ReadUntil("recv", 5000), "recv ping");
    ASSERT_TRUE(ours.WaitFor([&] {
      for (auto& r : ours.received_locked())
        if (r == "echo:ping") return true;
      return false;
    }, 5000));
    // And theirs reaches us.
    peer.WriteLine("send from-aiortc");
    ASSERT_TRUE(ours.WaitFor([&] {
      for (auto& r : ours.received_locked())
        if (r == "from-aiortc") return true;
      return false;
    }, 5000));
    // Must hold in every mode, whichever side ended up nominating the pair.
    EXPECT_EQ(ours.OnNetwork([](P2PTransportChannel& c) {
      return c.selected_connection()->nominated();
    }), true);

    const std::string log = sink.text();
    EXPECT_EQ(log.find(ours.params().pwd), std::string::npos);
    EXPECT_EQ(log.find(theirs.pwd), std::string::npos);
  }
  rtc::LogMessage::RemoveLogToStream(&sink);
}

INSTANTIATE_TEST_SUITE_P(Roles, AiortcIceInteropTest,
                         ::testing::Values(OurMode::kControlling, OurMode::kControlled,
                                           OurMode::kLite, OurMode::kBothControlling),
                         [](const ::testing::TestParamInfo<OurMode>& info) {
                           // The returned word becomes the end of the test's name, as in
                           // ConnectsAndEchoesDatagrams/WeAreLite.
                           switch (info.param) {
                             case OurMode::kControlling: return std::string("WeControl");
                             case OurMode::kControlled: return std::string("TheyControl");
                             case OurMode::kLite: return std::string("WeAreLite");
                             case OurMode::kBothControlling: return std::string("RoleConflict");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace cricket
