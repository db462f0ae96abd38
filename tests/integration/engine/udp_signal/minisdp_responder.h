/*
 * Plays the far end of the UDP signalling exchange on a thread of its own, and can leave a chosen
 * number of offers unanswered so that a client has to repeat them. The constructor binds the
 * socket and learns its port before it starts the thread, and the test hands port() to the client.
 * The thread keeps the latest decoded offer under m_ and counts it, while the test reads both
 * through the accessors.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {

// A signalling server on 127.0.0.1: decodes each offer and answers the `answer_from`-th one with
// an answer under the offer's transaction id.
class TestResponder {
 public:
  explicit TestResponder(int answer_from) : answer_from_(answer_from) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the system picks a free port, which getsockname then
    // reports.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~TestResponder() {
    // The thread has to be joined before the socket is closed, because Run polls fd_ until it sees
    // stop_.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int offers() const { return offers_; }
  std::string offer_sdp() {
    std::lock_guard<std::mutex> l(m_);
    return sdp_;
  }
  std::string stream_url() {
    std::lock_guard<std::mutex> l(m_);
    return url_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit lets the loop look at stop_ regularly, so the destructor does not hang
      // when no datagram comes.
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t fl = sizeof(from);
      ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      QlvOfferInfo offer;
      // A datagram that does not decode is neither stored nor counted.
      if (DecodeMiniSdp(buf, static_cast<size_t>(n), &offer) <= 0) continue;
      {
        std::lock_guard<std::mutex> l(m_);
        url_ = offer.stream_url;
        sdp_ = offer.sdp;
      }
      // Counted after the offer is stored, so a reader that sees the count also finds that offer's
      // text or a later one. With answer_from_ = 3 the first two offers are only recorded; the
      // third and each later one are answered.
      if (++offers_ < answer_from_) continue;
      QlvOfferInfo answer;
      answer.sdp = minisdp_test::ReadFixture("chromium_recvonly_h264_answer.sdp");
      answer.transaction_id = offer.transaction_id;
      uint8_t out[1400];
      int32_t len = EncodeMiniSdp(answer, out, sizeof(out));
      if (len <= 0) continue;
      for (int i = 0; i < 2; ++i) {  // A duplicate answer must not be delivered twice.
        sendto(fd_, out, len, 0, reinterpret_cast<sockaddr*>(&from), fl);
      }
    }
  }
  int fd_ = -1;
  int port_ = 0;
  int answer_from_;
  std::atomic<bool> stop_{false};
  std::atomic<int> offers_{0};
  std::mutex m_;
  std::string url_;
  std::string sdp_;
  std::thread thread_;
};

}  // namespace webrtc
