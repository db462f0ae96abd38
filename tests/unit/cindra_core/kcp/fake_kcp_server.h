/*
 * A loopback UDP socket and a KCP control block together play the server for the client tests. All
 * receiving happens in Pump(), which the test must call again and again: it drains the socket into
 * KCP, advances KCP's time, then handles each complete message. The control block is made from the
 * client's first usable datagram, so SendMessage() and SendText() may be called only after that.
 * What arrived stays in public fields for the test to read.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cindra_core/depends/kcp/ikcp.h"
#include "cindra_core/source/kcp/skcp_envelope.h"

// A signalling peer over our own KCP on 127.0.0.1, pumped by the test thread with the test's clock:
// answers the ping, unwraps envelopes and can answer them.
class FakeKcpServer {
 public:
  explicit FakeKcpServer(std::function<int64_t()> clock) : clock_(std::move(clock)) {
    // Non-blocking, so that the receive loop in Pump() ends when no datagram is waiting.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    // The port was left at zero in bind(), so the system picked a free one, which is read back
    // here. Tests running side by side do not collide.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~FakeKcpServer() {
    if (kcp_) ikcp_release(kcp_);
    close(fd_);
  }
  uint16_t port() const { return port_; }
  // The query carries a recognisable token, so that a test can search the log for it.
  std::string url() const { return "udp://127.0.0.1:" + std::to_string(port_) + "/mrtc?token=secret-token"; }

  bool answer_ping = true;
  // Called with each unwrapped text; returns the answer text ("" for none).
  std::function<std::string(const std::string&)> on_text;
  // Raw datagram to send first instead of speaking KCP (e.g. a 20-byte packet).
  std::string first_raw;

  std::vector<std::string> texts;      // unwrapped texts received
  // 1 carries an envelope, 10 is a ping that is answered with 11, and 12 means close.
  std::vector<uint8_t> commands;       // header byte of every KCP message received
  uint32_t conv = 0;
  int datagrams = 0;

  // Header and body form one KCP message. The flush sends it now instead of at the next update.
  void SendMessage(uint8_t header, const std::string& body) {
    std::string m(1, static_cast<char>(header));
    m += body;
    ikcp_send(kcp_, m.data(), static_cast<int>(m.size()));
    ikcp_flush(kcp_);
  }
  void SendText(const std::string& text) {
    auto env = skcp_envelope_encode(text.data(), text.size(), 7, "SRVREQ");
    // A text that cannot be encoded sends nothing.
    if (env) SendMessage(1, *env);
  }

  void Pump() {
    char buf[65536];
    sockaddr_in from{};
    socklen_t flen = sizeof(from);
    ssize_t n;
    while ((n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &flen)) > 0) {
      ++datagrams;
      peer_ = from;
      have_peer_ = true;
      // The client's datagram is used up by this reply and not given to KCP. Clearing first_raw
      // makes it happen once, and later datagrams take the normal path.
      if (!first_raw.empty()) {
        sendto(fd_, first_raw.data(), first_raw.size(), 0, reinterpret_cast<sockaddr*>(&peer_), sizeof(peer_));
        first_raw.clear();
        continue;
      }
      // A KCP header is 24 bytes, so anything shorter cannot start a conversation. The number is
      // taken from the client, since both ends must use the same one.
      if (!kcp_ && n >= 24) {
        conv = ikcp_getconv(buf, n);
        kcp_ = ikcp_create(conv, this);
        ikcp_setoutput(kcp_, [](const char* b, int len, ikcpcb*, void* u) {
          // The lambda has to convert to a plain function pointer and so captures nothing. The
          // server comes back through the user pointer given to ikcp_create.
          auto* s = static_cast<FakeKcpServer*>(u);
          sendto(s->fd_, b, len, 0, reinterpret_cast<sockaddr*>(&s->peer_), sizeof(s->peer_));
          return 0;
        });
        ikcp_nodelay(kcp_, 1, 10, 2, 1);
        ikcp_wndsize(kcp_, 1024, 1024);
        ikcp_update(kcp_, static_cast<uint32_t>(clock_()));
      }
      if (kcp_) ikcp_input(kcp_, buf, n);
    }
    if (!kcp_) return;
    ikcp_update(kcp_, static_cast<uint32_t>(clock_()));
    std::vector<char> msg(1 << 16);
    int len;
    while ((len = ikcp_recv(kcp_, msg.data(), static_cast<int>(msg.size()))) > 0) {
      uint8_t header = static_cast<uint8_t>(msg[0]);
      commands.push_back(header);
      if (header == 10 && answer_ping) SendMessage(11, "");
      if (header == 1) {
        std::string text;
        // The envelope starts after the header byte. One that fails to decode leaves its 1 in
        // commands but adds nothing to texts.
        if (skcp_envelope_decode(msg.data() + 1, static_cast<size_t>(len - 1), &text) == SKCP_ENVELOPE_OK) {
          texts.push_back(text);
          if (on_text) {
            std::string answer = on_text(text);
            if (!answer.empty()) SendText(answer);
          }
        }
      }
    }
  }
  bool HasPeer() const { return have_peer_; }

 private:
  std::function<int64_t()> clock_;
  int fd_ = -1;
  uint16_t port_ = 0;
  ikcpcb* kcp_ = nullptr;
  sockaddr_in peer_{};
  bool have_peer_ = false;
};
