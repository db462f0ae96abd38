/*
 * Drives the UDP signalling client directly, without a peer connection, against a responder that
 * leaves the first two offers unanswered. The client therefore has to repeat its offer until the
 * third is answered, then stop and report the answer once, on the signalling thread. The same
 * round trip runs with a numeric address and with a host name.
 */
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
#include "tests/integration/engine/udp_signal/minisdp_responder.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::ReadFixture;

// on_signaling_thread starts true and is combined with each delivery by &=, so a single callback
// on another thread turns it false for good. It is also true when nothing was delivered, so it
// means something only together with the number of answers.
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
    // The client lives in an inner scope so that it is destroyed while the signalling thread still
    // runs and wait, which its callback uses, still exists.
    QlvStandardSignaling client(signaling.get());
    client.SignalAnswerSdp = [&](const std::string& sdp) {
      std::lock_guard<std::mutex> l(wait.m);
      wait.on_signaling_thread &= signaling->IsCurrent();
      wait.answers.push_back(sdp);
      wait.cv.notify_all();
    };
    ASSERT_TRUE(client.Init(host, responder.port()));
    // An empty offer is refused with -1 and must not disturb the real one sent next.
    EXPECT_EQ(client.SendOfferSdpOverUdp("", "webrtc://example.test/live/a"), -1);
    client.SendOfferSdpOverUdp(ReadFixture("chromium_recvonly_h264_offer.sdp"),
                               "webrtc://example.test/live/a");
    std::unique_lock<std::mutex> l(wait.m);
    ASSERT_TRUE(wait.cv.wait_for(l, std::chrono::seconds(5), [&] { return !wait.answers.empty(); }));
    // The callback needs wait.m. If it were still held here, a second delivery would block the
    // signalling thread, and the BlockingCall below would never return.
    l.unlock();
    // Retransmissions stop with the answer: no offer after the third.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Lets deliveries already queued on the signalling thread finish, so a duplicate answer would
    // be in the list before its size is checked.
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
