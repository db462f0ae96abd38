#include "engine/pc/qlv_standard_signaling.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/rtc_base/thread.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::ReadFixture;

// A signalling server on 127.0.0.1: decodes each offer and answers the `answer_from`-th one with
// an answer under the offer's transaction id.
class TestResponder {
 public:
  explicit TestResponder(int answer_from) : answer_from_(answer_from) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~TestResponder() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int offers() const { return offers_; }
  std::string stream_url() {
    std::lock_guard<std::mutex> l(m_);
    return url_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t fl = sizeof(from);
      ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      QlvOfferInfo offer;
      if (DecodeMiniSdp(buf, static_cast<size_t>(n), &offer) <= 0) continue;
      {
        std::lock_guard<std::mutex> l(m_);
        url_ = offer.stream_url;
      }
      if (++offers_ < answer_from_) continue;
      QlvOfferInfo answer;
      answer.sdp = ReadFixture("chromium_recvonly_h264_answer.sdp");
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
  std::thread thread_;
};

struct AnswerWait {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> answers;
  bool on_signaling_thread = true;
};

void ExpectAnswerRoundTrip(const std::string& host) {
  TestResponder responder(/*answer_from=*/3);
  auto signaling = rtc::Thread::Create();
  ASSERT_TRUE(signaling->Start());
  AnswerWait wait;
  {
    QlvStandardSignaling client(signaling.get());
    client.SignalAnswerSdp = [&](const std::string& sdp) {
      std::lock_guard<std::mutex> l(wait.m);
      wait.on_signaling_thread &= signaling->IsCurrent();
      wait.answers.push_back(sdp);
      wait.cv.notify_all();
    };
    ASSERT_TRUE(client.Init(host, responder.port()));
    EXPECT_EQ(client.SendOfferSdpOverUdp("", "webrtc://example.test/live/a"), -1);
    client.SendOfferSdpOverUdp(ReadFixture("chromium_recvonly_h264_offer.sdp"),
                               "webrtc://example.test/live/a");
    std::unique_lock<std::mutex> l(wait.m);
    ASSERT_TRUE(wait.cv.wait_for(l, std::chrono::seconds(5), [&] { return !wait.answers.empty(); }));
    l.unlock();
    // Retransmissions stop with the answer: no offer after the third.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    signaling->BlockingCall([] {});
  }
  signaling->Stop();
  EXPECT_EQ(responder.offers(), 3);
  EXPECT_EQ(responder.stream_url(), "webrtc://example.test/live/a");
  ASSERT_EQ(wait.answers.size(), 1u);
  EXPECT_TRUE(wait.on_signaling_thread);
  EXPECT_NE(wait.answers[0].find("a=ice-ufrag:"), std::string::npos);
}

TEST(QlvStandardSignaling, NumericAddressRoundTripOnLoopback) { ExpectAnswerRoundTrip("127.0.0.1"); }

TEST(QlvStandardSignaling, HostNameIsResolvedBeforeTheOffer) { ExpectAnswerRoundTrip("localhost"); }

}  // namespace
}  // namespace webrtc
