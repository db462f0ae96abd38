// KCP throughput and round-trip time on loopback under 0%, 5% and 10% datagram loss: our KCP (two
// endpoints on UDP sockets, tuned as the signalling socket) beside kcp-go in the same set-up.
// Prints one line per run. kcp-go is built offline from Debian's sources when Go is installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cindra_core/depends/kcp/ikcp.h"

namespace {

// Bounces numbered messages between two KCP endpoints driven by a single thread and times each one
// from queueing to the return of its echo. KCP hands outgoing datagrams to a callback, which drops
// a random share of them before they reach the UDP socket; Drain feeds arrived datagrams back in
// and advances KCP's clock. Each pass of the run loop queues messages, drains both ends, echoes
// and collects, so nothing moves unless the loop turns. For every loss rate the Go peer then runs
// with the same count, size and loss, if it could be built.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Endpoint {
  int fd = -1;
  sockaddr_in self{}, peer{};
  ikcpcb* kcp = nullptr;
  double loss = 0;
  std::mt19937* rng = nullptr;
};

int Output(const char* buf, int len, ikcpcb*, void* user) {
  auto* e = static_cast<Endpoint*>(user);
  // A dropped datagram is reported as sent, so KCP learns of the loss only from missing
  // acknowledgements, as on a real network. Both directions pass here, so data and
  // acknowledgements are dropped alike.
  if (e->loss > 0 && std::uniform_real_distribution<double>(0, 1)(*e->rng) < e->loss) return 0;
  sendto(e->fd, buf, len, 0, reinterpret_cast<sockaddr*>(&e->peer), sizeof(e->peer));
  return 0;
}

void Open(Endpoint* e) {
  e->fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  int size = 4 << 20;
  setsockopt(e->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  setsockopt(e->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  e->self.sin_family = AF_INET;
  e->self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero, so the kernel picks a free one; getsockname then reads it back for the
  // other endpoint's peer address.
  bind(e->fd, reinterpret_cast<sockaddr*>(&e->self), sizeof(e->self));
  socklen_t len = sizeof(e->self);
  getsockname(e->fd, reinterpret_cast<sockaddr*>(&e->self), &len);
  // Both ends need the same conversation number, because KCP refuses input that carries another.
  // The endpoint itself is the user pointer that Output gets back.
  e->kcp = ikcp_create(0x6b6b0001, e);
  ikcp_setoutput(e->kcp, Output);
  ikcp_wndsize(e->kcp, 1024, 1024);
  // No-delay mode, a 10 ms internal clock, fast resend after two skipped acknowledgements, and no
  // congestion window, so loss does not shrink the sending rate.
  ikcp_nodelay(e->kcp, 1, 10, 2, 1);
}

void Drain(Endpoint* e, uint32_t now) {
  char buf[65536];
  ssize_t n;
  bool got = false;
  while ((n = recv(e->fd, buf, sizeof(buf), 0)) > 0) {
    ikcp_input(e->kcp, buf, n);
    got = true;
  }
  ikcp_update(e->kcp, now);
  if (got) ikcp_flush(e->kcp);  // acknowledge at once, as the signalling session does
}

void RunOurs(int count, int size, double loss) {
  std::mt19937 rng(1);
  Endpoint a, b;
  Open(&a);
  Open(&b);
  a.peer = b.self;
  b.peer = a.self;
  a.loss = b.loss = loss;
  a.rng = b.rng = &rng;
  std::vector<int64_t> sent(count), rtt;
  std::vector<char> msg(size), buf(1 << 16);
  int next = 0;
  int64_t start = NowUs();
  while (static_cast<int>(rtt.size()) < count && NowUs() - start < 120000000) {
    uint32_t now = static_cast<uint32_t>(NowUs() / 1000);
    // Keeps fewer than 256 segments waiting in KCP before queueing more, so the measured time is
    // not mostly spent in an ever longer send queue.
    while (next < count && ikcp_waitsnd(a.kcp) < 256) {
      // The index travels in the first four bytes and finds the send time when the echo returns,
      // so size must be at least 4.
      std::memcpy(msg.data(), &next, 4);
      sent[next] = NowUs();
      ikcp_send(a.kcp, msg.data(), size);
      ++next;
    }
    Drain(&a, now);
    Drain(&b, now);
    int n;
    while ((n = ikcp_recv(b.kcp, buf.data(), static_cast<int>(buf.size()))) > 0) ikcp_send(b.kcp, buf.data(), n);
    // Flushing sends the echoes now instead of at the next 10 ms tick. They are read by Drain(&a)
    // in the next pass, so a round trip spans at least one 1 ms sleep.
    ikcp_flush(b.kcp);
    ikcp_flush(a.kcp);
    while ((n = ikcp_recv(a.kcp, buf.data(), static_cast<int>(buf.size()))) > 0) {
      int i;
      std::memcpy(&i, buf.data(), 4);
      rtt.push_back(NowUs() - sent[i]);
    }
    usleep(1000);
  }
  double seconds = (NowUs() - start) / 1e6;
  std::sort(rtt.begin(), rtt.end());
  if (rtt.empty()) return;
  std::printf("ours    loss=%.0f%% messages=%d size=%d MB/s=%.2f rtt_p50_ms=%.1f rtt_p99_ms=%.1f\n", loss * 100,
              static_cast<int>(rtt.size()), size, count * static_cast<double>(size) / seconds / 1e6,
              rtt[rtt.size() / 2] / 1000.0, rtt[rtt.size() * 99 / 100] / 1000.0);
  // The Go peer writes to the same standard output, so a buffered line could otherwise appear
  // after its output.
  std::fflush(stdout);
  for (Endpoint* e : {&a, &b}) {
    ikcp_release(e->kcp);
    close(e->fd);
  }
}

std::string BuildGoPeer() {
  std::filesystem::path src = std::filesystem::path(__FILE__).parent_path().parent_path() /
                              "tests/interop/cindra_core/kcp/kcpgo_peer/main.go";
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kcpgo_bench";
  std::string bin = (dir / "kcpgo_peer").string();
  // With modules off, imports are resolved from GOPATH and nothing is downloaded. A failed step
  // yields an empty path, which main takes as "not built".
  std::string cmd = "mkdir -p " + dir.string() + " && GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE=" +
                    (dir / "gocache").string() + " go build -o " + bin + " " + src.string() + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? bin : "";
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 3000;
  int size = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::string go = BuildGoPeer();
  for (double loss : {0.0, 0.05, 0.10}) {
    RunOurs(count, size, loss);
    if (!go.empty()) {
      std::string cmd = go + " benchpair " + std::to_string(count) + " " + std::to_string(size) + " " +
                        std::to_string(loss);
      std::system(cmd.c_str());
    } else {
      std::printf("kcp-go  (not built: golang-go and golang-github-xtaci-kcp-dev are needed)\n");
    }
  }
  return 0;
}
